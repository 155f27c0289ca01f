// Test support of the meta modules: the scripted child module, define folders, the recording listener and hand-run instances.
#include "RNMetaTestSupport.h"

#include "RNCMApiConfig.h"
#include "RNCMFactory.h"
#include "RNCallbackInfo.h"
#include "RNException.h"
#include "RNLocalizeUtility.h"
#include "RNModuleController.h"
#include "RNModuleInstance.h"
#include "RNModuleParamCollection.h"
#include "RNProperty.h"
#include "RNTarget.h"
#include "RNTargetList.h"
#include "RNTestFile.h"

#include <chrono>
#include <new>

namespace rnmetatest
{

namespace
{
// Sets up an API object over a folder of generated define files, with a child module whose answers
// come from handlers, so that meta modules can be run and their callbacks recorded. MetaApi writes
// the files, registers the modules and initializes the API; Running creates one instance of a
// function and runs it. A call to a child goes through CScriptedChild::CallMethod, which logs it
// and then runs its handler, while callbacks reach RecordingListener as the test pumps the API.
// The call log and the listener read the same clock, so their times can be compared. The counter
// here is shared by all MetaApi objects, because the factory functions carry no context.
std::atomic<int> g_nLiveTargets{0};

// Counts a target only when the default creation returned one. It is installed together with
// deleteCounted, so that each counted creation is matched by a deletion that counts down.
CRNTarget* createCounted(CRNCMApi* pApi)
{
    CRNTarget* pTarget = RNCMCreateTargetDefault(pApi);
    if (pTarget != nullptr)
        ++g_nLiveTargets;
    return pTarget;
}

// A null target is passed on without being counted, as createCounted did not count it either.
void deleteCounted(CRNCMApi* pApi, CRNTarget* pTarget)
{
    if (pTarget != nullptr)
        --g_nLiveTargets;
    RNCMDeleteObjectDefault(pApi, pTarget);
}

void writeFile(const std::string& strPath, const std::string& strText)
{
    RNWriteTestFile(strPath, strText);
}

// Gives -1 when the parameter is missing, which Silence later turns into no wait at all.
long timeoutOf(CRNModuleParamCollection* pParams)
{
    CRNModuleParam* pTimeout = pParams->Find("timeout");
    return pTimeout != nullptr ? static_cast<long>(pTimeout->AsLong(-1)) : -1;
}
} // namespace

int LiveTargets()
{
    return g_nLiveTargets;
}

// The scripted child

void ChildContext::Silence()
{
    // A negative timeout becomes 0, so a call without the parameter fails at once instead of
    // hanging. With a timeout of 200, the timeout exception comes after 200 ms; a Stop after 50 ms
    // ends the sleep early and raises the stop exception instead.
    if (!pChild->Sleep(call.nTimeout < 0 ? 0 : call.nTimeout))
        throw new ERNStopFunctionException("RNTest", "RNMetaTestSupport", __LINE__);
    throw new ERNTimeoutException("RNStd", "RNSocket", __LINE__, false);
}

void ChildContext::Answer(const char* szPath, const std::string& strValue)
{
    CRNTarget* pTarget = pParams->GetTarget();
    if (pTarget == nullptr)
        throw new ERNNullObjectException("RNTest", "RNMetaTestSupport", __LINE__);
    pTarget->GetProperties()->FindByPath(szPath, true)->SetText(strValue.c_str(), RN_ENCODING_UTF8);
}

// The nothrow form gives null when memory is short. The instance keeps the module pointer for its
// log, handlers and clock, so the module has to outlive its instances.
IRNModInstanceIF* CScriptedChildModule::onNew()
{
    return new (std::nothrow) CScriptedChild(this);
}

void CScriptedChildModule::onDelete(IRNModInstanceIF* pInstanceIF)
{
    delete pInstanceIF;
}

void CScriptedChildModule::SetHandler(const std::string& strInstance, Handler handler)
{
    // One mutex guards both the handlers and the call log, because children may read them on other
    // threads.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_handlers[strInstance] = handler;
}

// Returns a copy, so the handler runs without the module's lock and may itself use SetHandler,
// Calls or WaitCalls. A name without a handler gives an empty one, which CallMethod tests for.
Handler CScriptedChildModule::HandlerFor(const std::string& strInstance)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_handlers.find(strInstance);
    return found != m_handlers.end() ? found->second : Handler();
}

