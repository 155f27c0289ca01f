// CRNProbeRecvThread: the send schedule, the receive loop and the hand-over of each counted reply.
#include "RNProbeRecvThread.h"

#include "RNCMApi.h"
#include "RNCatch.h"
#include "RNLog.h"
#include "RNMDProbe.h"
#include "RNModInstanceInfo.h"
#include "RNModuleController.h"
#include "RNModuleInstance.h"
#include "RNModuleParamCollection.h"
#include "RNSleep.h"
#include "RNStopWatch.h"
#include "RNTarget.h"
#include "RNTargetList.h"
#include "RNTargetLock.h"

#define RN_THIS_FILE "RNProbeRecvThread"

namespace
{
const char* const kSigOnThread = "void CRNProbeRecvThread::OnThread(void* pData)";

// The pause after a receive step that timed out.
const RN_LONG kTimeoutPause = 100;

template <class TException> bool isA(ERNException* pException)
{
    return dynamic_cast<TException*>(pException) != nullptr;
}

// Holds the lock of a controller or a target list for a step that must be one.
template <class TObject> class CHeld
{
public:
    explicit CHeld(TObject* pObject) : m_pObject(pObject) { m_pObject->Lock(); }
    ~CHeld() { m_pObject->Unlock(); }
    CHeld(const CHeld&) = delete;
    CHeld& operator=(const CHeld&) = delete;

private:
    TObject* m_pObject;
};
} // namespace

CRNProbeRecvThread::CRNProbeRecvThread(CRNModuleParamCollection* pParams, CRNModuleInstance* pChildInstance,
                                       CRNModuleInstance* pProbeInstance)
    : m_pChildInstance(pChildInstance), m_pParams(pParams),
      m_pProbeInstance(pProbeInstance != nullptr ? pProbeInstance : pParams->GetInstance()),
      m_pController(pParams->GetController()), m_pTarget(nullptr)
{
}

CRNProbeRecvThread::~CRNProbeRecvThread()
{
    if (m_pTarget == nullptr)
        return;
    try
    {
        m_pTarget->Release(false);
    }
    catch (ERNException* e)
    {
        e->Destroy();
    }
    m_pTarget = nullptr;
}

RN_LONG CRNProbeRecvThread::probeConst(const char* szName, bool bCommonOnly, RN_LONG nDefault)
{
    const char* szModule = RN_MODULE_MDPROBE;
    const char* szInstance = nullptr;
    if (!bCommonOnly && m_pProbeInstance != nullptr && m_pProbeInstance->GetInfo() != nullptr)
    {
        szModule = m_pProbeInstance->GetModuleName()->GetBuffer();
        szInstance = m_pProbeInstance->GetName()->GetBuffer();
    }
    CRNString strValue(RN_ENCODING_UTF8);
    if (!m_pController->GetConst(szName, &strValue, bCommonOnly ? nullptr : szModule, szInstance))
        return nDefault;
    return strValue.ToInt(nDefault);
}

CRNProbeRecvThread::Settings CRNProbeRecvThread::readSettings()
{
    Settings settings;
    settings.nRetryCount = probeConst("Probe_RetryCount", false, 0);
    settings.nRetryInterval = probeConst("Probe_RetryInterval", false, 10000);
    settings.nInterval = probeConst("Probe_Interval", true, 10000);
    return settings;
}

void CRNProbeRecvThread::OnThread(void* pData)
{
    RNLogFunctionIn(RN_MODULE_MDPROBE, RN_THIS_FILE, __LINE__, kSigOnThread);
    try
    {
        try
        {
            CRNModInstanceInfo* pInfo = m_pChildInstance->GetInfo();
            CRNCMApi* pApi = m_pController != nullptr ? m_pController->GetApi() : nullptr;
            CRNModuleParamCollection* pChildParams = m_pChildInstance->GetParams();
            if (pInfo == nullptr || pApi == nullptr || pChildParams == nullptr)
                return;
            *pChildParams = *m_pParams;
            const CRNString strSend(*pInfo->GetMethod());
            const CRNString strRecv(*pInfo->GetMethodRecv());
            CRNString strCondition(RN_ENCODING_UTF8);
            m_pController->GetConst("condition", &strCondition, pInfo->GetModuleName()->GetBuffer(),
                                    pInfo->GetName()->GetBuffer());
            const Settings settings = readSettings();
            RN_LONG nSends = 0;
            RN_LONG nElapsed = 0;
            m_pTarget = pApi->CreateTarget();
            if (m_pTarget == nullptr)
                return;
            pChildParams->SetTarget(m_pTarget);
            CRNModuleParam* pTimeout = pChildParams->GetParam("timeout", true);
            CRNStopWatch watch(0);
            watch.Start();
            for (;;)
            {
                pTimeout->SetLong(settings.nInterval);
                watch.Lap();
                nElapsed += watch.GetElapsed();
                if (nSends == 0 || (nSends <= settings.nRetryCount && nElapsed >= settings.nRetryInterval))
                {
                    watch.Lap();
                    nElapsed = 0;
                    ++nSends;
                    sendStep(strSend);
                }
                // While a send is still due, a receive wait ends at its time.
                if (nSends <= settings.nRetryCount)
                {
                    watch.Lap();
                    nElapsed += watch.GetElapsed();
                    const RN_LONG nLeft = settings.nRetryInterval - nElapsed;
                    pTimeout->SetLong(nLeft <= 0 ? 0 : nLeft < settings.nInterval ? nLeft : settings.nInterval);
                }
                if (!recvStep(strRecv, strCondition))
                    break;
            }
        }
        RN_CATCH_TRANSLATE(RN_MODULE_MDPROBE)
    }
    catch (ERNException* e)
    {
        // What escapes the loop ends the thread; the target goes with it.
        e->Destroy();
    }
    if (m_pTarget != nullptr)
    {
        CRNTarget* pTarget = m_pTarget;
        m_pTarget = nullptr;
        try
        {
            pTarget->Release(false);
        }
        catch (ERNException* e)
        {
            e->Destroy();
        }
    }
    RNLogFunctionOut(RN_MODULE_MDPROBE, RN_THIS_FILE, __LINE__, kSigOnThread);
}

