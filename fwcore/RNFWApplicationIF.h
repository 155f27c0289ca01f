// IRNFWApplicationIF, the interface through which the core's managers and hosts reach the application.
#pragma once

#include "RNString.h"
#include "RNTypes.h"

// Progress of a transfer or wait, posted with a percentage as parameter.
#define RN_FW_COMMAND_PROGRESS 7
// Ends the application's command thread.
#define RN_FW_COMMAND_EXIT 20
// OnManagerEvent: stop collecting device rows, and take one device row.
#define RN_FW_EVENT_STOP_COLLECTING 6
#define RN_FW_EVENT_DEVICE_ROW 7
// GetInfo: the target list, and the local device row.
#define RN_FW_INFO_TARGET_LIST 13
#define RN_FW_INFO_LOCAL_ROW 16

// The slot order is fixed: the reserved operations keep their places and do what their
// bodies say; nothing in the core calls them. Managers call only OnManagerEvent,
// PostCommand, GetInfo, Log, LockInstaller and UnlockInstaller.
class IRNFWApplicationIF
{
public:
    virtual ~IRNFWApplicationIF() {}
    virtual bool Init() = 0;
    virtual int WaitExit() = 0;
    virtual int OnManagerEvent(int nEvent, void* pData) = 0;
    virtual void PostCommand(int nCommand, RN_LONG nParameter) = 0;
    // Stores the asked-for object's address through ppOut when it is not null.
    virtual int GetInfo(int nType, void** ppOut) = 0;
    virtual void WaitCommandQueueEmpty() = 0;
    virtual void Reserved7() {}
    virtual CRNString Reserved8() { return CRNString(RN_ENCODING_UTF8); }
    virtual int Reserved9() { return -1; }
    virtual void Reserved10(const CRNString& strText) {}
    virtual int Reserved11(const CRNString& strText) { return 0; }
    virtual void Reserved12() {}
    virtual void Reserved13(RN_LONG nValue) {}
    virtual void Reserved14(const CRNString& strText) {}
    // The log sink of every manager; printf-style. No line may carry a password.
    virtual void Log(const char* szFormat, ...) = 0;
    virtual bool Reserved16() { return false; }
    virtual void Reserved17() {}
    virtual void Reserved18() {}
    virtual bool Reserved19() { return false; }
    virtual bool Reserved20() { return false; }
    virtual void Reserved21() {}
    virtual void Reserved22() {}
    virtual bool Reserved23(RN_LONG nValue) { return false; }
    virtual void Reserved24() {}
    virtual int Reserved25() { return 0; }
    virtual int Reserved26() { return -1; }
    // Takes both installer mutexes (counted, process-wide); bWait retries without limit.
    virtual bool LockInstaller(bool bWait) = 0;
    // Lowers the hold count by one, or to 0 with bForce, and gives the mutexes back at 0.
    virtual void UnlockInstaller(bool bForce) = 0;
    // Guard the target list and the device rows, which the network manager completes and
    // hands in on the device manager's callback thread while a query polls them: the
    // completion of the target entry and the hand-over of its row are one step. Re-entrant.
    virtual void LockResults() {}
    virtual void UnlockResults() {}
};
