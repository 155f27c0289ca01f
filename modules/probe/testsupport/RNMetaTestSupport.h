// Test support of the probe, reboot-polling and function-execution modules: a scripted child module, define data and callbacks.
#pragma once

#include "RNCMApi.h"
#include "RNFunctionListener.h"
#include "RNModInstanceIF.h"
#include "RNModule.h"
#include "RNTestFolder.h"
#include "RNTestWait.h"
#include "RNTypes.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class CRNModuleInstance;
class CRNModuleParamCollection;
class CRNTarget;
class CRNTargetList;

namespace rnmetatest
{

// Milliseconds since the clock was made.
class Clock
{
public:
    Clock() : m_start(std::chrono::steady_clock::now()) {}
    long Now() const
    {
        return static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start).count());
    }

private:
    std::chrono::steady_clock::time_point m_start;
};

// One call of a scripted child: its instance's full name, the method, its "timeout"
// parameter (-1 without one) and when it began.
struct ChildCall
{
    std::string strInstance;
    std::string strMethod;
    long nTimeout;
    long nAt;
};

class CScriptedChild;

// What a handler sees of the call it serves.
struct ChildContext
{
    CRNModuleInstance* pInstance;
    CRNModuleParamCollection* pParams;
    ChildCall call;
    // How many calls of this method the instance had before this one.
    int nEarlier;
    CScriptedChild* pChild;

    // Waits the call's "timeout", then raises the socket layer's ERNTimeoutException
    // (ERNStopFunctionException once the instance is stopped).
    [[noreturn]] void Silence();
    // Writes a text property into the call's target (ERNNullObjectException without one).
    void Answer(const char* szPath, const std::string& strValue);
};

typedef std::function<void(ChildContext&)> Handler;

// "RNMDTestChild": a module whose instances log every call and do what the handler for
// their full name says; without one, a send method returns and any other method is
// silence. The handlers run on whatever thread calls; they are set before the calls.
class CScriptedChildModule : public CRNModule
{
public:
    IRNModInstanceIF* onNew() override;
    void onDelete(IRNModInstanceIF* pInstanceIF) override;

    void SetHandler(const std::string& strInstance, Handler handler);
    Handler HandlerFor(const std::string& strInstance);
    void Log(const ChildCall& call);
    std::vector<ChildCall> Calls(const std::string& strInstance = "", const std::string& strMethod = "");
    // Waits until that many calls are logged; false at the time-out.
    bool WaitCalls(size_t nCount, const std::string& strInstance, const std::string& strMethod,
                   long nTimeout = RNTestEventTimeout());

    Clock clock;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::string, Handler> m_handlers;
    std::vector<ChildCall> m_calls;
};

// The instance of the scripted module; Stop wakes a waiting call.
class CScriptedChild : public IRNModInstanceIF
{
public:
    explicit CScriptedChild(CScriptedChildModule* pModule) : m_pModule(pModule) {}
    void DestroyInstance(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams) override {}
    void CallMethod(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams) override;
    void Stop(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams) override;
    // Sleeps up to the time; false when the instance was stopped.
    bool Sleep(long nMilliseconds);

private:
    CScriptedChildModule* m_pModule;
    std::mutex m_mutex;
    std::condition_variable m_stopped;
    bool m_bStopped = false;
    std::map<std::string, int> m_counts;
};

// One delivered callback.
struct Delivered
{
    int nType;
    std::string strInstance;
    CRNTarget* pTarget;
    bool bMarge;
    std::string strException;
    long nAt;
};

// Records the callbacks that the test thread dispatches; targets that came without a
// list are released when the test ends.
class RecordingListener : public IRNFunctionListener
{
public:
    void OnProbe(CRNCMApi* pApi, CRNModuleInstance* pInstance, CRNTarget* pTarget, CRNCallbackInfo* pInfo) override;
    void OnDone(CRNCMApi* pApi, CRNModuleInstance* pInstance, CRNTarget* pTarget, CRNCallbackInfo* pInfo) override;
    void OnStop(CRNCMApi* pApi, CRNModuleInstance* pInstance, CRNTarget* pTarget, CRNCallbackInfo* pInfo) override;
    void OnTimeout(CRNCMApi* pApi, CRNModuleInstance* pInstance, CRNTarget* pTarget, CRNCallbackInfo* pInfo) override;
    void OnException(CRNCMApi* pApi, CRNModuleInstance* pInstance, CRNTarget* pTarget,
                     CRNCallbackInfo* pInfo) override;
    // The records of one kind (RNCM_CALLBACK_*).
    std::vector<Delivered> OfType(int nType) const;
    // Releases the probe targets that came without a list.
    void ReleaseTargets();

    std::vector<Delivered> records;
    Clock* pClock = nullptr;

private:
    void add(int nType, CRNTarget* pTarget, CRNCallbackInfo* pInfo);
};

// The live targets of every api made by MetaApi (its factory counts them).
int LiveTargets();

// An API object with define data of the given module mapping body (Instance elements),
// common constants, scripts, further define documents (file name to XML text) and a
// property root with Device.Name, MACAddress, IPAddress, ModelName and Answer; the built-in
// module libraries, "RNMDTestChild" and the extra libraries given (which the api then
// owns). Terminated at the end.
class MetaApi
{
public:
    explicit MetaApi(const std::string& strMapping, const std::string& strScripts = "",
                     const std::map<std::string, std::string>& commonConsts = {},
                     const std::map<std::string, CRNModule*>& extraModules = {},
                     const std::map<std::string, std::string>& documents = {});
    ~MetaApi();
    CRNModuleController* Controller() { return api.GetModuleController(); }
    CRNTarget* NewTarget();
    CRNTargetList* NewTargetList();
    // Dispatches callbacks until the predicate holds or the time is over; its last answer.
    bool Pump(const std::function<bool()>& until, long nTimeout = RNTestEventTimeout());
    // Dispatches what arrives within the time.
    void Drain(long nMilliseconds);

    CRNCMApi api;
    CScriptedChildModule* pChildren = nullptr;
    RecordingListener listener;

private:
    RNTestFolder m_folder;
    std::vector<CRNTarget*> m_targets;
    std::vector<CRNTargetList*> m_lists;
};

// A module instance of a function, made and run by hand as a client holds it (so that a
// run without a listener keeps running), deleted at the end.
class Running
{
public:
    Running(MetaApi& api, const char* szFunction, IRNFunctionListener* pListener, CRNTargetList* pList = nullptr,
            CRNTarget* pTarget = nullptr, const std::map<std::string, long>& params = {});
    ~Running();
    // Runs the instance with its definition's method; false when it raised (the exception
    // is then in Caught()).
    bool Run();
    void Delete();
    CRNModuleInstance* Instance() { return m_pInstance; }
    CRNModuleInstance* Child(const char* szShortName);
    template <class T> T* As() { return dynamic_cast<T*>(modInstanceIF()); }
    std::string strCaughtClass;
    long nRunMilliseconds = 0;

private:
    IRNModInstanceIF* modInstanceIF();

    MetaApi& m_api;
    CRNModuleInstance* m_pInstance;
};

} // namespace rnmetatest
