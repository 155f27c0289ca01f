// CRNECM, the device communication manager: set-up, probing, NIF commands and the callback thread.
#pragma once

#include "RNCMTypes.h"
#include "RNECMApi.h"
#include "RNECMCallbackIF.h"
#include "RNECMProbeInstance.h"
#include "RNECMTypes.h"
#include "RNString.h"
#include "RNThread.h"
#include "RNThreadSync.h"

#include <atomic>
#include <map>

class CRNCMApi;
class CRNProperty;
class CRNSubnetInfo;
class CRNTarget;
class CRNTargetList;
class CRNECMNIFInfo;
class CRNECMNIFInfoList;
class IRNECMNIFInfoFactoryIF;
class IRNECMNIFInfoListFactoryIF;

// Owns the framework API object, the probe session, the property map and the callback
// thread, which delivers the framework's queued records one per pass, 5 ms apart; every
// report to the user's IRNECMCallbackIF runs on it, under m_syncFlag. Lock order:
// m_syncLifecycle, m_syncDispatch, m_syncFlag; m_syncDispatch before the probe session's
// lock and before m_syncPendingCallback, which comes before the framework's controller
// lock. The property map has its own lock, taken alone: the NIF threads read options
// while callers set them.
class CRNECM : public CRNThread, public IRNECMCallbackIF
{
public:
    CRNECM();
    // Terminates first.
    ~CRNECM() override;

    // CRNThread: the callback thread runs the dispatch loop of the manager it is given.
    void OnThread(void* pData) override;

    // Sets the manager up (the callback interface is required) and starts the callback
    // thread; a second call tears the first set-up down.
    virtual RNECM_RESULT Initialize(IRNECMCallbackIF* pCallbackIF, IRNECMNIFInfoFactoryIF* pNIFInfoFactoryIF,
                                    IRNECMNIFInfoListFactoryIF* pNIFInfoListFactoryIF,
                                    const CRNECMPropertyMap* pPropertyMap);
    virtual void Terminate();
    // A copy of the property map, taken under its lock.
    virtual CRNECMPropertyMap GetPropertyMap();
    // The key's value (a copy, so that a concurrent write cannot change it), empty when missing.
    virtual CRNString FindProperty(RN_CONST_STR szPropertyKey);
    // Refuses null texts and the "Initialize." keys.
    virtual bool SetProperty(RN_CONST_STR szPropertyKey, RN_CONST_STR szValue);
    virtual int GetPropertyInt(RN_CONST_STR szPropertyKey);
    virtual bool SetPropertyInt(RN_CONST_STR szPropertyKey, int nValue);
    virtual bool GetPropertyBoolean(RN_CONST_STR szPropertyKey);
    virtual bool SetPropertyBoolean(RN_CONST_STR szPropertyKey, bool bValue);
    // Drops every NIF and starts a new probe.
    virtual RNECM_RESULT Probe();
    virtual void StopProbe();
    virtual void ClearUnicastRanges();
    virtual void AddUnicastRange(CRNSubnetInfo* pSubnetInfo);
    // True when no subnet of the framework's list has the same broadcast address.
    virtual bool IsNewSubnet(CRNSubnetInfo* pSubnetInfo);
    virtual void EnableFunction(RN_CONST_STR szFunctionName, bool bEnable);
    virtual void SetConst(RN_CONST_STR szConstName, RN_CONST_STR szValue, RN_CONST_STR szModuleName,
                          RN_CONST_STR szInstanceName);
    virtual CRNECMNIFInfo* FindNIFInfo(RN_CONST_STR szMACAddress);
    virtual CRNECMNIFInfoList* GetNIFInfoList();
    // Drops the NIF's undelivered completions and deletes it.
    virtual void RemoveNIFInfo(CRNECMNIFInfo* pNIFInfo);
    // Stops the probe, drops every undelivered completion and deletes every NIF.
    virtual void RemoveAllNIFInfo();
    virtual void SetCallbackNotification(bool bNotification);
    virtual bool GetCallbackNotification();
    virtual CRNECMApi* GetApi();
    // Queues a NIF command's completion for the callback thread; the record carries the
    // command's result and the NIF's unicast flag as they were when it ended.
    virtual void PostNIFCallback(CRNECMNIFInfo* pNIFInfo, RNCM_USER_CALLBACK pCallback,
                                 RNECM_COMMAND eCommand, IRNECMCallbackIF* pCallbackIF, RNECM_RESULT eResult,
                                 bool bUnicast);
    virtual void dispatchCallbackLoop();
    // A NIF that is being deleted leaves the set of NIFs with queued completions, so that
    // no later purge blocks its address (a new NIF may be given the same one).
    void ForgetNIFInfo(CRNECMNIFInfo* pNIFInfo);

