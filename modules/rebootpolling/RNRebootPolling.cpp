// CRNRebootPolling: settings and schedule, the receive threads, the synchronous wait and the reports.
#include "RNRebootPolling.h"

#include "RNCatch.h"
#include "RNLog.h"
#include "RNMDRebootPolling.h"
#include "RNModInstanceInfo.h"
#include "RNModuleController.h"
#include "RNModuleInstance.h"
#include "RNModuleParamCollection.h"
#include "RNRebootPollingRecvThread.h"
#include "RNSemaphore.h"
#include "RNThreadLock.h"

#include <cstdint>
#include <new>

// Starts a receive thread for each sub-instance and reports the ones that become ready.
// RebootPolling reads the settings, stores the call's context and starts the threads. With a
// listener it then returns, and results arrive as callbacks; without one it waits for a report, a
// Stop or the maximum timeout and then removes the threads. m_syncObject guards the stored context
// and the starting and removing of threads, m_syncMap only the thread map; where both are needed,
// m_syncObject is taken first. Threads have to end before the semaphore and the parameters they
// use go away.
#define RN_THIS_FILE "RNRebootPolling"

namespace
{
const char* const kSigConstructor = "CRNRebootPolling::CRNRebootPolling()";
const char* const kSigDestructor = "CRNRebootPolling::~CRNRebootPolling()";
const char* const kSigCallMethod =
    "void CRNRebootPolling::CallMethod( CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)";
const char* const kSigRebootPolling =
    "void CRNRebootPolling::RebootPolling( CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)";
const char* const kSigStop =
    "void CRNRebootPolling::Stop( CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)";
const char* const kSigDestroy =
    "void CRNRebootPolling::DestroyInstance( CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)";
const char* const kSigGetWaitInstance =
    "CRNRebootPollingRecvThread* CRNRebootPolling::GetWaitInstance( CRNModuleInstance* pSubInstance)";
const char* const kSigRemoveAll = "void CRNRebootPolling::removeAllThread()";

const RN_LONG kDefaultMaxTimeout = 300000;
const RN_LONG kDefaultWaitInstanceTimeout = 10000;
// Parsed into the single pair (-1, 10) when neither a constant nor a parameter gives a list.
const char* const kDefaultTimeoutList = "-1,10";

// Keeps the low bits only, to fit the %08x of the trace: on a 64-bit platform 0x00007f1234567890
// shows as 34567890. The result serves for display, not as a unique key.
unsigned int pointerBits(const void* p)
{
    return static_cast<unsigned int>(reinterpret_cast<uintptr_t>(p));
}

void traceCall(const char* szSignature, const void* pThis, CRNModuleParamCollection* pParams)
{
    RNLogParam(RN_MODULE_MDREBOOTPOLLING, RN_THIS_FILE, __LINE__, szSignature, "Instance=%08x, MethodName=%s",
               pointerBits(pThis), RNTraceMethodName(pParams));
}

// The enter and leave records of a method, however it is left.
class CTraced
{
public:
    explicit CTraced(const char* szSignature) : m_szSignature(szSignature)
    {
        RNLogFunctionIn(RN_MODULE_MDREBOOTPOLLING, RN_THIS_FILE, __LINE__, m_szSignature);
    }
    ~CTraced() { RNLogFunctionOut(RN_MODULE_MDREBOOTPOLLING, RN_THIS_FILE, __LINE__, m_szSignature); }

private:
    // Only the pointer is kept, so the text has to outlive the object; the constants above do.
    const char* m_szSignature;
};
} // namespace

CRNRebootPolling::CRNRebootPolling()
    : m_nMaxTimeout(kDefaultMaxTimeout), m_nAllElapsedTime(0), m_timeoutList(ParseTimeoutList(CRNString(kDefaultTimeoutList))),
      m_nWaitInstanceTimeout(kDefaultWaitInstanceTimeout), m_pListener(nullptr), m_pController(nullptr),
      m_pMainInstance(nullptr), m_pParams(nullptr), m_pWait(nullptr)
{
    CTraced traced(kSigConstructor);
}