void CScriptedChildModule::Log(const ChildCall& call)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.push_back(call);
    // Wakes every waiting WaitCalls, since each of them counts with its own filter.
    m_changed.notify_all();
}

namespace
{
// An empty name or method matches everything. With A/Send, A/Receive and B/Send logged, the filter
// A alone counts 2, Send alone counts 2, and both together count 1. It takes no lock: its callers
// hold m_mutex. pChosen may be null when only the count is wanted.
size_t countCalls(const std::vector<ChildCall>& calls, const std::string& strInstance, const std::string& strMethod,
                  std::vector<ChildCall>* pChosen)
{
    size_t nCount = 0;
    for (const ChildCall& call : calls)
    {
        if ((strInstance.empty() || call.strInstance == strInstance) &&
            (strMethod.empty() || call.strMethod == strMethod))
        {
            ++nCount;
            if (pChosen != nullptr)
                pChosen->push_back(call);
        }
    }
    return nCount;
}
} // namespace

std::vector<ChildCall> CScriptedChildModule::Calls(const std::string& strInstance, const std::string& strMethod)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<ChildCall> chosen;
    countCalls(m_calls, strInstance, strMethod, &chosen);
    return chosen;
}

bool CScriptedChildModule::WaitCalls(size_t nCount, const std::string& strInstance, const std::string& strMethod,
                                     long nTimeout)
{
    // Counted under the lock the log takes, so that no call logged before the wait is missed.
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate is tested before the first sleep and once more at the time-out, so a count
    // that is already reached returns true at once.
    return m_changed.wait_for(lock, std::chrono::milliseconds(nTimeout), [&] {
        return countCalls(m_calls, strInstance, strMethod, nullptr) >= nCount;
    });
}

void CScriptedChild::CallMethod(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)
{
    ChildContext context{pInstance, pParams,
                         ChildCall{pInstance->GetName()->GetBuffer(), pParams->GetMethodName()->GetBuffer(),
                                   timeoutOf(pParams), m_pModule->clock.Now()},
                         0, this};
    {
        // The lock ends before the handler runs: Sleep and Stop take the same mutex, so holding it
        // here would block a handler that sleeps.
        std::lock_guard<std::mutex> lock(m_mutex);
        // Numbers start at 0 and run separately for each method: a second Receive gets 1, however
        // many Sends came before it.
        context.nEarlier = m_counts[context.call.strMethod]++;
    }
    // Logged before the handler runs, so WaitCalls can see a call that is still sleeping in
    // Silence.
    m_pModule->Log(context.call);
    Handler handler = m_pModule->HandlerFor(context.call.strInstance);
    if (handler)
        handler(context);
    else if (context.call.strMethod != "Send")
        context.Silence();
}

void CScriptedChild::Stop(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The flag stays set, so later sleeps of this instance also end at once with false. Setting it
    // under the lock keeps a Sleep that is just about to wait from missing it.
    m_bStopped = true;
    m_stopped.notify_all();
}

bool CScriptedChild::Sleep(long nMilliseconds)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return !m_stopped.wait_for(lock, std::chrono::milliseconds(nMilliseconds), [this] { return m_bStopped; });
}

// The recording listener

void RecordingListener::add(int nType, CRNTarget* pTarget, CRNCallbackInfo* pInfo)
{
    // Callbacks without an exception are recorded with an empty class name. Only the name is
    // copied, so a record does not depend on the exception's lifetime.
    ERNException* pException = pInfo->GetException();
    records.push_back(Delivered{nType, pInfo->GetInstanceName().GetBuffer(), pTarget, pInfo->IsMarge(),
                                pException != nullptr ? pException->GetClassName().GetBuffer() : "",
                                pClock != nullptr ? pClock->Now() : 0});
}

void RecordingListener::OnProbe(CRNCMApi* pApi, CRNModuleInstance* pInstance, CRNTarget* pTarget,
                                CRNCallbackInfo* pInfo)
{
    add(RNCM_CALLBACK_PROBE, pTarget, pInfo);
}

