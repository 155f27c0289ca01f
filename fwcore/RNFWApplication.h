// CRNFWApplication, the core application object behind the flat API: managers, command thread, installer lock, queries.
#pragma once

#include "RNECMTypes.h"
#include "RNExtendUnlockThread.h"
#include "RNFWApplicationIF.h"
#include "RNFWLocalRow.h"
#include "RNFWNamedMutex.h"
#include "RNFWSearchSettings.h"
#include "RNSemaphore.h"
#include "RNString.h"
#include "RNThread.h"
#include "RNThreadSync.h"

#include <atomic>
#include <functional>

class CRNECM;
class CRNFWDeviceRow;
class CRNFWFileManager;
class CRNFWResultRow;
class IRNFWLocalManagerIF;
class IRNFWNetworkManagerIF;
class IRNUSBDeviceAccessIF;
struct CRNFWTargetEntry;

// Where the application finds its surroundings; every field left empty means the system's own.
struct RN_FW_APPLICATION_OPTIONS
{
    // The folder that must hold the regex library and the define data; empty: the program's.
    CRNString strProgramFolder;
    // The device manager's options (its define data among them); empty: its defaults.
    CRNECMPropertyMap mapECMProperties;
    // The USB system calls of the local manager; null: the platform's own.
    IRNUSBDeviceAccessIF* pUSBAccess = nullptr;
    // Makes the network manager's device manager (which then owns it); empty: a plain one.
    std::function<CRNECM*()> fnCreateECM;
    // How long the installer lock waits for the second name once it holds the first, and
    // the keep-alive thread's pause between two unlocks, in milliseconds.
    RN_LONG nSecondMutexLimit = 60000;
    RN_LONG nKeepAlivePause = 20000;
};

// The names of the two installer mutexes, which the maker's installers and updaters hold
// to keep out of each other's way.
#define RN_FW_INSTALLER_MUTEX_1 "Global\\KorvaPrinterInstaller"
#define RN_FW_INSTALLER_MUTEX_2 "Global\\KorvaPellaneMutex"

// The queries run on the caller's thread. The device manager's callback thread completes
// the target entry and hands device rows in while a query polls them; both sides take the
// result lock (LockResults), and no query holds it while it stops a probe.
class CRNFWApplication : public IRNFWApplicationIF, public CRNThread
{
public:
    explicit CRNFWApplication(const RN_FW_APPLICATION_OPTIONS* pOptions = nullptr);
    ~CRNFWApplication() override;

    // IRNFWApplicationIF
    bool Init() override;
    int WaitExit() override;
    int OnManagerEvent(int nEvent, void* pData) override;
    void PostCommand(int nCommand, RN_LONG nParameter) override;
    int GetInfo(int nType, void** ppOut) override;
    void WaitCommandQueueEmpty() override;
    void Log(const char* szFormat, ...) override;
    bool LockInstaller(bool bWait) override;
    void UnlockInstaller(bool bForce) override;
    void LockResults() override;
    void UnlockResults() override;

    // CRNThread: the command thread, until command 20.
    void OnThread(void* pData) override;

    // The queries and their steps.
    int SetParam(int nType, int nValue);
    bool SetTarget(int nKind, const char* szTarget, const char* szRange);
    void ResetTarget();
    bool IsValidIPAddress(const CRNString& strText);
    bool IsValidMACAddress(const CRNString& strText);
    bool IsValidUSBPort(const CRNString& strText);
    bool ParseAddressRange(const char* szText);
    // "%d.%d.%d.%d" of the four bytes, lowest byte first.
    static CRNString FormatIPv4(RN_ULONG nAddress);
    int LoadRcxHeader(const RN_WCHAR* szPath);
    // 1 found, 0 not found in time, -1 found but not usable.
    int WaitResult(RN_ULONG nBudget);
    int WaitLocalResult(RN_ULONG nBudget);
    int WaitNetworkResult(RN_ULONG nBudget);
    int GetModelName(int nKind, const char* szTarget, const char* szRange, char* szBuffer, int nSize, int* pnLength);
    int CheckPassword(int nKind, const char* szTarget, const char* szRange, const char* szPassword);
    int CompareVersion(int nKind, const char* szTarget, const char* szRange, const RN_WCHAR* szRcxPath,
                       int* pnResult, char* szBuffer, int nSize, int* pnLength);
    int AddResultRow(CRNFWDeviceRow* pRow);
    void ClearResultList();
    int CountResultRows();

