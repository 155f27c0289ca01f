// CRNECMNIFInfo, one network interface of a device: a target that runs device commands on its thread.
#pragma once

#include "RNCMTypes.h"
#include "RNECMTypes.h"
#include "RNProgressListener.h"
#include "RNSemaphore.h"
#include "RNString.h"
#include "RNTarget.h"
#include "RNThread.h"
#include "RNThreadSync.h"

#include <atomic>
#include <cstdint>
#include <vector>

class CRNCallbackInfo;
class CRNECM;
class CRNECMProbeInstance;
class CRNModuleParamCollection;
class CRNProperty;
class CRNVariant;
class IRNECMCallbackIF;

// Made by the framework through the manager's target factory for every probe answer and
// kept by the probe session, one per MAC address. It runs one command at a time: starting
// a command stops the running one (which then reports nothing) and runs the new one on the
// record's thread; the end is queued with the owner manager and delivered on its callback
// thread. The NIF lock (the target's lock) guards the property tree, the stored command
// and the credentials; it is never held while a command is started or stopped, since both
// wait for the record's thread, which takes it to register its module instances.
class CRNECMNIFInfo : public CRNTarget, public IRNProgressListener, public CRNThread
{
public:
    // Throws RNECM_RESULT_INTERNAL_ERROR when its semaphore cannot be made.
    CRNECMNIFInfo();
    // Does not stop the thread: the framework's deletion ends it first.
    ~CRNECMNIFInfo() override;

    // CRNTarget: Stop ends the running command and waits for the thread; the deletion hook
    // waits for the thread; a copy takes the record's flags and owners.
    void Stop() override;
    void onDelete() override;
    void onCopy(CRNTarget* pSource) override;
    CRNProperty* GetProperties() override;
    // IRNProgressListener: progress of the record's functions is ignored.
    void OnProgress(CRNCMApi* pApi, CRNModuleInstance* pInstance, CRNTarget* pTarget,
                    CRNCallbackInfo* pInfo) override;
    // CRNThread: runs the stored command and queues its completion.
    void OnThread(void* pData) override;

    virtual CRNECM* GetOwnerRNECMInstance();
    virtual const CRNString& GetMACAddress();
    virtual bool IsUnicast();
    virtual bool IsFoundByUDPProbe();
    virtual int32_t GetProbeType();
    virtual bool getStateFlag();
    // Whether the record's thread is running a command body (see m_bBodyRunning).
    bool isBodyRunning();
    virtual void setStateFlag(bool bStateFlag);
    // The root as it stands: null while the tree was never made (nothing is made here).
    virtual CRNProperty* getPropertyRoot();
    // Dotted-path access to the property tree, under the NIF lock. The getters never
    // create the tree; the setters create the tree and the missing nodes.
    virtual bool GetPropertyValue(RN_CONST_STR szPath, CRNVariant& value);
    virtual bool SetPropertyValue(RN_CONST_STR szPath, const CRNVariant& value);
    virtual CRNString GetPropertyString(RN_CONST_STR szPath);
    virtual bool SetPropertyString(RN_CONST_STR szPath, RN_CONST_STR szText);

    // The public commands: each returns at once (0 when started) and reports to the owner
    // manager's callback interface.
    virtual RNECM_RESULT CheckUnicast();
    virtual RNECM_RESULT GetListInfo();
    virtual RNECM_RESULT GetStatus();
    virtual RNECM_RESULT GetStatusZCL();
    virtual RNECM_RESULT GetDetail();
    virtual RNECM_RESULT CheckPassword(RN_CONST_STR szCurrentPassword);
    virtual RNECM_RESULT SetDetail(RN_CONST_STR szCurrentPassword, RN_CONST_STR szNewPassword);
    virtual RNECM_RESULT FactReset(RN_CONST_STR szCurrentPassword);
    virtual RNECM_RESULT RebootPolling();

    virtual void SetOwnerRNECMInstance(CRNECM* pOwnerRNECMInstance);
    virtual void SetOwnerProbeInstance(CRNECMProbeInstance* pOwnerProbeInstance);
    virtual CRNECMProbeInstance* GetOwnerProbeInstance();
    virtual void SetProbed(bool bProbed);
    virtual bool IsProbed();
    virtual void SetProbeCallbackCompletion(bool bCompletion);
    virtual bool GetProbeCallbackCompletion();
    virtual void SetMACAddress(RN_CONST_STR szMACAddress);
    virtual void SetListInfoCompleted(bool bCompleted);
    virtual bool IsListInfoCompleted();
    virtual void SetFoundByUDPProbe(bool bFound);
    virtual void SetProbeType(int32_t nProbeType);
    // Takes a newer record of the same device: owners and MAC only where this one has
    // none, flags ORed, the higher probe type, the source's property tree merged in.
    virtual void MargeFrom(CRNECMNIFInfo* pSource);
    // Starts the command with a callback interface of the caller's (1 for a null one).
    virtual RNECM_RESULT StartCommandAsync(RNECM_COMMAND eCommand, IRNECMCallbackIF* pCallbackIF);

    // The command bodies; they run on the record's thread (the three password bodies also
    // on a caller's thread, through the manager) and answer the command's result.
    virtual RNECM_RESULT execCheckUnicastRNPC(bool bUseRebootPollingTimeoutType);
    virtual RNECM_RESULT execGetListInfoRNPC();
    virtual RNECM_RESULT execGetDetailRNPC();
    virtual RNECM_RESULT execCheckPasswordRNPC();
    virtual RNECM_RESULT execSetDetailRNPC();
    virtual RNECM_RESULT execFactResetRNPC();
    virtual RNECM_RESULT execRebootPollingRNPC();
    virtual RNECM_RESULT execGetStatusRNPC();
    virtual RNECM_RESULT execGetStatusZCLRNPC();
    virtual RNECM_RESULT execUnlockRNPC(unsigned long ulUnlockTimeout);
    virtual RNECM_RESULT execLockRNPC();