void RecordingListener::OnDone(CRNCMApi* pApi, CRNModuleInstance* pInstance, CRNTarget* pTarget,
                               CRNCallbackInfo* pInfo)
{
    add(RNCM_CALLBACK_DONE, pTarget, pInfo);
}

void RecordingListener::OnStop(CRNCMApi* pApi, CRNModuleInstance* pInstance, CRNTarget* pTarget,
                               CRNCallbackInfo* pInfo)
{
    add(RNCM_CALLBACK_STOP, pTarget, pInfo);
}

void RecordingListener::OnTimeout(CRNCMApi* pApi, CRNModuleInstance* pInstance, CRNTarget* pTarget,
                                  CRNCallbackInfo* pInfo)
{
    add(RNCM_CALLBACK_TIMEOUT, pTarget, pInfo);
}

void RecordingListener::OnException(CRNCMApi* pApi, CRNModuleInstance* pInstance, CRNTarget* pTarget,
                                    CRNCallbackInfo* pInfo)
{
    add(RNCM_CALLBACK_EXCEPTION, pTarget, pInfo);
}

// The copies keep their target pointers even after ReleaseTargets has cleared those in records, so
// they must not be followed after that.
std::vector<Delivered> RecordingListener::OfType(int nType) const
{
    std::vector<Delivered> chosen;
    for (const Delivered& record : records)
    {
        if (record.nType == nType)
            chosen.push_back(record);
    }
    return chosen;
}

void RecordingListener::ReleaseTargets()
{
    for (Delivered& record : records)
    {
        // A target that belongs to a list is left alone, and the other callback kinds are skipped
        // because their targets are not the listener's to release.
        if (record.nType == RNCM_CALLBACK_PROBE && record.pTarget != nullptr && record.pTarget->GetTargetList() == nullptr)
            record.pTarget->Release(false);
        // Clearing the pointer lets ReleaseTargets run again, as it does in ~MetaApi, without
        // releasing a target twice.
        record.pTarget = nullptr;
    }
}

// The api

MetaApi::MetaApi(const std::string& strMapping, const std::string& strScripts,
                 const std::map<std::string, std::string>& commonConsts,
                 const std::map<std::string, CRNModule*>& extraModules,
                 const std::map<std::string, std::string>& documents)
{
    // Names and values go into the attributes unchanged, so they have to be valid attribute text
    // already.
    std::string strConsts;
    for (const auto& entry : commonConsts)
        strConsts += "  <Const name=\"" + entry.first + "\" value=\"" + entry.second + "\"/>\n";
    writeFile(m_folder.Path("mapping.xml"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ModuleMapping>\n" + strConsts + strMapping + "\n</ModuleMapping>\n");
    writeFile(m_folder.Path("properties.xml"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PropertyRoot>\n  <Property name=\"Device\">\n"
              "    <Property name=\"Name\"/>\n    <Property name=\"MACAddress\"/>\n    <Property name=\"IPAddress\"/>\n"
              "    <Property name=\"ModelName\"/>\n    <Property name=\"Answer\"/>\n"
              "  </Property>\n</PropertyRoot>\n");
    std::string strList = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DefineFiles>\n"
                          "  <File name=\"mapping.xml\"/>\n  <File name=\"properties.xml\"/>\n";
    // Extra documents are written after the two fixed files, so their names must differ from
    // mapping.xml and properties.xml, or they would replace them.
    for (const auto& document : documents)
    {
        writeFile(m_folder.Path(document.first), document.second);
        strList += "  <File name=\"" + document.first + "\"/>\n";
    }
    if (!strScripts.empty())
    {
        writeFile(m_folder.Path("scripts.txt"), strScripts);
        strList += "  <File name=\"scripts.txt\" type=\"script\"/>\n";
    }
    writeFile(m_folder.Path("list.xml"), strList + "</DefineFiles>\n");
    CRNCMApiConfig config;
    CRNLocalizeUtility utility;
    // The folder becomes the root directory, which is why the list file is named below without a
    // path.
    utility.SetRootDir(m_folder.Path().c_str());
    config.SetLocalizeUtility(utility);
    config.SetXmlDefineConfFile("list.xml");
    // The counting factory has to be in the configuration before Initialize for LiveTargets to
    // cover this API's targets.
    config.SetTargetFactory(createCounted, deleteCounted);
    pChildren = new CScriptedChildModule();
    api.AddModuleStaticLibrary("RNMDTestChild", pChildren);
    for (const auto& entry : extraModules)
        api.AddModuleStaticLibrary(entry.first.c_str(), entry.second);
    listener.pClock = &pChildren->clock;
    api.Initialize(&config, nullptr);
}

MetaApi::~MetaApi()
{
    // What the API handed out goes back before Terminate: first the recorded probe targets, then
    // those from NewTarget, then the lists.
    listener.ReleaseTargets();
    for (CRNTarget* pTarget : m_targets)
        pTarget->Release(false);
    for (CRNTargetList* pList : m_lists)
        pList->Release();
    api.Terminate();
}

// The pointer stays in m_targets and is released by the destructor, so a test must not release it
// itself.
CRNTarget* MetaApi::NewTarget()
{
    m_targets.push_back(api.CreateTarget());
    return m_targets.back();
}

CRNTargetList* MetaApi::NewTargetList()
{
    m_lists.push_back(api.CreateTargetList());
    return m_lists.back();
}

// The predicate is asked before the deadline is checked, so a condition that already holds
// succeeds even with a time of 0. The deadline is looked at only between dispatches and can be
// overrun by one of them.
bool MetaApi::Pump(const std::function<bool()>& until, long nTimeout)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeout);
    while (!until())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        api.DispatchCallback(10);
    }
    return true;
}

