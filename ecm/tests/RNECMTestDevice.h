// RNECMTestDevice, the scripted device behind the module libraries that the manager's unit tests register.
#pragma once

#include "RNException.h"
#include "RNTestWait.h"
#include "RNTypes.h"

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

// One call of a scripted module function, as the module saw it.
struct RNECMTestCall
{
    std::string strModule;
    std::string strFunction;
    std::string strPacketList;
    // The module's "timeout" and "retry" as its parameter lookup finds them; -1 when missing.
    int nTimeout = -1;
    int nRetry = -1;
    // The target's "RNPC.LockMode" and "RNPC.LockTimeout"; -1 when missing.
    int nLockMode = -1;
    int nLockTimeout = -1;
    std::string strPassword;
    std::string strNewPassword;
    RN_ULONG nThreadId = 0;
    CRNTarget* pTarget = nullptr;
};

// A call as tests compare it: the packet list and the lock mode and time-out it carried.
struct RNECMTestStep
{
    std::string strList;
    int nLockMode;
    int nLockTimeout;
    bool operator==(const RNECMTestStep& other) const
    {
        return strList == other.strList && nLockMode == other.nLockMode && nLockTimeout == other.nLockTimeout;
    }
};
std::ostream& operator<<(std::ostream& out, const RNECMTestStep& step);

// What a handler is given: the call, the framework's objects, and a wait that a stop ends.
class RNECMTestCallContext
{
public:
    RNECMTestCallContext(const RNECMTestCall& call, CRNModuleInstance* pInstance,
                         CRNModuleParamCollection* pParams, std::function<bool(int)> waitStopped);
    // Waits for the instance's stop (then throws ERNStopFunctionException as a module
    // does) or for nMilliseconds (-1: no limit).
    void WaitForStop(int nMilliseconds = -1);
    // Writes a text property of the call's target, under its lock.
    void SetProperty(const char* szPath, const char* szText);

    const RNECMTestCall& call;
    CRNModuleInstance* pInstance;
    CRNModuleParamCollection* pParams;

private:
    std::function<bool(int)> m_waitStopped;
};

typedef std::function<void(RNECMTestCallContext&)> RNECMTestHandler;

// The scripted device behind the tests' module libraries "RNMDRNPC", "RNMDRebootPolling"
// and "RNMDProbe": every call is recorded; a packet list without a handler succeeds.
class RNECMTestDevice
{
public:
    // The handler of a packet list (suffix included, "GetListInfo_Unicast"); replaces one set before.
    void On(const std::string& strPacketList, RNECMTestHandler handler);
    // The packets of a list as the module library counts them: 1 unless set (0: the list is missing).
    void SetPacketCount(const std::string& strPacketList, int nCount);
    int PacketCount(const std::string& strPacketList);
    void Reset();
    std::vector<RNECMTestCall> Calls();
    // The packet lists called, in order, alone or with their lock properties.
    std::vector<std::string> Lists();
    std::vector<RNECMTestStep> Steps();
    // Waits until at least nCount calls were made.
    bool WaitForCalls(size_t nCount, int nMilliseconds = RNTestEventTimeout());

    // Answers a probe as the probe module's receive thread does: a target with the texts
    // (path to value), merged or added in the probe's list, and a probe record naming the
    // child instance "Probe.<strChild>". False when no probe runs or the child is switched off.
    bool Answer(const std::string& strChild, const std::map<std::string, std::string>& properties);
    bool IsProbing();

    // Raise what the modules raise.
    [[noreturn]] static void Timeout();
    [[noreturn]] static void Communication();
    [[noreturn]] static void ErrorResult(RN_LONG nCode, const char* szProtocol = "RNPC(00-0100 I)");

    // Called by the scripted libraries.
    void Call(const std::string& strModule, CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams,
              std::function<bool(int)> waitStopped);
    void ProbeStarted(CRNModuleInstance* pInstance);
    void ProbeEnded(CRNModuleInstance* pInstance);

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::string, RNECMTestHandler> m_handlers;
    std::map<std::string, int> m_packetCounts;
    std::vector<RNECMTestCall> m_calls;
    CRNModuleInstance* m_pProbe = nullptr;
    std::mutex m_answerMutex;
};

extern RNECMTestDevice g_ecmTestDevice;