    // Arms the password cache for a device held for an update and starts the keep-alive
    // thread, which sends the unlock again every 20 seconds until the application ends.
    void ArmUnlockKeepAlive(const CRNString& strIPAddress, const CRNString& strMacAddress,
                            const CRNString& strPassword);

    // What the queries left, for the tests and the callers that look closer.
    int GetMode() const { return m_nMode; }
    int GetUSBPort() const { return m_nUSBPort; }
    CRNString GetSubnetAddress() const { return m_strSubnetAddress; }
    CRNString GetSubnetMask() const { return m_strSubnetMask; }
    unsigned GetInstallerHoldCount();
    // The first row of the result list; read it between LockResults and UnlockResults.
    const CRNFWResultRow* GetFirstResultRow() const { return m_pResultHead; }
    IRNFWNetworkManagerIF* GetNetworkManager() { return m_pNetworkManager; }
    IRNFWLocalManagerIF* GetLocalManager() { return m_pLocalManager; }

    CRNFWApplication(const CRNFWApplication&) = delete;
    CRNFWApplication& operator=(const CRNFWApplication&) = delete;

private:
    friend class CRNExtendUnlockThread;
    struct QueueEntry
    {
        int nCommand;
        QueueEntry* pNext;
    };

    void InitSearchSettings();
    bool checkModuleFiles();
    bool checkWinsockProtocols();
    bool checkSocket();
    void deleteManagers();
    void replaceTarget(CRNFWTargetEntry* pEntry);
    // A new target entry in place of the last one; false when none could be made.
    bool storeTarget(const CRNString& strAddress, const CRNString& strMacAddress);
    void buildLocalRow();
    // The head of the result list (network) or the local row, read under the result lock.
    CRNString deviceModelName();
    CRNString deviceColumn();
    CRNString deviceFirmwareVersion();
    // The keep-alive thread's loop.
    void keepUnlocked();

    int m_nMode;
    bool m_bStopCollecting;
    CRNFWTargetEntry* m_pTargetList;
    CRNFWLocalRow m_localRow;
    CRNFWSearchSettings m_searchSettings;
    QueueEntry* m_pQueue;
    QueueEntry* m_pQueueTail;
    CRNSemaphore m_queueSemaphore;
    CRNSemaphore m_queueLock;
    CRNSemaphore m_exitSemaphore;
    CRNFWFileManager* m_pFileManager;
    IRNFWLocalManagerIF* m_pLocalManager;
    IRNFWNetworkManagerIF* m_pNetworkManager;
    CRNSemaphore m_installerLock;
    CRNFWNamedMutex m_firstInstallerMutex;
    CRNFWNamedMutex m_secondInstallerMutex;
    unsigned m_nInstallerHold;
    int m_nTimeBudget;
    CRNString m_strSubnetAddress;
    CRNString m_strSubnetMask;
    int m_nUSBPort;
    CRNFWResultRow* m_pResultHead;
    CRNFWResultRow* m_pResultTail;
    bool m_bPasswordCache;
    CRNString m_strCachedIPAddress;
    CRNString m_strCachedMacAddress;
    CRNString m_strCachedPassword;
    CRNExtendUnlockThread m_keepAliveThread;
    CRNSemaphore m_keepAliveStop;
    // Guards the target list, the result list, the stop-collecting flag and the local row.
    CRNThreadSync m_syncResults;
    bool m_bCommandThreadStarted;
    std::atomic<bool> m_bCommandThreadEnded;
    RN_FW_APPLICATION_OPTIONS m_options;
};
