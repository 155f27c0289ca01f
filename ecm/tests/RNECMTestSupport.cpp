// Test support of the manager's tests: the recording user, the test manager, waits and the trace.
#include "RNECMTestSupport.h"

#include "RNSleep.h"

namespace
{
// Gives tests a recording user, a manager tied to an object's lifetime and a capture of the log.
// The user's callbacks all pass through add, which stores the event, wakes waiting tests and then
// runs the test's hook on the same thread; Events and WaitFor read that list. The trace keeps its
// texts in a static list behind a static mutex, since the log sink is a plain function without an
// object. RNECMTestTraceAll empties the list, installs the sink and puts the previous one back at
// its end.
std::vector<std::string>& traceTexts()
{
    static std::vector<std::string> s_texts;
    return s_texts;
}

std::mutex& traceMutex()
{
    static std::mutex s_mutex;
    return s_mutex;
}

void keepTrace(const RNLogRecord& record)
{
    std::lock_guard<std::mutex> lock(traceMutex());
    // The record's length decides, not a terminating zero. The empty literal replaces a null text,
    // which std::string cannot take, and expects a length of 0.
    traceTexts().emplace_back(record.szText != nullptr ? record.szText : "",
                              static_cast<size_t>(record.nTextLength));
    // The second text becomes an entry of its own, so Contains cannot match a part that spans both
    // texts.
    if (record.szSecondText != nullptr)
        traceTexts().emplace_back(record.szSecondText, static_cast<size_t>(record.nSecondTextLength));
}
} // namespace

// The user

void RNECMTestUser::add(const char* szKind, CRNECMNIFInfo* pNIFInfo, int nResult, bool bUnicast, bool bUpdate)
{
    RNECMTestEvent event;
    event.strKind = szKind;
    event.pNIFInfo = pNIFInfo;
    event.nResult = nResult;
    event.bUnicast = bUnicast;
    event.bUpdate = bUpdate;
    // Read during the callback, because the flag may have changed by the time a test looks at the
    // event. A null NIF gives false.
    event.bCompletionSet = pNIFInfo != nullptr && pNIFInfo->GetProbeCallbackCompletion();
    event.nThreadId = RNGetCurrentThreadId();
    event.time = std::chrono::steady_clock::now();
    std::function<void(const RNECMTestEvent&)> onEvent;
    {
        // The hook is copied here and called after the unlock, so it can call Events or SetOnEvent
        // without deadlock. A waiting test may therefore see the event before its hook has
        // finished.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(event);
        m_changed.notify_all();
        onEvent = m_onEvent;
    }
    if (onEvent)
        onEvent(event);
}

void RNECMTestUser::SetOnEvent(std::function<void(const RNECMTestEvent&)> onEvent)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_onEvent = std::move(onEvent);
}

void RNECMTestUser::OnProbe(CRNECMNIFInfo* pNIFInfo, bool bUnicast, bool bUpdateNIFInfo)
{
    // A probe report carries no result code, so 0 is recorded.
    add("OnProbe", pNIFInfo, 0, bUnicast, bUpdateNIFInfo);
}

void RNECMTestUser::OnCheckUnicast(CRNECMNIFInfo* pNIFInfo, RNECM_RESULT eResult, bool bUnicast)
{
    add("OnCheckUnicast", pNIFInfo, eResult, bUnicast, false);
}

void RNECMTestUser::OnGetListInfo(CRNECMNIFInfo* pNIFInfo, RNECM_RESULT eResult)
{
    add("OnGetListInfo", pNIFInfo, eResult, false, false);
}

void RNECMTestUser::OnGetDetail(CRNECMNIFInfo* pNIFInfo, RNECM_RESULT eResult)
{
    add("OnGetDetail", pNIFInfo, eResult, false, false);
}

void RNECMTestUser::OnCheckPassword(CRNECMNIFInfo* pNIFInfo, RNECM_RESULT eResult)
{
    add("OnCheckPassword", pNIFInfo, eResult, false, false);
}

void RNECMTestUser::OnSetDetail(CRNECMNIFInfo* pNIFInfo, RNECM_RESULT eResult)
{
    add("OnSetDetail", pNIFInfo, eResult, false, false);
}

void RNECMTestUser::OnFactReset(CRNECMNIFInfo* pNIFInfo, RNECM_RESULT eResult)
{
    add("OnFactReset", pNIFInfo, eResult, false, false);
}