CRNRebootPolling::~CRNRebootPolling()
{
    CTraced traced(kSigDestructor);
    // After DestroyInstance or a finished synchronous call the map is already empty.
    for (const auto& entry : m_mapThread)
        delete entry.second;
}

void CRNRebootPolling::CallMethod(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)
{
    CTraced traced(kSigCallMethod);
    try
    {
        if (pInstance == nullptr || pParams == nullptr)
            throw new ERNNullObjectException(RN_MODULE_MDREBOOTPOLLING, RN_THIS_FILE, __LINE__);
        traceCall(kSigCallMethod, this, pParams);
        CRNString* pMethod = pParams->GetMethodName();
        // This is the only method offered; another name raises ERNUnsupportedException carrying
        // that name.
        if (pMethod->CompareText("RebootPolling") != 0)
            throw new ERNUnsupportedException(RN_MODULE_MDREBOOTPOLLING, RN_THIS_FILE, __LINE__,
                                              pMethod->GetBuffer());
        RebootPolling(pInstance, pParams);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDREBOOTPOLLING)
}

// Splits at the bars, then each item at its first comma. For "0,10|500,20" the first bar is at 4,
// giving (0, 10); the next item starts at 5 and runs to the end at 11, giving (500, 20); the start
// then becomes 12 and the loop ends. Items without a comma are dropped, so an empty text gives an
// empty list.
CRNRebootPolling::TTimeoutList CRNRebootPolling::ParseTimeoutList(const CRNString& strText)
{
    TTimeoutList list;
    RN_LONG nStart = 0;
    while (nStart <= strText.GetLength())
    {
        RN_LONG nEnd = strText.FindChar('|', nStart);
        if (nEnd < 0)
            nEnd = strText.GetLength();
        const CRNString strItem = strText.Mid(nStart, nEnd - nStart);
        const RN_LONG nComma = strItem.FindChar(',');
        if (nComma >= 0)
            list.push_back(TTimeoutItem(strItem.Mid(0, nComma).ToInt(0), strItem.MidFrom(nComma + 1).ToInt(0)));
        nStart = nEnd + 1;
    }
    return list;
}

// A call parameter wins over a constant, and a constant over the default. With a maxTimeout
// constant of 60000 and a parameter of 5000 the result is 5000; with the constant alone it is
// 60000, and with neither 300000. The constant is skipped when there is no controller or instance
// info.
RN_LONG CRNRebootPolling::readSetting(const char* szName, RN_LONG nDefault, CRNModuleInstance* pInstance,
                                      CRNModuleParamCollection* pParams)
{
    RN_LONG nValue = nDefault;
    CRNModuleController* pController = pParams->GetController();
    CRNString strValue(RN_ENCODING_UTF8);
    if (pController != nullptr && pInstance->GetInfo() != nullptr &&
        pController->GetConst(szName, &strValue, pInstance->GetModuleName()->GetBuffer(),
                              pInstance->GetName()->GetBuffer()))
        nValue = strValue.ToInt(nValue);
    CRNModuleParam* pParam = pParams->Find(szName);
    if (pParam != nullptr)
        nValue = pParam->AsLong(nValue);
    return nValue;
}

