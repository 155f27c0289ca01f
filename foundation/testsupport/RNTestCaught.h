// Test helper: runs a call, takes the framework exception it throws and disposes of it.
#pragma once

#include "RNException.h"

#include <string>

struct RNCaught
{
    bool bThrown = false;
    std::string strClass;
    std::string strModule;
    std::string strFile;
    int nLine = 0;
    // The path and system code of an ERNOpenException or ERNIOException; -1 for other classes.
    std::string strPath;
    long nCode = -1;
};

template <class TCall> RNCaught RNCatchOf(TCall call)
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
        p->Destroy();
    }
    return caught;
}
