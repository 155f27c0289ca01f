// CRNFWNetworkManager, the network manager: the device communication manager, device rows and the senders.
#pragma once

#include "RNECMCallbackIF.h"
#include "RNECMTypes.h"
#include "RNFWNetworkManagerIF.h"
#include "RNSemaphore.h"

#include <atomic>

class CRNECM;
class CRNECMNIFInfo;
class CRNECMNIFInfoFactory;
class CRNFWDeviceRow;
class CRNHTTP;
class CRNP9100;
class IRNFWApplicationIF;
class IRNFWFileManagerIF;

// Owns the device communication manager (with its NIF factory) and the two senders. Its
// callbacks run on the device manager's callback thread: a probed device becomes a device
// row that is matched with the application's target list and handed over under the
// application's result lock. No log line carries a password.
class CRNFWNetworkManager : public IRNFWNetworkManagerIF, public IRNECMCallbackIF
{
public:
    CRNFWNetworkManager(IRNFWApplicationIF* pApplication, IRNFWFileManagerIF* pFileManager);
    // Takes the given device manager (owned; null makes one) and initialises it with the
    // property map (null: its defaults); the application's tests choose define data so.
    CRNFWNetworkManager(IRNFWApplicationIF* pApplication, IRNFWFileManagerIF* pFileManager, CRNECM* pECM,
                        const CRNECMPropertyMap* pProperties);
    ~CRNFWNetworkManager() override;

    bool IsInitialized() override;
    RNECM_RESULT Probe() override;
    RNECM_RESULT StopProbe() override;
    int WaitIdle(const CRNString& strMacAddress, unsigned nMilliseconds) override;
    bool WaitUpdating(unsigned nMilliseconds) override;
    bool RebootPolling(CRNFWResultRow* pRow, unsigned nMilliseconds) override;
    bool CheckVersion(CRNFWResultRow* pRow) override;
    int CheckPassword(const CRNString& strMacAddress, const CRNString& strPassword) override;
    int Unlock(const CRNString& strMacAddress, const CRNString& strPassword, unsigned nUnlockTimeout) override;
    int Lock(const CRNString& strMacAddress, const CRNString& strPassword) override;
    void ApplySearchSettings(CRNFWSearchSettings* pSettings) override;
    void SetUnicastTargets(CRNFWSearchSettings* pSettings, CRNFWTargetEntry* pEntries, int nIndex) override;
    bool SetTimeout(unsigned nMilliseconds) override;
    int Connect_Http_PS(CRNFWResultRow* pRow) override;
    int Connect_Http_IJP(CRNFWResultRow* pRow) override;
    int Send_Http_PS(CRNFWResultRow* pRow, int nPart) override;
    int Send_Http_Web(CRNFWResultRow* pRow, int nPart) override;
    int Send_Http_Net(CRNFWResultRow* pRow, int nPart) override;
    int Send_Http_Main(CRNFWResultRow* pRow, int nPart) override;
    int Send_Http_Rom1(CRNFWResultRow* pRow, int nPart) override;
    int Send_Http_Rom2(CRNFWResultRow* pRow, int nPart) override;
    bool Send_P9100(CRNFWResultRow* pRow, int nPart) override;

    bool SetRetry(unsigned nCount);
    // The web-server steps' pauses: after a refused check before the second (45 s), and
    // after a connect that worked (5 s).
    void SetWebServerPauses(unsigned nRetryPause, unsigned nConnectPause);

    // IRNECMCallbackIF, on the device manager's callback thread.
    void OnProbe(CRNECMNIFInfo* pNIFInfo, bool bUnicast, bool bUpdateNIFInfo) override;
    void OnGetListInfo(CRNECMNIFInfo* pNIFInfo, RNECM_RESULT eResult) override;
    void OnRebootPolling(CRNECMNIFInfo* pNIFInfo, RNECM_RESULT eResult) override;
    void OnGetStatus(CRNECMNIFInfo* pNIFInfo, RNECM_RESULT eResult) override;
    void OnGetStatusZCL(CRNECMNIFInfo* pNIFInfo, RNECM_RESULT eResult) override;

    // The device row of a probed device: model, addresses, version rows with the device's
    // versions and the verdict column.
    void buildDeviceRow(CRNECMNIFInfo* pNIFInfo, CRNFWDeviceRow* pRow);
    // The device forbids operations through its network interface.
    bool isNICOperationBlocked(CRNECMNIFInfo* pNIFInfo);
    CRNECM* GetECM() { return m_pECM; }
    // The last time-out SetTimeout accepted, in milliseconds.
    unsigned GetTimeout() const { return m_nTimeout; }

    CRNFWNetworkManager(const CRNFWNetworkManager&) = delete;
    CRNFWNetworkManager& operator=(const CRNFWNetworkManager&) = delete;

private:
    void construct(CRNECM* pECM, const CRNECMPropertyMap* pProperties);
    void applySettings(CRNFWSearchSettings* pSettings, bool bKeepUnicast);
    bool setKeys(const char* const* pszKeys, unsigned nValue);
    CRNECMNIFInfo* findDevice(const CRNString& strMacAddress);
    // Completes the matching target entry and hands the row over, as one step.
    void matchAndHandOver(CRNFWDeviceRow* pRow);
    // The HTTP requests of the steps; each sets the time-out first.
    int httpGet(CRNFWResultRow* pRow, int nType, const char* szPath, double dWeight, int nOffset);
    int httpPost(CRNFWResultRow* pRow, int nType, const char* szPath, int nPart, double dWeight, int nOffset);
    int sendTyped(CRNFWResultRow* pRow, const char* szPath, int nPart);
    // The longest a list-info read of the device may take with the stored time-out and retries.
    unsigned listInfoLimit(CRNECMNIFInfo* pNIFInfo);
    void postProgress(unsigned nSpent, unsigned nTotal);

    bool m_bInitialized;
    IRNFWApplicationIF* m_pApplication;
    IRNFWFileManagerIF* m_pFileManager;
    CRNECM* m_pECM;
    CRNECMNIFInfoFactory* m_pNIFInfoFactory;
    CRNHTTP* m_pHTTP;
    CRNP9100* m_pP9100;
    unsigned m_nTimeout;
    unsigned m_nRetry;
    CRNSemaphore m_listInfoSemaphore;
    std::atomic<int> m_nListInfoResult;
    CRNSemaphore m_rebootSemaphore;
    std::atomic<int> m_nRebootResult;
    unsigned m_nRetryPause;
    unsigned m_nConnectPause;
};