// Settings are read afresh on each call, so nothing carries over from an earlier one.
void CRNRebootPolling::readParams(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)
{
    m_nMaxTimeout = readSetting("maxTimeout", kDefaultMaxTimeout, pInstance, pParams);
    m_nWaitInstanceTimeout = readSetting("waitInstanceTimeout", kDefaultWaitInstanceTimeout, pInstance, pParams);
    // The list follows the same precedence as readSetting but is text, so it is looked up here. A
    // parameter replaces the constant's list as a whole; the two are not merged.
    CRNString strList(kDefaultTimeoutList);
    CRNModuleController* pController = pParams->GetController();
    if (pController != nullptr && pInstance->GetInfo() != nullptr)
        pController->GetConst("timeoutList", &strList, pInstance->GetModuleName()->GetBuffer(),
                              pInstance->GetName()->GetBuffer());
    CRNModuleParam* pList = pParams->Find("timeoutList");
    if (pList != nullptr)
        strList = pList->AsString();
    m_timeoutList = ParseTimeoutList(strList);
    CRNModuleParam* pElapsed = pParams->Find("allElapsedTime");
    // Taken from the parameter alone, without a constant, and 0 when it is missing.
    m_nAllElapsedTime = pElapsed != nullptr ? pElapsed->AsLong(0) : 0;
}

void CRNRebootPolling::RebootPolling(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)
{
    CTraced traced(kSigRebootPolling);
    try
    {
        readParams(pInstance, pParams);
        IRNFunctionListener* pListener = pParams->GetListener();
        // Declared outside the locked block because the threads and Stop use it through m_pWait
        // until the wait is over.
        CRNSemaphore wait;
        {
            // Stop reads the call's context from another thread, under this lock.
            CRNThreadLock lock(&m_syncObject);
            lock.Lock();
            // These pointers are stored without a copy. After an asynchronous call has returned,
            // the threads and Stop still use them, so they have to stay valid until the threads
            // are removed.
            m_pMainInstance = pInstance;
            m_pParams = pParams;
            m_pListener = pListener;
            m_pController = pParams->GetController();
            m_pWait = nullptr;
            if (pListener == nullptr)
            {
                wait.Create(1, 0);
                m_pWait = &wait;
            }
        }
        try
        {
            for (CRNModuleInstanceIterator it = pInstance->GetIterator(); !it.IsEnd(); it.Next())
            {
                CRNModuleInstance* pSub = it.Get();
                try
                {
                    // True only if the sibling to wait for already has a thread. If B waits for A
                    // and A comes first in the iteration, A is in the map when B is reached; in
                    // the opposite order B gets false.
                    const bool bWaitInstance = findWaitInstance(pSub) != nullptr;
                    CRNThreadLock lock(&m_syncObject);
                    lock.Lock();
                    // A repeated call leaves a sub-instance alone while its earlier thread is
                    // still in the map.
                    if (GetWaitInstance(pSub) != nullptr)
                        continue;
                    CRNRebootPollingRecvThread* pThread =
                        new (std::nothrow) CRNRebootPollingRecvThread(this, pInstance, pParams, pSub, bWaitInstance);
                    if (pThread == nullptr)
                        throw new ERNMemoryAllocException(RN_MODULE_MDREBOOTPOLLING, RN_THIS_FILE, __LINE__);
                    {
                        CRNThreadLock mapLock(&m_syncMap);
                        mapLock.Lock();
                        // Entered before the start, so removeAllThread can find the thread however
                        // early it runs. m_syncObject is held over both steps, which keeps a
                        // removal from coming between them.
                        m_mapThread[pSub] = pThread;
                    }
                    pThread->StartDefault(nullptr);
                }
                catch (ERNException* e)
                {
                    // With a listener and a controller, one failing sub-instance is reported and
                    // the loop goes on to the next. Otherwise the failure ends the whole call.
                    if (pListener == nullptr || m_pController == nullptr)
                        throw;
                    m_pController->PostCallbackException(pInstance, pParams, pParams->GetTarget(), e);
                }
                catch (...)
                {
                    // An exception of a foreign type ends the call even when there is a listener.
                    throw new ERNUnexpectedException(RN_MODULE_MDREBOOTPOLLING, RN_THIS_FILE, __LINE__);
                }
            }
        }
        catch (...)
        {
            // The local semaphore goes with this call: nothing may use it afterwards.
            if (pListener == nullptr)
            {
                // Threads go first because they may still release the semaphore; only then is the
                // pointer cleared. With a listener, the threads already started are left running.
                removeAllThread();
                CRNThreadLock lock(&m_syncObject);
                lock.Lock();
                m_pWait = nullptr;
            }
            throw;
        }
        if (pListener == nullptr)
            waitForReport(pInstance, wait);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDREBOOTPOLLING)
}