    // IRNECMCallbackIF: forwarded to the user's interface while notification is on
    // (OnProbe also only while a probe runs).
    void OnProbe(CRNECMNIFInfo* pNIFInfo, bool bUnicast, bool bUpdateNIFInfo) override;
    void OnCheckUnicast(CRNECMNIFInfo* pNIFInfo, RNECM_RESULT eResult, bool bUnicast) override;
    void OnGetListInfo(CRNECMNIFInfo* pNIFInfo, RNECM_RESULT eResult) override;
    void OnGetDetail(CRNECMNIFInfo* pNIFInfo, RNECM_RESULT eResult) override;
    void OnCheckPassword(CRNECMNIFInfo* pNIFInfo, RNECM_RESULT eResult) override;
    void OnSetDetail(CRNECMNIFInfo* pNIFInfo, RNECM_RESULT eResult) override;
    void OnFactReset(CRNECMNIFInfo* pNIFInfo, RNECM_RESULT eResult) override;
    void OnRebootPolling(CRNECMNIFInfo* pNIFInfo, RNECM_RESULT eResult) override;
    void OnGetStatus(CRNECMNIFInfo* pNIFInfo, RNECM_RESULT eResult) override;
    void OnGetStatusZCL(CRNECMNIFInfo* pNIFInfo, RNECM_RESULT eResult) override;

    // Status queries, started on the NIF's thread; 20 for a null NIF.
    RNECM_RESULT GetStatus(CRNECMNIFInfo* pNIFInfo);
    RNECM_RESULT GetStatusZCL(CRNECMNIFInfo* pNIFInfo);
    // The password bodies, run to their end on the caller's thread; 20 for a null NIF.
    RNECM_RESULT ExecCheckPassword(CRNECMNIFInfo* pNIFInfo, CRNString strPassword);
    RNECM_RESULT ExecUnlock(CRNECMNIFInfo* pNIFInfo, CRNString strPassword, unsigned long ulUnlockTimeout);
    RNECM_RESULT ExecLock(CRNECMNIFInfo* pNIFInfo, CRNString strPassword);

    // The default map's value of the key, empty when missing.
    static const CRNString& FindDefaultProperty(RN_CONST_STR szPropertyKey);
    static int GetDefaultPropertyInt(RN_CONST_STR szPropertyKey);

    // The factories the framework makes this manager's NIFs, NIF lists and properties with.
    static CRNTarget* createNIFInfo(CRNCMApi* pApi);
    static void destroyNIFInfo(CRNCMApi* pApi, CRNTarget* pTarget);
    static CRNTargetList* createNIFInfoList(CRNCMApi* pApi);
    static void destroyNIFInfoList(CRNCMApi* pApi, CRNTargetList* pList);
    static CRNProperty* createECMProperty(CRNCMApi* pApi, CRNProperty* pParent);

    CRNECM(const CRNECM&) = delete;
    CRNECM& operator=(const CRNECM&) = delete;

private:
    static void buildDefaultProperties();
    static const CRNECMPropertyMap& getDefaultPropertyMap();
    static CRNECM* ownerOf(CRNCMApi* pApi);
    // Expands a leading $(APP_DIR), $(DEFAULT_DIR) or $(LIBROOT_DIR) and turns the path's
    // separators into the system's own.
    CRNString expandRootDirMacro(const CRNString& strText);
    // One of the three password operations: the NIF's credentials, then the body.
    template <class TBody>
    RNECM_RESULT execPassword(const char* szSignature, CRNECMNIFInfo* pNIFInfo, const CRNString& strPassword,
                              TBody body);

    CRNECMApi m_objApi;
    std::map<CRNECMNIFInfo*, int32_t> m_mapPendingCallback;
    CRNThreadSync m_syncPendingCallback;
    CRNThreadSync m_syncDispatch;
    IRNECMCallbackIF* m_pCallbackIF;
    IRNECMNIFInfoFactoryIF* m_pNIFInfoFactoryIF;
    IRNECMNIFInfoListFactoryIF* m_pNIFInfoListFactoryIF;
    CRNECMProbeInstance m_objProbeInstance;
    CRNECMPropertyMap m_mapProperty;
    CRNThreadSync m_syncLifecycle;
    bool m_bInitialized;
    std::atomic<bool> m_bRequestEnd;
    std::atomic<bool> m_bNotification;
    bool m_bProbing;
    CRNThreadSync m_syncFlag;
    CRNString m_strRootDirectoryPath;
    // Guards m_mapProperty.
    CRNThreadSync m_syncProperty;

    static CRNECMPropertyMap s_mapDefaultProperty;
    static CRNThreadSync s_syncDefaultProperty;
    static std::atomic<bool> s_bDefaultPropertyBuilt;
    static const CRNString s_strEmptyProperty;
};
