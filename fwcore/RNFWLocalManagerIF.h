// IRNFWLocalManagerIF, the core's USB side: device search, versions, status and the update steps of one USB device.
#pragma once

#include "RNString.h"

// The slot order is fixed. The search and the operations from GetStatusText on run on the
// manager's worker thread while the caller waits; the getters read what the last search
// left and are called only when no command runs.
class IRNFWLocalManagerIF
{
public:
    virtual ~IRNFWLocalManagerIF() {}
    virtual bool IsInitialized() = 0;
    // Forgets the found device; the search port and the port answered flag stay.
    virtual void Reset() = 0;
    // The device time-out of both USB protocols, in milliseconds.
    virtual void SetTimeout(int nMilliseconds) = 0;
    // Searches the port (0 or less: any port) and returns when the search is done.
    virtual void StartSearch(int nPort) = 0;
    // The last search met a maker device on the searched port.
    virtual bool IsPortAnswered() = 0;
    // The found device runs its boot loader.
    virtual bool IsIPL() = 0;
    virtual CRNString GetModelName() = 0;
    // The version of the row with exactly this name; empty when there is none.
    virtual CRNString GetVersion(const CRNString& strName) = 0;
    virtual CRNString GetPortText() = 0;
    virtual CRNString GetStatusText() = 0;
    virtual bool OpenControl() = 0;
    virtual bool CloseControl() = 0;
    virtual bool SendFl1() = 0;
    virtual bool SendFl3() = 0;
    // 1 ready, -1 time-out, -2 no connected device.
    virtual int WaitReady(unsigned nMilliseconds) = 0;
    // 1 printed, 0 no connected device, -2 the sheet failed, -3 the device did not become idle.
    virtual int PrintStatusSheet() = 0;
    virtual bool OpenData() = 0;
    virtual bool SendFirmwarePart(int nPart) = 0;
    virtual bool CloseData() = 0;
    // Leaves the device's IEEE 1284.4 mode; the manager then reports itself uninitialised.
    virtual bool ExitDevice() = 0;
    // Waits until the device, found again by its port text, answers after its reboot.
    virtual bool WaitReboot(unsigned nMilliseconds) = 0;
};
