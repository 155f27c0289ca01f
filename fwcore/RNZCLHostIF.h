// IRNZCLHostIF, the host of USB devices driven through "@ZCL" job-control commands.
#pragma once

#include "RNString.h"
#include "RNTypes.h"

class IRNZCLHostIF
{
public:
    virtual ~IRNZCLHostIF() {}
    virtual bool IsInitialized() = 0;
    // -1 selects no port.
    virtual bool SelectPort(int nPort) = 0;
    // Stores ms + 10000 as the time-out of one inquiry.
    virtual void SetTimeout(int nMilliseconds) = 0;
    virtual bool IsConnected() = 0;
    // The USB host's transfers; a failure clears the connected flag.
    virtual bool Open(int nPort) = 0;
    virtual int Write(int nPort, const RN_BYTE* pData, int nLength) = 0;
    virtual int Read(int nPort, RN_BYTE* pBuffer, int nLength) = 0;
    virtual void Close(int nPort) = 0;
    // The device's value for the key; empty when none came within the time-out.
    virtual CRNString Inquire(const CRNString& strKey) = 0;
    virtual bool GetStatus(CRNString* pStatus) = 0;
    // 1 when the command was written whole, else -2.
    virtual int PrintStatusSheet() = 0;
    virtual bool SendFirmwarePart(int nPart) = 0;
};
