// IRND4HostIF, the IEEE 1284.4 host: channels with credit-based flow control and the maker's service commands.
#pragma once

#include "RNString.h"
#include "RNTypes.h"

// The most bytes a channel holds before they are read: the largest reply a service command
// reads. A device that sends more ends the connection.
const unsigned RN_D4_MESSAGE_LIMIT = 512;

class IRND4HostIF
{
public:
    virtual ~IRND4HostIF() {}
    virtual bool IsInitialized() = 0;
    // -1 selects no port.
    virtual bool SelectPort(int nPort) = 0;
    // Stores ms + 10000 as the time-out of one receive.
    virtual void SetTimeout(int nMilliseconds) = 0;
    virtual bool IsConnected() = 0;
    // Flushes, sends the entry string and the Init command.
    virtual bool Start() = 0;
    virtual bool Exit() = 0;
    virtual bool OpenChannelByName(const char* szService, RN_BYTE* pbSocket) = 0;
    virtual bool CloseChannel(RN_BYTE bSocket) = 0;
    // Sends one message; only its last packet carries the end mark when bLast is set.
    virtual bool Write(RN_BYTE bSocket, const RN_BYTE* pData, unsigned nLength, bool bLast) = 0;
    // Receives one message; without a buffer it reports the length held and keeps the data.
    virtual bool Read(RN_BYTE bSocket, RN_BYTE* pBuffer, unsigned nSize, unsigned* pnLength) = 0;
    // Fills the outs from the channel's slot; answers false in every case.
    virtual bool GetPacketSizes(RN_BYTE bSocket, unsigned* pnToDevice, unsigned* pnFromDevice) = 0;
    virtual CRNString GetVersion() = 0;
    virtual bool GetStatus(CRNString* pStatus) = 0;
    // 1 printed, -2 failed, 0 when the package is not of kind 9.
    virtual int PrintStatusSheet() = 0;
    virtual bool OpenControl() = 0;
    virtual bool CloseControl() = 0;
    virtual bool SendFl1() = 0;
    virtual bool SendFl3() = 0;
    virtual bool OpenData() = 0;
    virtual bool SendFirmwarePart(bool bIPL, int nPart) = 0;
    virtual bool CloseData() = 0;
};