void RNECMTestUser::OnRebootPolling(CRNECMNIFInfo* pNIFInfo, RNECM_RESULT eResult)
{
    add("OnRebootPolling", pNIFInfo, eResult, false, false);
}

void RNECMTestUser::OnGetStatus(CRNECMNIFInfo* pNIFInfo, RNECM_RESULT eResult)
{
    add("OnGetStatus", pNIFInfo, eResult, false, false);
}

void RNECMTestUser::OnGetStatusZCL(CRNECMNIFInfo* pNIFInfo, RNECM_RESULT eResult)
{
    add("OnGetStatusZCL", pNIFInfo, eResult, false, false);
}

std::vector<RNECMTestEvent> RNECMTestUser::Events()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events;
}

std::vector<RNECMTestEvent> RNECMTestUser::Events(const std::string& strKind)
{
    std::vector<RNECMTestEvent> events;
    // Works on the copy that Events() returns, so the mutex is not held while filtering.
    for (const RNECMTestEvent& event : Events())
        if (event.strKind == strKind)
            events.push_back(event);
    return events;
}

// Counts every report of the kind since the user was created, as the list is never emptied. To
// wait for a new one, take the count first and add 1.
bool RNECMTestUser::WaitFor(const std::string& strKind, size_t nCount, int nMilliseconds)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(nMilliseconds),
                              [&]
                              {
                                  size_t nFound = 0;
                                  for (const RNECMTestEvent& event : m_events)
                                      if (event.strKind == strKind)
                                          ++nFound;
                                  return nFound >= nCount;
                              });
}

// The manager

CRNECMPropertyMap RNECMTestProperties(const std::map<std::string, std::string>& extra)
{
    CRNECMPropertyMap properties;
    properties[CRNString("Initialize.RootDir")] = CRNString(RN_ECM_TEST_DATA "/define");
    // No binary define file: the XML list of the folder is what loads.
    properties[CRNString("Initialize.BinDefineFile")] = CRNString("absent.dat");
    // Applied last, so an extra entry such as "Initialize.RootDir" replaces the default above.
    for (const std::map<std::string, std::string>::value_type& entry : extra)
        properties[CRNString(entry.first.c_str())] = CRNString(entry.second.c_str());
    return properties;
}

RNECMTestManager::RNECMTestManager(const std::map<std::string, std::string>& extra)
{
    const CRNECMPropertyMap properties = RNECMTestProperties(extra);
    // The result is only stored: a test must check eInitialize itself, as a failure does not throw
    // here.
    eInitialize = ecm.Initialize(&user, nullptr, nullptr, &properties);
}

RNECMTestManager::~RNECMTestManager()
{
    // Runs before the members are destroyed, while the user that received the callbacks still
    // exists. The user is also declared before ecm and so outlives it.
    ecm.Terminate();
}

// Needs a non-null NIF; false means it was still running when the time ran out.
bool RNECMTestManager::WaitIdle(CRNECMNIFInfo* pNIFInfo, int nMilliseconds)
{
    return RNECMWaitUntil([&] { return !pNIFInfo->IsRunning(); }, nMilliseconds);
}

bool RNECMWaitUntil(const std::function<bool()>& condition, int nMilliseconds)
{
    return RNTestWaitUntil(condition, nMilliseconds);
}

// The trace

RNECMTestTraceAll::RNECMTestTraceAll() : m_pPrevious(RNLogGetSink())
{
    {
        // Emptied before the sink is installed, so old texts are gone and no new record is lost.
        // The list is shared, so a second object alive at the same time empties it for both.
        std::lock_guard<std::mutex> lock(traceMutex());
        traceTexts().clear();
    }
    RNLogSetSink(&keepTrace);
    g_bLogEnable = true;
}

RNECMTestTraceAll::~RNECMTestTraceAll()
{
    // Logging ends switched off whatever its state was before; only the sink is restored.
    g_bLogEnable = false;
    RNLogSetSink(m_pPrevious);
}

std::vector<std::string> RNECMTestTraceAll::Texts()
{
    std::lock_guard<std::mutex> lock(traceMutex());
    return traceTexts();
}

bool RNECMTestTraceAll::Contains(const std::string& strPart)
{
    for (const std::string& strText : Texts())
        if (strText.find(strPart) != std::string::npos)
            return true;
    return false;
}
