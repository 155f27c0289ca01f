// CRNRebootPolling, the reboot-polling module's instance: waits until a device answers again.
#pragma once

#include "RNLockableObject.h"
#include "RNModInstanceIF.h"
#include "RNString.h"
#include "RNThreadSync.h"
#include "RNTypes.h"

#include <map>
#include <utility>
#include <vector>

class CRNModuleController;
class CRNRebootPollingRecvThread;
class CRNSemaphore;
class ERNException;
class IRNFunctionListener;

// "RebootPolling" starts one CRNRebootPollingRecvThread per sub-instance, each of which
// runs its sub-instance try after try until the sub-instance's condition holds. Without a
// listener the call waits on its own thread until one reports (the result value is then
// the reporter's full name), "maxTimeout" passes (ERNTimeoutException) or the instance is
// stopped (ERNStopFunctionException); a negative "maxTimeout" waits without bound. With a
// listener it returns at once and the reports arrive as Done and Exception callbacks,
// Stop posting a Stop callback.
//
// Locks: the module lock (the lockable base) guards the wait pointer and every change of
// the thread map; removeAllThread holds it while it waits for the threads, so nothing
// that runs on a receive thread takes it. The receive threads read the map under the map
// lock, which nobody holds while waiting, and write the result under the result lock.
class CRNRebootPolling : public IRNModInstanceIF, public CRNLockableObject
{
public:
    // A (threshold, try timeout) pair of the schedule, in milliseconds.
    typedef std::pair<RN_LONG, RN_LONG> TTimeoutItem;
    typedef std::vector<TTimeoutItem> TTimeoutList;

    CRNRebootPolling();
    // Frees the map and the schedule; the threads were ended by DestroyInstance.
    ~CRNRebootPolling() override;

    void DestroyInstance(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams) override;
    // "RebootPolling" (exactly) runs RebootPolling; any other method raises ERNUnsupportedException.
    void CallMethod(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams) override;
    // Asynchronous: ends the threads and posts Stop. Synchronous: wakes the waiting call.
    void Stop(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams) override;

    virtual void RebootPolling(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams);
    // On a receive thread whose sub-instance saw the device back.
    virtual void OnInstanceReady(CRNRebootPollingRecvThread* pThread);
    // On a receive thread that ends by the exception, which it hands over.
    virtual void onThreadException(CRNRebootPollingRecvThread* pThread, ERNException* pException);
    // The receive thread registered for the sub-instance, or null.
    virtual CRNRebootPollingRecvThread* GetWaitInstance(CRNModuleInstance* pSubInstance);
    // The settings of one call: constants, then call parameters.
    virtual void readParams(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams);
    // The thread of the sibling that the sub-instance's "waitInstance" constant names, or null.
    virtual CRNRebootPollingRecvThread* findWaitInstance(CRNModuleInstance* pSubInstance);

    // What the receive threads read; fixed while they run.
    RN_LONG GetMaxTimeout() const { return m_nMaxTimeout; }
    RN_LONG GetAllElapsedTime() const { return m_nAllElapsedTime; }
    RN_LONG GetWaitInstanceTimeout() const { return m_nWaitInstanceTimeout; }
    const TTimeoutList& GetTimeoutList() const { return m_timeoutList; }
    // The schedule of a "timeoutList" text: items split at "|", each at its first ",";
    // an item without "," is skipped, a part that is not a number counts as 0.
    static TTimeoutList ParseTimeoutList(const CRNString& strText);

private:
    // Under the module lock: ends every thread, then deletes them and empties the map.
    void removeAllThread();
    // The synchronous call's wait and its end.
    void waitForReport(CRNModuleInstance* pInstance, CRNSemaphore& wait);
    RN_LONG readSetting(const char* szName, RN_LONG nDefault, CRNModuleInstance* pInstance,
                        CRNModuleParamCollection* pParams);

    std::map<CRNModuleInstance*, CRNRebootPollingRecvThread*> m_mapThread;
    RN_LONG m_nMaxTimeout;
    RN_LONG m_nAllElapsedTime;
    TTimeoutList m_timeoutList;
    RN_LONG m_nWaitInstanceTimeout;
    IRNFunctionListener* m_pListener;
    CRNModuleController* m_pController;
    CRNModuleInstance* m_pMainInstance;
    CRNModuleParamCollection* m_pParams;
    CRNSemaphore* m_pWait;
    CRNThreadSync m_syncMap;
    CRNThreadSync m_syncResult;
};