void CRNRebootPolling::waitForReport(CRNModuleInstance* pInstance, CRNSemaphore& wait)
{
    // A Stop that came before the wait pointer was set had nothing to release; the
    // framework marks the instance stopped before it calls Stop, so it shows here.
    RN_LONG nResult = 0;
    // Any negative maximum is passed on as -1. When the wait is skipped, the result stays 0, so
    // the code below raises the stop exception and not the timeout.
    if (!pInstance->IsStopped())
        nResult = wait.Wait(m_nMaxTimeout < 0 ? -1 : m_nMaxTimeout);
    // The threads are removed whatever ended the wait, so no report can touch the semaphore or the
    // result after this call has returned.
    removeAllThread();
    {
        CRNThreadLock lock(&m_syncObject);
        lock.Lock();
        m_pWait = nullptr;
    }
    if (nResult != 0)
        throw new ERNTimeoutException(RN_MODULE_MDREBOOTPOLLING, RN_THIS_FILE, __LINE__, true);
    // A report and a Stop release the same semaphore, so a result of 0 does not tell them apart.
    // The stopped flag decides, and it wins even if a report arrived as well.
    if (pInstance->IsStopped())
        throw new ERNStopFunctionException(RN_MODULE_MDREBOOTPOLLING, RN_THIS_FILE, __LINE__);
}

void CRNRebootPolling::Stop(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)
{
    CTraced traced(kSigStop);
    try
    {
        traceCall(kSigStop, this, pParams);
        IRNFunctionListener* pListener = nullptr;
        CRNModuleController* pController = nullptr;
        CRNModuleInstance* pMain = nullptr;
        CRNModuleParamCollection* pCallParams = nullptr;
        {
            // The context is copied under the lock and used after it, since removeAllThread takes
            // m_syncObject itself.
            CRNThreadLock lock(&m_syncObject);
            lock.Lock();
            pListener = m_pListener;
            pController = m_pController;
            pMain = m_pMainInstance;
            pCallParams = m_pParams;
            // A synchronous call is only woken here; it removes its threads and raises the stop
            // exception on its own thread. Before the first call both pointers are null, so Stop
            // does nothing.
            if (pListener == nullptr)
            {
                if (m_pWait != nullptr)
                    m_pWait->Release();
                return;
            }
        }
        // Removed before the stop callback is posted, so that no thread reports after it.
        removeAllThread();
        if (pController != nullptr)
            pController->PostCallbackStop(pMain, pCallParams, pCallParams->GetTarget());
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDREBOOTPOLLING)
}

void CRNRebootPolling::DestroyInstance(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)
{
    CTraced traced(kSigDestroy);
    try
    {
        // Ends the threads while the instance and parameters they refer to still exist.
        removeAllThread();
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDREBOOTPOLLING)
}

// Runs on a receive thread and must not take m_syncObject: removeAllThread holds that lock while
// it ends the threads, so each could wait for the other.
void CRNRebootPolling::OnInstanceReady(CRNRebootPollingRecvThread* pThread)
{
    CRNModuleInstance* pSub = pThread->GetSubInstance();
    // Only a waiting call reads the result: an asynchronous call has returned already, and
    // the framework may be copying its result value while this thread would write it.
    if (m_pListener == nullptr)
    {
        // Several threads may become ready together. The lock keeps their writes apart, and the
        // last name written stays.
        CRNThreadLock lock(&m_syncResult);
        lock.Lock();
        m_pParams->GetResult()->SetString(*pSub->GetName());
    }
    if (m_pListener != nullptr && m_pController != nullptr)
        m_pController->PostCallbackDone(pSub, m_pParams, m_pParams->GetTarget());
    // Released after the result is written, so the woken call finds it complete. In an
    // asynchronous call the pointer is null.
    if (m_pWait != nullptr)
        m_pWait->Release();
}

