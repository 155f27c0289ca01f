// Test support of the framework tests: module-library registration, logging fake modules, fixtures.
#pragma once

#include "RNCMApi.h"
#include "RNCMApiConfig.h"
#include "RNException.h"
#include "RNModInstanceIF.h"
#include "RNModule.h"
#include "RNScriptCollection.h"
#include "RNTestCaught.h"
#include "RNVariant.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// What CRNCMApi::InitializeModuleLibraries registers in the framework tests; empty
// registers nothing. Tests set it before Initialize and reset it afterwards.
extern std::function<void(CRNCMApi&)> g_rnTestRegisterLibraries;

// The calls that fake modules and instances make, in order, from any thread.
class RNTestLog
{
public:
    void Add(const std::string& strLine);
    std::vector<std::string> Lines();
    void Clear();
    bool Contains(const std::string& strLine);

private:
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

class CRNTestModule;
class IRNScriptExtendIF;

// The instance interface of CRNTestModule: logs "create|call|stop|destroy <instance>"
// (call also logs the method) and runs the module's hooks.
class CRNTestInstanceIF : public IRNModInstanceIF
{
public:
    explicit CRNTestInstanceIF(CRNTestModule* pModule);
    ~CRNTestInstanceIF() override;
    void CreateInstance(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams) override;
    void DestroyInstance(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams) override;
    void CallMethod(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams) override;
    void Stop(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams) override;

    static std::atomic<int> s_nLiving;

private:
    CRNTestModule* m_pModule;
};

// A module library whose every step is logged: "init <name>", "term <name>" and the
// interface's lines; hooks let a test act inside CallMethod and Stop.
class CRNTestModule : public CRNModule
{
public:
    explicit CRNTestModule(RNTestLog* pLog);
    ~CRNTestModule() override;

    int GetPacketCount(RN_CONST_STR szPacketListName) override;
    void onInitialize(CRNModuleParamCollection* pParams) override;
    void onTerminate(CRNModuleParamCollection* pParams) override;
    IRNModInstanceIF* onNew() override;
    void onDelete(IRNModInstanceIF* pInstanceIF) override;

    RNTestLog* m_pLog;
    std::map<std::string, int> m_packetCounts;
    bool m_bFailInitialize = false;
    bool m_bNoInstance = false;
    bool m_bFailCreate = false;
    std::function<void(CRNModuleInstance*, CRNModuleParamCollection*)> m_onCall;
    std::function<void(CRNModuleInstance*, CRNModuleParamCollection*)> m_onStop;
    // Deleted libraries, by name, so that tests see a library end.
    static std::vector<std::string> s_deleted;
    static std::mutex s_mutex;
};

// The path of a fixture in tests/data/framework.
std::string RNTestDataPath(const std::string& strName);

// A configuration that loads the XML define-file list of the fixtures.
CRNCMApiConfig RNTestFixtureConfig(const char* szList = "deflist.xml");

// Compiles a script source text into the collection; false (with the message) when it fails.
bool RNTestCompileScripts(CRNScriptCollection& scripts, const std::string& strSource, std::string* pstrError = nullptr);
// Runs a script of the collection with the extension; true when it ended without an exception.
bool RNTestRunScript(CRNScriptCollection& scripts, const char* szName, IRNScriptExtendIF* pExtend);
CRNVariant RNTestText(const char* szText);
CRNVariant RNTestInt(int32_t nValue);

// Registers two logging test libraries, "RNMDTestA" and "RNMDTestB", through the api.
void RNTestRegisterPair(CRNCMApi& api, RNTestLog* pLog, CRNTestModule** ppA = nullptr,
                        CRNTestModule** ppB = nullptr);

// An API object initialised with the fixture define data and the two test libraries;
// terminated at the end.
class RNTestApi
{
public:
    explicit RNTestApi(const char* szList = "deflist.xml");
    ~RNTestApi();
    CRNModuleController* Controller() { return api.GetModuleController(); }

    RNTestLog log;
    CRNTestModule* pA = nullptr;
    CRNTestModule* pB = nullptr;
    CRNCMApi api;
};
