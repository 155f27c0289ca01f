// CRNRebootPollingRecvThread: the tries of one sub-instance, the wait for a preferred sibling and the report.
#include "RNRebootPollingRecvThread.h"

#include "RNCatch.h"
#include "RNLog.h"
#include "RNMDRebootPolling.h"
#include "RNModInstanceInfo.h"
#include "RNModuleController.h"
#include "RNModuleInstance.h"
#include "RNModuleParamCollection.h"
#include "RNRebootPolling.h"
#include "RNStopWatch.h"

#define RN_THIS_FILE "RNRebootPollingRecvThread"

namespace
{
const char* const kSigConstructor =
    "CRNRebootPollingRecvThread::CRNRebootPollingRecvThread( CRNRebootPolling* pRebootPolling, CRNModuleInstance* "
    "pMainInstance, CRNModuleParamCollection* pParams, CRNModuleInstance* pChildInstance, bool bWaitInstance)";
const char* const kSigDestructor = "CRNRebootPollingRecvThread::~CRNRebootPollingRecvThread()";
const char* const kSigOnThread = "void CRNRebootPollingRecvThread::OnThread(void* pData)";

// The try timeout when no pair matches: the schedule is empty, or the elapsed time has passed its
// last threshold and no pair has a negative one. With only "1300,50", tries get 50 ms up to 1299
// ms and this value from 1300 on.
const RN_LONG kUnscheduledTimeout = 10000;
} // namespace

CRNRebootPollingRecvThread::CRNRebootPollingRecvThread(CRNRebootPolling* pRebootPolling,
                                                       CRNModuleInstance* pMainInstance,
                                                       CRNModuleParamCollection* pParams,
                                                       CRNModuleInstance* pChildInstance, bool bWaitInstance)
    : m_pRebootPolling(pRebootPolling), m_pSubInstance(pChildInstance),
      m_pParams(pParams), m_pController(nullptr), m_bWaitInstance(bWaitInstance)
{
    RNLogFunctionIn(RN_MODULE_MDREBOOTPOLLING, RN_THIS_FILE, __LINE__, kSigConstructor);
    try
    {
        m_pController = pParams->GetController();
        const RN_LONG nSiblings = pMainInstance->GetCount();
        m_ready.Create(nSiblings > 0 ? nSiblings : 1, 0);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDREBOOTPOLLING)
    RNLogFunctionOut(RN_MODULE_MDREBOOTPOLLING, RN_THIS_FILE, __LINE__, kSigConstructor);
}

CRNRebootPollingRecvThread::~CRNRebootPollingRecvThread()
{
    RNLogFunctionIn(RN_MODULE_MDREBOOTPOLLING, RN_THIS_FILE, __LINE__, kSigDestructor);
    RNLogFunctionOut(RN_MODULE_MDREBOOTPOLLING, RN_THIS_FILE, __LINE__, kSigDestructor);
}

RN_LONG CRNRebootPollingRecvThread::TryTimeout(const CRNRebootPolling& module, RN_LONG nElapsed)
{
    RN_LONG nTimeout = kUnscheduledTimeout;
    // The order of the pairs decides, as the first match ends the search. With "3000,500|-1,2000"
    // an elapsed time of 2999 gives 500, while 3000 is no longer below the threshold and falls to
    // the negative pair, giving 2000.
    for (const CRNRebootPolling::TTimeoutItem& item : module.GetTimeoutList())
    {
        if (item.first < 0 || nElapsed < item.first)
        {
            nTimeout = item.second;
            break;
        }
    }
    // A negative maximum caps nothing; a maximum of 5000 cuts a scheduled 20000 to 5000.
    const RN_LONG nMax = module.GetMaxTimeout();
    return nMax >= 0 && nTimeout > nMax ? nMax : nTimeout;
}

