// RNECMTestDevice: the scripted module libraries of the manager's unit tests, their registration and the
// device.
#include "RNECMTestDevice.h"

#include "RNCMApi.h"
#include "RNECMTestSupport.h"
#include "RNModInstanceIF.h"
#include "RNModule.h"
#include "RNModuleController.h"
#include "RNModuleInstance.h"
#include "RNModuleParamCollection.h"
#include "RNProperty.h"
#include "RNSleep.h"
#include "RNTarget.h"
#include "RNTargetList.h"
#include "RNTargetLock.h"

#include <new>

// Stands behind the module libraries in tests: the framework's calls on a scripted instance go to
// one global device, which records each call and runs the handler set for its packet list.
// Handlers run on the calling thread with the device mutex released, so they can use the device or
// block until a stop. Probing takes another path: the call only stores the instance, and a test
// then plays the receiver through Answer, which builds a target and posts the probe callback.
// Registering the libraries resets the device, so handlers and packet counts set before a
// manager's set-up are lost.
RNECMTestDevice g_ecmTestDevice;

namespace
{
// The instance interface of the scripted libraries: every call goes to the device, a
// stop wakes a handler that waits for it.
class CRNECMTestInstanceIF : public IRNModInstanceIF
{
public:
    explicit CRNECMTestInstanceIF(const std::string& strModule) : m_strModule(strModule) {}

    void DestroyInstance(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams) override
    {
        // Covers an instance that is destroyed without a stop; otherwise Answer could still use
        // its pointer.
        if (m_strModule == "RNMDProbe")
            g_ecmTestDevice.ProbeEnded(pInstance);
    }

    void CallMethod(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams) override
    {
        if (m_strModule == "RNMDProbe")
        {
            // Like the probe module: the receivers start and the call returns at once.
            g_ecmTestDevice.ProbeStarted(pInstance);
            return;
        }
        // The wait reads this instance's own flag, so stopping another instance does not end it.
        // It captures this, so a handler must not keep it beyond the call.
        g_ecmTestDevice.Call(m_strModule, pInstance, pParams,
                             [this](int nMilliseconds)
                             {
                                 std::unique_lock<std::mutex> lock(m_mutex);
                                 // The predicate is tested before sleeping, so a stop that came
                                 // before the wait ends it at once. The result is false only when
                                 // the time ran out without a stop.
                                 if (nMilliseconds < 0)
                                     m_stopped.wait(lock, [this] { return m_bStopped; });
                                 else
                                     m_stopped.wait_for(lock, std::chrono::milliseconds(nMilliseconds),
                                                        [this] { return m_bStopped; });
                                 return m_bStopped;
                             });
    }

    void Stop(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams) override
    {
        if (m_strModule == "RNMDProbe")
            g_ecmTestDevice.ProbeEnded(pInstance);
        // Taken after ProbeEnded has returned, so the instance mutex is not held while that call
        // waits for an answer.
        std::lock_guard<std::mutex> lock(m_mutex);
        // Nothing clears the flag again: later waits on the same instance return at once too.
        m_bStopped = true;
        m_stopped.notify_all();
    }

private:
    std::string m_strModule;
    std::mutex m_mutex;
    std::condition_variable m_stopped;
    bool m_bStopped = false;
};

// The name given here reaches each instance and decides whether its calls are recorded or treated
// as a probe.
class CRNECMTestModule : public CRNModule
{
public:
    explicit CRNECMTestModule(const char* szName) : m_strName(szName) {}
    // A null name is looked up as the empty name.
    int GetPacketCount(RN_CONST_STR szPacketListName) override
    {
        return g_ecmTestDevice.PacketCount(szPacketListName != nullptr ? szPacketListName : "");
    }
    IRNModInstanceIF* onNew() override { return new (std::nothrow) CRNECMTestInstanceIF(m_strName); }
    void onDelete(IRNModInstanceIF* pInstanceIF) override { delete pInstanceIF; }

private:
    std::string m_strName;
};

// Missing and empty values both become -1, so a test cannot tell them from a parameter that really
// holds -1.
int intOf(CRNVariant* pValue)
{
    return pValue != nullptr && !pValue->IsEmpty() ? static_cast<int>(pValue->AsLong(-1)) : -1;
}

} // namespace

// Every set-up of a manager starts with a device that has no script and no calls.
void CRNCMApi::InitializeModuleLibraries(CRNCMApi& api)
{
    g_ecmTestDevice.Reset();
    for (const char* szName : {"RNMDProbe", "RNMDRebootPolling", "RNMDRNPC"})
        api.AddModuleStaticLibrary(szName, new (std::nothrow) CRNECMTestModule(szName));
}