void MetaApi::Drain(long nMilliseconds)
{
    // The predicate never holds, so this dispatches until the time is over.
    Pump([] { return false; }, nMilliseconds);
}

// Hand-run instances

Running::Running(MetaApi& api, const char* szFunction, IRNFunctionListener* pListener, CRNTargetList* pList,
                 CRNTarget* pTarget, const std::map<std::string, long>& params)
    : m_api(api), m_pInstance(nullptr)
{
    // These values are given at creation, while the listener and the list are set afterwards on
    // the instance's own parameters, in time for Run.
    CRNModuleParamCollection init;
    for (const auto& param : params)
        init.GetParam(param.first.c_str(), true)->SetLong(param.second);
    m_pInstance = api.Controller()->CreateModuleInstance(pTarget, szFunction, &init);
    CRNModuleParamCollection* pParams = m_pInstance->GetParams();
    pParams->SetListener(pListener);
    pParams->SetTargetList(pList);
}

Running::~Running()
{
    Delete();
}

// Clearing the pointer makes the destructor harmless after an explicit Delete. Run, Child and As
// use the pointer unchecked, so they must not follow it.
void Running::Delete()
{
    if (m_pInstance != nullptr)
        m_api.Controller()->DeleteModuleInstance(m_pInstance);
    m_pInstance = nullptr;
}

bool Running::Run()
{
    const Clock clock;
    // Cleared first, so that a successful run does not show the failure of an earlier one.
    strCaughtClass.clear();
    try
    {
        m_pInstance->Run();
    }
    catch (ERNException* e)
    {
        // Exceptions are thrown as pointers, so the name is taken before Destroy ends the object.
        // The run time is set after a failure too.
        strCaughtClass = e->GetClassName().GetBuffer();
        e->Destroy();
    }
    nRunMilliseconds = clock.Now();
    return strCaughtClass.empty();
}

// Compares short names, unlike SetHandler, whose key is the full instance name. The first match
// wins, and null means that there is none.
CRNModuleInstance* Running::Child(const char* szShortName)
{
    for (CRNModuleInstanceIterator it = m_pInstance->GetIterator(); !it.IsEnd(); it.Next())
    {
        if (it.Get()->GetInfo()->GetShortName()->CompareText(szShortName) == 0)
            return it.Get();
    }
    return nullptr;
}

IRNModInstanceIF* Running::modInstanceIF()
{
    return m_pInstance->GetModInstanceIF();
}

} // namespace rnmetatest