void CRNRebootPolling::onThreadException(CRNRebootPollingRecvThread* pThread, ERNException* pException)
{
    // Without a callback to carry it, the exception is destroyed here. The waiting call is not
    // woken, so another sub-instance can still report until the maximum timeout.
    if (m_pListener != nullptr && m_pController != nullptr)
        m_pController->PostCallbackException(pThread->GetSubInstance(), m_pParams, m_pParams->GetTarget(),
                                             pException);
    else
        pException->Destroy();
}

// Takes m_syncMap only, so it can be called with or without m_syncObject held. The returned
// pointer is good until removeAllThread deletes the thread.
CRNRebootPollingRecvThread* CRNRebootPolling::GetWaitInstance(CRNModuleInstance* pSubInstance)
{
    CTraced traced(kSigGetWaitInstance);
    try
    {
        CRNThreadLock lock(&m_syncMap);
        lock.Lock();
        const auto found = m_mapThread.find(pSubInstance);
        return found != m_mapThread.end() ? found->second : nullptr;
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDREBOOTPOLLING)
}

// Looks up the "waitInstance" constant of the sub-instance and matches it against the short names
// of its siblings. Null covers three cases: no such constant, no sibling of that name, or a
// sibling without a thread yet.
CRNRebootPollingRecvThread* CRNRebootPolling::findWaitInstance(CRNModuleInstance* pSubInstance)
{
    CRNModuleInstance* pMain = m_pMainInstance;
    CRNModInstanceInfo* pInfo = pSubInstance->GetInfo();
    if (pMain == nullptr || pInfo == nullptr || m_pController == nullptr)
        return nullptr;
    CRNString strName(RN_ENCODING_UTF8);
    if (!m_pController->GetConst("waitInstance", &strName, pInfo->GetModuleName()->GetBuffer(),
                                 pInfo->GetName()->GetBuffer()))
        return nullptr;
    for (CRNModuleInstanceIterator it = pMain->GetIterator(); !it.IsEnd(); it.Next())
    {
        CRNModInstanceInfo* pSiblingInfo = it.Get()->GetInfo();
        if (pSiblingInfo != nullptr && pSiblingInfo->GetShortName()->Compare(strName) == 0)
            return GetWaitInstance(it.Get());
    }
    return nullptr;
}

void CRNRebootPolling::removeAllThread()
{
    CTraced traced(kSigRemoveAll);
    try
    {
        // Held to the end, so no thread can be started and no second removal can begin in between.
        // With an empty map the method does nothing, so repeated calls do no harm.
        CRNThreadLock lock(&m_syncObject);
        lock.Lock();
        std::vector<CRNRebootPollingRecvThread*> threads;
        {
            // The map lock covers only the copy. Held over End, it would block a thread inside
            // GetWaitInstance while End waits for that thread.
            CRNThreadLock mapLock(&m_syncMap);
            mapLock.Lock();
            for (const auto& entry : m_mapThread)
                threads.push_back(entry.second);
        }
        // All end before any goes: a thread may still wait on a sibling's ready signal.
        for (CRNRebootPollingRecvThread* pThread : threads)
            pThread->End();
        {
            CRNThreadLock mapLock(&m_syncMap);
            mapLock.Lock();
            // Emptied before the deletions, so that GetWaitInstance cannot return a deleted
            // thread.
            m_mapThread.clear();
        }
        for (CRNRebootPollingRecvThread* pThread : threads)
            delete pThread;
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDREBOOTPOLLING)
}