    // The property at the path of the tree (made when missing), created as asked; null
    // when it cannot be had. The caller holds the NIF lock.
    CRNProperty* FindProperty(RN_CONST_STR szPath, bool bCreate);

    // The user callback of a queued completion: calls the operation of the command on the
    // callback interface with the result the record carries.
    static int onThreadCallback(long lCallbackId, void* pCallbackParam, CRNCallbackInfo* pInfo);

protected:
    virtual RNECM_RESULT startCommandThread(RNECM_COMMAND eCommand, IRNECMCallbackIF* pCallbackIF);
    virtual void setModuleParams(RNECM_TIMEOUT_TYPE eTimeoutType, CRNModuleParamCollection& params,
                                 RN_CONST_STR szModuleName);
    virtual CRNString getPacketListExtension(RNECM_COMMAND eCommand);
    virtual int32_t waitSemaphore(int32_t nMilliseconds);
    virtual int32_t getOptionInt(RN_CONST_STR szKey);
    virtual int32_t getTimeout(RNECM_TIMEOUT_TYPE eTimeoutType);
    virtual int32_t getRetry(RNECM_TIMEOUT_TYPE eTimeoutType);
    virtual CRNString getFunctionName(RN_CONST_STR szFunctionName);
    virtual CRNString getPacketListName(RN_CONST_STR szPacketListName);
    virtual RNECM_RESULT executeFunction(RN_CONST_STR szFunctionName, RN_CONST_STR szPacketListName,
                                         CRNModuleParamCollection& params, bool bUseSuffix);
    virtual RNECM_RESULT executeFunction(RN_CONST_STR szFunctionName, RN_CONST_STR szPacketListName,
                                         RNECM_TIMEOUT_TYPE eTimeoutType, bool bUseSuffix);
    virtual RNECM_RESULT executeRebootPollingModule();

private:
    // The credentials a command start sets after the running command has stopped.
    struct Credentials
    {
        RN_CONST_STR szPassword;
        RN_CONST_STR szNewPassword;
        bool bNewPassword;
    };

    RNECM_RESULT startPublic(const char* szName, const char* szSignature, RNECM_COMMAND eCommand,
                             const Credentials* pCredentials);
    RNECM_RESULT startCommand(RNECM_COMMAND eCommand, IRNECMCallbackIF* pCallbackIF,
                              const Credentials* pCredentials);
    RNECM_RESULT runBody(RNECM_COMMAND eCommand);
    // Finds or makes "RNPC.LockMode" and "RNPC.LockTimeout"; 17 (thrown) with the body's
    // trace when either cannot be had.
    void requireLockProperties(const char* szBody);
    // Writes the lock mode (byte) and the lock time-out (unsigned 16-bit).
    void setLock(uint8_t nLockMode, uint16_t nLockTimeout);
    // Passwords go only to the address the unicast check confirmed: a record that answered
    // only by broadcast gets 6 (thrown) before anything is sent.
    void requireCheckedAddress(const char* szBody);
    // A failed step's trace "Command error!" (nStep 0) or "CommandN error!", then the result thrown.
    void failStep(const char* szBody, int nStep, RNECM_RESULT eResult);
    void runRead(const char* szBody, const char* szBaseList, RNECM_COMMAND eCommand,
                 RNECM_TIMEOUT_TYPE eTimeoutType, bool bUnicastOnly);
    // The modified flags cleared and the tree traced under the header.
    void finishRead(const char* szBody);
    // True on the record's own thread once its end was requested.
    bool isStopRequestedHere();
    // Marks the body running (under the NIF lock), and its end: the waiting trees merged in
    // their order and released. The end may be called again; it then does nothing.
    void beginBody();
    void endBody();

    std::atomic<CRNECM*> m_pOwnerRNECMInstance;
    std::atomic<CRNECMProbeInstance*> m_pOwnerProbeInstance;
    CRNString m_strMACAddress;
    std::atomic<bool> m_bProbed;
    std::atomic<bool> m_bListInfoCompleted;
    std::atomic<bool> m_bUnicast;
    std::atomic<bool> m_bStateFlag;
    std::atomic<int32_t> m_nProbeType;
    std::atomic<bool> m_bFoundByUDPProbe;
    RNECM_COMMAND m_eCommand;
    IRNECMCallbackIF* m_pCallbackIF;
    std::atomic<RNECM_RESULT> m_eResult;
    CRNSemaphore m_Semaphore;
    std::atomic<bool> m_bProbeCallbackCompletion;
    // Whether the property tree was made: the target makes it on first use, and a copy
    // takes the source's.
    std::atomic<bool> m_bHasPropertyTree;
    // Set under the NIF lock while the record's thread runs a command body, which reads and
    // writes the property tree without the lock (its modules wait on the network). Trees of
    // later probe answers merged meanwhile wait as copies in m_listPendingMerges, also under
    // the NIF lock, and go into the tree when the body ends, before its end is queued.
    bool m_bBodyRunning;
    std::vector<CRNProperty*> m_listPendingMerges;
    // Serialises the starts and stops of commands: each stops the running thread before
    // it stores and starts, and two at once would start one thread for two commands.
    CRNThreadSync m_syncCommand;
};