// The call context

RNECMTestCallContext::RNECMTestCallContext(const RNECMTestCall& callIn, CRNModuleInstance* pInstanceIn,
                                           CRNModuleParamCollection* pParamsIn,
                                           std::function<bool(int)> waitStopped)
    : call(callIn), pInstance(pInstanceIn), pParams(pParamsIn), m_waitStopped(std::move(waitStopped))
{
}

// Returns normally when the time passes. On a stop it throws a pointer, which leaves the handler
// and Call and reaches the caller of CallMethod.
void RNECMTestCallContext::WaitForStop(int nMilliseconds)
{
    if (m_waitStopped(nMilliseconds))
        throw new ERNStopFunctionException("RNECMTest", "RNECMTestSupport", __LINE__);
}

// Needs a call with a target: Call leaves pTarget null when the parameters have none.
void RNECMTestCallContext::SetProperty(const char* szPath, const char* szText)
{
    CRNTargetLock lock(call.pTarget);
    call.pTarget->GetProperties()->FindByPath(szPath, true)->SetText(szText, RN_ENCODING_UTF8);
}

// The device

void RNECMTestDevice::On(const std::string& strPacketList, RNECMTestHandler handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_handlers[strPacketList] = std::move(handler);
}

void RNECMTestDevice::SetPacketCount(const std::string& strPacketList, int nCount)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_packetCounts[strPacketList] = nCount;
}

int RNECMTestDevice::PacketCount(const std::string& strPacketList)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Uses find because operator[] would insert a 0 for an unknown list, and 0 means that the list
    // is missing.
    std::map<std::string, int>::const_iterator found = m_packetCounts.find(strPacketList);
    return found != m_packetCounts.end() ? found->second : 1;
}

// Leaves the probe pointer alone; only the start and end of a probe change it.
void RNECMTestDevice::Reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_handlers.clear();
    m_packetCounts.clear();
    m_calls.clear();
}

// Returns a copy, so a test can walk through the calls while other threads add more.
std::vector<RNECMTestCall> RNECMTestDevice::Calls()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

std::vector<std::string> RNECMTestDevice::Lists()
{
    std::vector<std::string> lists;
    for (const RNECMTestCall& call : Calls())
        lists.push_back(call.strPacketList);
    return lists;
}

std::vector<RNECMTestStep> RNECMTestDevice::Steps()
{
    std::vector<RNECMTestStep> steps;
    for (const RNECMTestCall& call : Calls())
        steps.push_back({call.strPacketList, call.nLockMode, call.nLockTimeout});
    return steps;
}

std::ostream& operator<<(std::ostream& out, const RNECMTestStep& step)
{
    return out << step.strList << "(" << step.nLockMode << "," << step.nLockTimeout << ")";
}

// Counts the calls since the last Reset, not since this wait began: after two calls, waiting for
// one more needs nCount 3. Returns false on a time-out.
bool RNECMTestDevice::WaitForCalls(size_t nCount, int nMilliseconds)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(nMilliseconds),
                              [&] { return m_calls.size() >= nCount; });
}

void RNECMTestDevice::Timeout()
{
    throw new ERNTimeoutException("RNECMTest", "RNECMTestSupport", __LINE__, false);
}

void RNECMTestDevice::Communication()
{
    throw new ERNCommunicationException("RNECMTest", "RNECMTestSupport", __LINE__, 10054, "192.0.2.1", false);
}

void RNECMTestDevice::ErrorResult(RN_LONG nCode, const char* szProtocol)
{
    throw new ERNErrorResultException("RNECMTest", "RNECMTestSupport", __LINE__, szProtocol, nCode);
}

