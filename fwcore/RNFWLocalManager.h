// CRNFWLocalManager, the local manager: the USB hosts and a worker thread that runs every device operation.
#pragma once

#include "RNFWLocalManagerIF.h"
#include "RNFWWorkerSignals.h"
#include "RNThread.h"
#include "RNThreadSync.h"

#include <atomic>

class IRNFWApplicationIF;
class IRNFWFileManagerIF;
class IRND4HostIF;
class IRNUSBDeviceAccessIF;
class IRNUSBHostIF;
class IRNZCLHostIF;
struct RN_USB_DEVICE_RECORD;

// Owns the USB printer host and the IEEE 1284.4 and ZCL hosts on top of it. Callers hand
// one command at a time to the worker (four semaphores) and wait for it; the waits poll
// the status text, which the worker writes, once a second. The device kind and whether
// its host is connected are published by the worker after each command, so that a
// waiting caller never reads a host while the worker drives it.
class CRNFWLocalManager : public IRNFWLocalManagerIF, public CRNThread
{
public:
    // Without an access object the USB host makes the platform's own calls; a given one is
    // borrowed and must outlive the manager.
    CRNFWLocalManager(IRNFWApplicationIF* pApplication, IRNFWFileManagerIF* pFileManager,
                      IRNUSBDeviceAccessIF* pAccess = nullptr);
    ~CRNFWLocalManager() override;

    bool IsInitialized() override;
    void Reset() override;
    void SetTimeout(int nMilliseconds) override;
    void StartSearch(int nPort) override;
    bool IsPortAnswered() override;
    bool IsIPL() override;
    CRNString GetModelName() override;
    CRNString GetVersion(const CRNString& strName) override;
    CRNString GetPortText() override;
    CRNString GetStatusText() override;
    bool OpenControl() override;
    bool CloseControl() override;
    bool SendFl1() override;
    bool SendFl3() override;
    int WaitReady(unsigned nMilliseconds) override;
    int PrintStatusSheet() override;
    bool OpenData() override;
    bool SendFirmwarePart(int nPart) override;
    bool CloseData() override;
    bool ExitDevice() override;
    bool WaitReboot(unsigned nMilliseconds) override;

    // CRNThread: the worker, until the end command.
    void OnThread(void* pData) override;

    CRNFWLocalManager(const CRNFWLocalManager&) = delete;
    CRNFWLocalManager& operator=(const CRNFWLocalManager&) = delete;

private:
    enum COMMAND
    {
        COMMAND_SEARCH = 1,
        COMMAND_SEARCH_PORT_TEXT = 2,
        COMMAND_STATUS = 3,
        COMMAND_STATUS_SHEET = 4,
        COMMAND_OPEN_DATA = 5,
        COMMAND_SEND_PART = 6,
        COMMAND_CLOSE_DATA = 7,
        COMMAND_OPEN_CONTROL = 8,
        COMMAND_FL1 = 9,
        COMMAND_FL3 = 10,
        COMMAND_CLOSE_CONTROL = 11,
        COMMAND_EXIT = 12,
        COMMAND_END = 13,
    };
    enum KIND
    {
        KIND_NONE = 0,
        KIND_D4 = 1,
        KIND_ZCL = 2,
    };
    struct VersionRow
    {
        CRNString strName;
        CRNString strValue;
        VersionRow* pNext;
    };

    void postCommand(int nCommand, bool bWait, int nValue = 0);
    void runCommand(int nCommand);
    void searchDevice(bool bMatchPortText, int nPort);
    // Selects the record's port on its host, enters IEEE 1284.4 mode for such a device and
    // reads the versions; bLeave leaves the mode again.
    void askDevice(const RN_USB_DEVICE_RECORD& record, bool bLeave);
    void readVersions();
    void appendVersion(const CRNString& strName, const CRNString& strValue);
    void deleteVersions();
    bool hasVersions();
    // The worker's view after a command: the kind's host is connected.
    void publishConnection();
    bool isDeviceConnected();
    CRNString statusText();
    void setStatusText(const CRNString& strText);
    // The ready tests of the three waits on the status text.
    bool isReady(const CRNString& strStatus);
    bool isIdle(const CRNString& strStatus);
    void postProgress(unsigned nSpent, unsigned nTotal);

    bool m_bInitialized;
    IRNFWApplicationIF* m_pApplication;
    IRNFWFileManagerIF* m_pFileManager;
    IRNUSBHostIF* m_pUSBHost;
    IRND4HostIF* m_pD4Host;
    IRNZCLHostIF* m_pZCLHost;
    bool m_bIPL;
    CRNString m_strModelName;
    VersionRow* m_pVersions;
    CRNString m_strPortText;
    // Written by the worker, read and emptied by a waiting caller.
    CRNString m_strStatusText;
    CRNThreadSync m_syncStatus;
    int m_nPart;
    bool m_bMatchPortText;
    int m_nSearchPort;
    bool m_bPortAnswered;
    bool m_bFl1Result;
    bool m_bFl3Result;
    bool m_bStatusResult;
    int m_nStatusSheetResult;
    bool m_bOpenDataResult;
    bool m_bSendPartResult;
    bool m_bCloseDataResult;
    bool m_bOpenControlResult;
    bool m_bCloseControlResult;
    bool m_bExitResult;
    int m_nCommand;
    std::atomic<int> m_nKind;
    std::atomic<bool> m_bConnected;
    bool m_bWorkerStarted;
    CRNFWWorkerSignals m_signals;
};