void CRNRebootPollingRecvThread::OnThread(void* pData)
{
    RNLogFunctionIn(RN_MODULE_MDREBOOTPOLLING, RN_THIS_FILE, __LINE__, kSigOnThread);
    // Two levels are needed: the macro turns what it catches into an ERNException, and a handler
    // never sees what another handler of the same try throws.
    try
    {
        try
        {
            bool bReady = poll();
            if (m_bWaitInstance)
            {
                // Looked up only after the own polling has ended. With no sibling thread found, or
                // with a wait that runs out, bReady stays as poll left it.
                CRNRebootPollingRecvThread* pSibling = m_pRebootPolling->findWaitInstance(m_pSubInstance);
                // The sibling finished first (it reported, or it was asked to end).
                if (pSibling != nullptr &&
                    pSibling->GetReadySignal()->Wait(m_pRebootPolling->GetWaitInstanceTimeout()) == 0)
                    bReady = false;
            }
            // Comes after the own wait and before the report, so a sibling waiting on this thread
            // is let go only once this one has decided.
            m_ready.Release();
            if (bReady)
                m_pRebootPolling->OnInstanceReady(this);
        }
        RN_CATCH_TRANSLATE(RN_MODULE_MDREBOOTPOLLING)
    }
    catch (ERNException* e)
    {
        m_pRebootPolling->onThreadException(this, e);
    }
    RNLogFunctionOut(RN_MODULE_MDREBOOTPOLLING, RN_THIS_FILE, __LINE__, kSigOnThread);
}

bool CRNRebootPollingRecvThread::poll()
{
    CRNModInstanceInfo* pInfo = m_pSubInstance->GetInfo();
    CRNModuleParamCollection* pSubParams = m_pSubInstance->GetParams();
    if (pInfo == nullptr || m_pController == nullptr)
        throw new ERNNullObjectException(RN_MODULE_MDREBOOTPOLLING, RN_THIS_FILE, __LINE__);
    *pSubParams = *m_pParams;
    const CRNString strMethod(*pInfo->GetMethod());
    const CRNString strRecvMethod(*pInfo->GetMethodRecv());
    CRNModuleParam* pTimeout = pSubParams->GetParam("timeout", true);
    CRNString strCondition(RN_ENCODING_UTF8);
    m_pController->GetConst("condition", &strCondition, pInfo->GetModuleName()->GetBuffer(),
                            pInfo->GetName()->GetBuffer());
    const RN_LONG nMax = m_pRebootPolling->GetMaxTimeout();
    CRNStopWatch watch(nMax);
    watch.Start();
    // Time spent before this call shifts the schedule but not the budget: the watch starts at
    // zero, so 1000 ms here with "1300,50|-1,200" leaves 300 ms of short tries and the full
    // maxTimeout.
    RN_LONG nElapsed = m_pRebootPolling->GetAllElapsedTime();
    for (;;)
    {
        // Checked between tries only; a try under way has to return or throw first.
        if (IsRequestEnd())
            return false;
        watch.Lap();
        nElapsed += watch.GetElapsed();
        // A negative budget is no budget: the polling goes on until it is ended.
        if (nMax >= 0 && watch.IsTimeout())
            throw new ERNTimeoutException(RN_MODULE_MDREBOOTPOLLING, RN_THIS_FILE, __LINE__, true);
        pTimeout->SetLong(TryTimeout(*m_pRebootPolling, nElapsed));
        // The budget's ERNTimeoutException is thrown above, outside this try. In here the handler
        // would take it for a failed try and the loop would go on past the budget.
        try
        {
            pSubParams->SetMethodName(strMethod.GetBuffer());
            m_pSubInstance->Run();
            pSubParams->SetMethodName(strRecvMethod.GetBuffer());
            m_pSubInstance->Run();
            // Reached only when both runs ended without an exception. A condition that does not
            // hold leads straight to the next try, with no pause.
            if (m_pController->ExecScript(strCondition.GetBuffer(), m_pSubInstance, pSubParams, nullptr))
                return true;
        }
        catch (ERNException* e)
        {
            if (dynamic_cast<ERNTimeoutException*>(e) == nullptr)
                throw;
            // A timed-out try is dropped here, so its exception object has to be freed here; any
            // other one was rethrown as the same object and stays alive.
            e->Destroy();
        }
    }
}
