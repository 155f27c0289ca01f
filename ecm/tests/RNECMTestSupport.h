// Test support of the manager's tests: scripted module libraries, a recording user, a test manager.
#pragma once

#include "RNECM.h"
#include "RNECMTestDevice.h"
#include "RNECMCallbackIF.h"
#include "RNECMNIFInfo.h"
#include "RNECMNIFInfoList.h"
#include "RNException.h"
#include "RNLog.h"
#include "RNTestWait.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

class CRNModuleInstance;
class CRNModuleParamCollection;
class CRNTarget;

// One report the user's interface received.
struct RNECMTestEvent
{
    std::string strKind;
    CRNECMNIFInfo* pNIFInfo = nullptr;
    int nResult = 0;
    bool bUnicast = false;
    bool bUpdate = false;
    bool bCompletionSet = false;
    RN_ULONG nThreadId = 0;
    std::chrono::steady_clock::time_point time;
};

// The user's callback interface: records every report and lets a test act inside one.
class RNECMTestUser : public IRNECMCallbackIF
{
public:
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

    std::vector<RNECMTestEvent> Events();
    std::vector<RNECMTestEvent> Events(const std::string& strKind);
    // Waits until nCount reports of the kind arrived.
    bool WaitFor(const std::string& strKind, size_t nCount, int nMilliseconds = RNTestEventTimeout());
    // Called inside every report, after it was recorded (on the callback thread).
    void SetOnEvent(std::function<void(const RNECMTestEvent&)> onEvent);

private:
    std::function<void(const RNECMTestEvent&)> m_onEvent;
    void add(const char* szKind, CRNECMNIFInfo* pNIFInfo, int nResult, bool bUnicast, bool bUpdate);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<RNECMTestEvent> m_events;
};

// A property map that points the manager at the tests' define data.
CRNECMPropertyMap RNECMTestProperties(const std::map<std::string, std::string>& extra = {});

// A manager initialised on the tests' define data with a recording user; the device is
// reset before and after.
class RNECMTestManager
{
public:
    explicit RNECMTestManager(const std::map<std::string, std::string>& extra = {});
    ~RNECMTestManager();

    // Probes and answers once for the MAC by the probe child; the NIF once the user has it.
    CRNECMNIFInfo* ProbeOne(const std::string& strMAC, const std::string& strChild = "RNPC_for_UDP");
    // Waits until the NIF's thread has finished.
    bool WaitIdle(CRNECMNIFInfo* pNIFInfo, int nMilliseconds = RNTestEventTimeout());

    RNECM_RESULT eInitialize;
    RNECMTestUser user;
    CRNECM ecm;
};

// Waits until the condition holds, polling every millisecond.
bool RNECMWaitUntil(const std::function<bool()>& condition, int nMilliseconds = RNTestEventTimeout());

// A trace sink for many threads: keeps every record's texts while it lives.
class RNECMTestTraceAll
{
public:
    RNECMTestTraceAll();
    ~RNECMTestTraceAll();
    // Every text of every record so far (first and second texts).
    std::vector<std::string> Texts();
    bool Contains(const std::string& strPart);

private:
    RN_LOG_SINK m_pPrevious;
};