void RNECMTestDevice::Call(const std::string& strModule, CRNModuleInstance* pInstance,
                           CRNModuleParamCollection* pParams, std::function<bool(int)> waitStopped)
{
    // The record is filled before the device mutex is taken, so the target's lock is never
    // requested while that mutex is held.
    RNECMTestCall call;
    call.strModule = strModule;
    call.strFunction = pParams->GetFunctionName()->GetBuffer();
    call.strPacketList = pParams->GetPacketListName()->GetBuffer();
    call.nTimeout = intOf(pParams->GetParam("timeout", false));
    call.nRetry = intOf(pParams->GetParam("retry", false));
    call.nThreadId = RNGetCurrentThreadId();
    call.pTarget = pParams->GetTarget();
    if (call.pTarget != nullptr)
    {
        // One lock spans all the reads, so the lock properties and passwords belong to the same
        // state of the target.
        CRNTargetLock lock(call.pTarget);
        CRNProperty* pRoot = call.pTarget->GetProperties();
        call.nLockMode = intOf(pRoot->FindByPath("RNPC.LockMode", false));
        call.nLockTimeout = intOf(pRoot->FindByPath("RNPC.LockTimeout", false));
        call.strPassword = call.pTarget->GetPassword().GetBuffer();
        call.strNewPassword = call.pTarget->GetNewPassword().GetBuffer();
    }
    // The handler is copied under the mutex and run after its release. Run under it, a handler
    // calling On or Calls would deadlock; the copy also keeps running when On replaces the entry.
    RNECMTestHandler handler;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Recorded before the handler runs, so WaitForCalls can return while that handler is still
        // blocked.
        m_calls.push_back(call);
        m_changed.notify_all();
        std::map<std::string, RNECMTestHandler>::const_iterator found = m_handlers.find(call.strPacketList);
        if (found != m_handlers.end())
            handler = found->second;
    }
    if (handler)
    {
        // The context refers to the local record, so a handler must not store the context for
        // later use.
        RNECMTestCallContext context(call, pInstance, pParams, std::move(waitStopped));
        handler(context);
    }
}

void RNECMTestDevice::ProbeStarted(CRNModuleInstance* pInstance)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pProbe = pInstance;
    m_changed.notify_all();
}

void RNECMTestDevice::ProbeEnded(CRNModuleInstance* pInstance)
{
    // Waits for an answer in progress, as a module's stop waits for its receivers.
    std::lock_guard<std::mutex> answer(m_answerMutex);
    // The answer mutex comes first here and in Answer; the opposite order in one of them could
    // deadlock.
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only the current probe is cleared. If B started after A, the late end of A leaves B in
    // place, and a destroy after a stop changes nothing.
    if (m_pProbe == pInstance)
        m_pProbe = nullptr;
}

bool RNECMTestDevice::IsProbing()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pProbe != nullptr;
}

bool RNECMTestDevice::Answer(const std::string& strChild,
                             const std::map<std::string, std::string>& properties)
{
    // Held to the end of the function, so ProbeEnded blocks and the probe instance stays usable
    // while the answer is built and posted.
    std::lock_guard<std::mutex> answer(m_answerMutex);
    CRNModuleInstance* pProbe = nullptr;
    {
        // The device mutex covers only the pointer read, so calls that reach the device during the
        // callback do not block on it.
        std::lock_guard<std::mutex> lock(m_mutex);
        pProbe = m_pProbe;
    }
    if (pProbe == nullptr)
        return false;
    // For example, "RNPC_for_UDP" looks up "Probe.RNPC_for_UDP".
    CRNModuleInstance* pChild = pProbe->Find(("Probe." + strChild).c_str());
    if (pChild == nullptr)
        return false;
    CRNModuleParamCollection* pParams = pProbe->GetParams();
    CRNModuleController* pController = pParams->GetController();
    CRNTarget* pSource = pController->CreateTarget();
    for (const std::map<std::string, std::string>::value_type& entry : properties)
        pSource->GetProperties()
            ->FindByPath(entry.first.c_str(), true)
            ->SetText(entry.second.c_str(), RN_ENCODING_UTF8);
    bool bMarge = false;
    // The callback must get pResult, which may be a target already in the list; pSource is
    // released before the post and not used again.
    CRNTarget* pResult = pParams->GetTargetList()->MargeOrAddTarget(pSource, bMarge);
    pSource->Release(true);
    pController->PostCallbackProbe(pChild, pParams, pResult, bMarge);
    return true;
}

CRNECMNIFInfo* RNECMTestManager::ProbeOne(const std::string& strMAC, const std::string& strChild)
{
    // Counted before the probe starts, so earlier reports cannot satisfy the wait: with two
    // already recorded, it waits for the third.
    const size_t nBefore = user.Events("OnProbe").size();
    if (ecm.Probe() != RNECM_RESULT_SUCCESS)
        return nullptr;
    if (!g_ecmTestDevice.Answer(strChild, {{"MACAddress", strMAC}, {"IPAddress", "192.0.2.10"}}))
        return nullptr;
    if (!user.WaitFor("OnProbe", nBefore + 1))
        return nullptr;
    CRNECMNIFInfo* pNIFInfo = ecm.FindNIFInfo(strMAC.c_str());
    // Waiting for idle lets work begun by the probe report finish before the test goes on; a
    // time-out gives null.
    return pNIFInfo != nullptr && WaitIdle(pNIFInfo) ? pNIFInfo : nullptr;
}