void CRNProbeRecvThread::sendStep(const CRNString& strMethod)
{
    try
    {
        m_pChildInstance->GetParams()->SetMethodName(strMethod.GetBuffer());
        m_pChildInstance->Run();
    }
    catch (ERNException* e)
    {
        if (isA<ERNTimeoutException>(e))
            RNLogException(RN_MODULE_MDPROBE, RN_THIS_FILE, __LINE__, e);
        report(e, nullptr);
    }
    catch (...)
    {
        if (m_pParams->GetListener() != nullptr)
            report(new ERNUnexpectedException(RN_MODULE_MDPROBE, RN_THIS_FILE, __LINE__), nullptr);
    }
}

bool CRNProbeRecvThread::recvStep(const CRNString& strMethod, const CRNString& strCondition)
{
    try
    {
        CRNModuleParamCollection* pChildParams = m_pChildInstance->GetParams();
        pChildParams->SetMethodName(strMethod.GetBuffer());
        {
            // Each answer is taken into a new tree: the nodes an earlier answer made, even
            // emptied, would be merged over a device's values or copied to another device.
            CRNTargetLock lock(m_pTarget);
            m_pTarget->ReleaseProperties();
        }
        m_pChildInstance->Run();
        // The condition sees the child's parameters, whose target holds the reply.
        if (m_pController->ExecScript(strCondition.GetBuffer(), m_pChildInstance, pChildParams, nullptr))
            handleReply();
        return true;
    }
    catch (ERNException* e)
    {
        if (isA<ERNTimeoutException>(e))
        {
            e->Destroy();
            pause(kTimeoutPause);
            return true;
        }
        if (isA<ERNStopFunctionException>(e))
            e->Destroy();
        else
            report(e, nullptr);
        return false;
    }
    catch (...)
    {
        if (m_pParams->GetListener() != nullptr)
            report(new ERNUnexpectedException(RN_MODULE_MDPROBE, RN_THIS_FILE, __LINE__), m_pParams->GetTarget());
        return false;
    }
}

void CRNProbeRecvThread::pause(RN_LONG nMilliseconds)
{
    RNSleep(nMilliseconds);
}

void CRNProbeRecvThread::handleReply()
{
    const bool bListener = m_pParams->GetListener() != nullptr;
    CRNTargetList* pList = m_pParams->GetTargetList();
    if (pList != nullptr)
    {
        // The merge and its post are one step under the list's lock: a client that deletes
        // the target blocks its callbacks before it takes it out of the list, and the list's
        // RemoveAll takes it out before it deletes it, so the record is either purged by
        // the deletion or never made.
        CHeld<CRNTargetList> held(pList);
        bool bMerged = false;
        CRNTarget* pResult = pList->MargeOrAddTarget(m_pTarget, bMerged);
        if (pResult != nullptr && bListener)
            m_pController->PostCallbackProbe(m_pChildInstance, m_pParams, pResult, bMerged);
        return;
    }
    // Without a list the copy belongs to whoever takes the callback: without a listener
    // nobody would, and a dropped callback gives it back.
    if (!bListener)
        return;
    CRNTarget* pCopy = m_pController->CreateTarget();
    bool bQueued = false;
    try
    {
        pCopy->Assign(m_pTarget);
        bQueued = postNewTarget(pCopy);
    }
    catch (...)
    {
        pCopy->Release(false);
        throw;
    }
    if (!bQueued)
        pCopy->Release(false);
}

bool CRNProbeRecvThread::postNewTarget(CRNTarget* pTarget)
{
    // The controller's own post tells no caller whether it dropped the record; its common
    // body does, under the controller lock that the post takes anyway.
    CHeld<CRNModuleController> lock(m_pController);
    return m_pController->PostCallback(RNCM_CALLBACK_PROBE, m_pChildInstance, m_pParams, pTarget, nullptr, false,
                                       nullptr, 0, nullptr, 0, nullptr, nullptr) != nullptr;
}

void CRNProbeRecvThread::report(ERNException* pException, CRNTarget* pTarget)
{
    if (m_pParams->GetListener() == nullptr || m_pController == nullptr)
    {
        pException->Destroy();
        return;
    }
    m_pController->PostCallbackException(m_pChildInstance, m_pParams, pTarget, pException);
}
