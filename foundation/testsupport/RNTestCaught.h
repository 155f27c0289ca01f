// Test helper: runs a call, takes the system exception it throws and destroys it.
#pragma once

#include "RNException.h"
#include "RNXmlException.h"

#include <string>

struct RNCaught
{
    bool bThrown = false;
    std::string strClass;
    std::string strMessage;
    std::string strModule;
    std::string strFile;
    int nLine = 0;
    // The path or address and the code of an ERNOpenException, ERNIOException or
    // ERNCommunicationException, and the XML error code of an ERNXmlException; -1 otherwise.
    std::string strPath;
    long nCode = -1;
};

// Runs call; when it throws one of the system's exceptions (ERNException*), answers what
// it was, lets inspect(pException) read what else the test needs of it, and destroys it.
// Anything else thrown passes through.
template <class TCall, class TInspect> RNCaught RNCatchOf(TCall call, TInspect inspect)
{
    RNCaught caught;
    try
    {
        call();
    }
    catch (ERNException* p)
    {
        caught.bThrown = true;
        caught.strClass = p->GetClassName().GetBuffer();
        caught.strMessage = p->GetMessage().GetBuffer();
        caught.strModule = p->GetModuleName().GetBuffer();
        caught.strFile = p->GetFileName().GetBuffer();
        caught.nLine = p->GetLine();
        if (ERNOpenException* pOpen = dynamic_cast<ERNOpenException*>(p))
        {
            caught.strPath = pOpen->GetPath().GetBuffer();
            caught.nCode = pOpen->GetErrorCode();
        }
        if (ERNIOException* pIO = dynamic_cast<ERNIOException*>(p))
        {
            caught.strPath = pIO->GetFilePath().GetBuffer();
            caught.nCode = pIO->GetSystemErrorCode();
        }
        if (ERNCommunicationException* pComm = dynamic_cast<ERNCommunicationException*>(p))
        {
            caught.strPath = pComm->GetAddress().GetBuffer();
            caught.nCode = pComm->GetErrorCode();
        }
        if (ERNXmlException* pXml = dynamic_cast<ERNXmlException*>(p))
        {
            caught.nCode = static_cast<long>(pXml->GetXmlErrorCode());
        }
        try
        {
            inspect(p);
        }
        catch (...)
        {
            p->Destroy();
            throw;
        }
        p->Destroy();
    }
    return caught;
}

template <class TCall> RNCaught RNCatchOf(TCall call)
{
    return RNCatchOf(call, [](ERNException*) {});
}
