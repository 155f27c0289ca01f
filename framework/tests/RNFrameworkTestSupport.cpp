// Test support of the framework tests: the tests' registration of module libraries and the fake modules.
#include "RNFrameworkTestSupport.h"

#include "RNMemoryStream.h"
#include "RNModInstanceInfo.h"
#include "RNModuleInstance.h"
#include "RNScriptCompiler.h"
#include "RNScriptParams.h"

#include <algorithm>
#include <new>

// Replaces the framework's module libraries with fakes so that tests can drive the API without
// real modules. RNTestApi puts a callback into the global below, Initialize lets it register the
// two CRNTestModule libraries, and the global is emptied again. From then on the modules and the
// instance interfaces they create write each step to one shared RNTestLog, then throw or run a
// test's hook as their flags say. The remaining helpers build the fixture configuration and
// compile or run scripts, turning exceptions into plain results.
std::function<void(CRNCMApi&)> g_rnTestRegisterLibraries;

void CRNCMApi::InitializeModuleLibraries(CRNCMApi& api)
{
    // Calling an empty std::function throws std::bad_function_call, so a test that sets no
    // callback must skip the call.
    if (g_rnTestRegisterLibraries)
        g_rnTestRegisterLibraries(api);
}

void RNTestLog::Add(const std::string& strLine)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_lines.push_back(strLine);
}

std::vector<std::string> RNTestLog::Lines()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    // The return value is a copy made while the lock is held, so the caller can walk it while
    // other threads go on adding lines.
    return m_lines;
}

void RNTestLog::Clear()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_lines.clear();
}

bool RNTestLog::Contains(const std::string& strLine)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    // The whole line must match: after "call X Run" a search for "call X" finds nothing.
    return std::find(m_lines.begin(), m_lines.end(), strLine) != m_lines.end();
}

std::atomic<int> CRNTestInstanceIF::s_nLiving{0};
std::vector<std::string> CRNTestModule::s_deleted;
std::mutex CRNTestModule::s_mutex;

namespace
{
std::string nameOf(CRNModuleInstance* pInstance)
{
    // Without an info object the name is not asked for; "?" keeps the log line in its usual shape.
    return pInstance->GetInfo() != nullptr ? pInstance->GetName()->GetBuffer() : "?";
}
} // namespace

CRNTestInstanceIF::CRNTestInstanceIF(CRNTestModule* pModule) : m_pModule(pModule)
{
    ++s_nLiving;
}

CRNTestInstanceIF::~CRNTestInstanceIF()
{
    --s_nLiving;
}

void CRNTestInstanceIF::CreateInstance(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)
{
    m_pModule->m_pLog->Add("create " + nameOf(pInstance));
    // The line is logged before the throw, so a failed creation still shows "create <name>" in the
    // log, while the base class's CreateInstance is not reached.
    if (m_pModule->m_bFailCreate)
        throw new ERNInvalidParamException("RNTest", "RNFrameworkTestSupport", __LINE__);
    IRNModInstanceIF::CreateInstance(pInstance, pParams);
}

void CRNTestInstanceIF::DestroyInstance(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)
{
    m_pModule->m_pLog->Add("destroy " + nameOf(pInstance));
}

void CRNTestInstanceIF::CallMethod(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)
{
    m_pModule->m_pLog->Add("call " + nameOf(pInstance) + " " + pParams->GetMethodName()->GetBuffer());
    // Add has released the log's mutex by now, so a hook may write to the same log without locking
    // itself out.
    if (m_pModule->m_onCall)
        m_pModule->m_onCall(pInstance, pParams);
}

void CRNTestInstanceIF::Stop(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)
{
    m_pModule->m_pLog->Add("stop " + nameOf(pInstance));
    if (m_pModule->m_onStop)
        m_pModule->m_onStop(pInstance, pParams);
}

CRNTestModule::CRNTestModule(RNTestLog* pLog) : m_pLog(pLog) {}

CRNTestModule::~CRNTestModule()
{
    // The list is static and outlives the modules. Code that reads it while modules may still be
    // ending needs this mutex too.
    std::lock_guard<std::mutex> guard(s_mutex);
    s_deleted.push_back(GetModuleName().GetBuffer());
}

int CRNTestModule::GetPacketCount(RN_CONST_STR szPacketListName)
{
    std::map<std::string, int>::const_iterator found = m_packetCounts.find(szPacketListName != nullptr ? szPacketListName : "");
    // Uses find rather than operator[], so asking for an unknown list gives 0 without adding an
    // entry.
    return found == m_packetCounts.end() ? 0 : found->second;
}

void CRNTestModule::onInitialize(CRNModuleParamCollection* pParams)
{
    m_pLog->Add("init " + std::string(GetModuleName().GetBuffer()));
    if (m_bFailInitialize)
        throw new ERNInvalidParamException("RNTest", "RNFrameworkTestSupport", __LINE__);
}

void CRNTestModule::onTerminate(CRNModuleParamCollection* pParams)
{
    m_pLog->Add("term " + std::string(GetModuleName().GetBuffer()));
}

IRNModInstanceIF* CRNTestModule::onNew()
{
    // A failed allocation also gives null, so the caller meets it in the same way as
    // m_bNoInstance.
    return m_bNoInstance ? nullptr : new (std::nothrow) CRNTestInstanceIF(this);
}

void CRNTestModule::onDelete(IRNModInstanceIF* pInstanceIF)
{
    delete pInstanceIF;
}

std::string RNTestDataPath(const std::string& strName)
{
    return std::string(RN_FRAMEWORK_TEST_DATA) + "/" + strName;
}

CRNCMApiConfig RNTestFixtureConfig(const char* szList)
{
    CRNCMApiConfig config;
    CRNLocalizeUtility utility;
    const std::string strRoot = RNTestDataPath("");
    // The path of an empty name ends in "/", so "data/" is cut to "data" to give a root without a
    // trailing separator.
    utility.SetRootDir(strRoot.substr(0, strRoot.size() - 1).c_str());
    config.SetLocalizeUtility(utility);
    config.SetXmlDefineConfFile(szList);
    return config;
}

// Both modules write to the same log, which therefore has to outlive them: even onTerminate adds a
// line.
void RNTestRegisterPair(CRNCMApi& api, RNTestLog* pLog, CRNTestModule** ppA, CRNTestModule** ppB)
{
    CRNTestModule* pA = new CRNTestModule(pLog);
    CRNTestModule* pB = new CRNTestModule(pLog);
    api.AddModuleStaticLibrary("RNMDTestA", pA);
    api.AddModuleStaticLibrary("RNMDTestB", pB);
    if (ppA != nullptr)
        *ppA = pA;
    if (ppB != nullptr)
        *ppB = pB;
}

RNTestApi::RNTestApi(const char* szList)
{
    g_rnTestRegisterLibraries = [this](CRNCMApi& target) { RNTestRegisterPair(target, &log, &pA, &pB); };
    CRNCMApiConfig config = RNTestFixtureConfig(szList);
    try
    {
        api.Initialize(&config, nullptr);
    }
    catch (...)
    {
        // A constructor that throws gets no destructor call, so the callback is cleared here as
        // well. Left in place, it would hold a dangling this for the next Initialize.
        g_rnTestRegisterLibraries = nullptr;
        throw;
    }
    g_rnTestRegisterLibraries = nullptr;
}

RNTestApi::~RNTestApi()
{
    // Members are destroyed in reverse order, api first and log last, so the "term" lines written
    // here still have a log.
    api.Terminate();
}

bool RNTestCompileScripts(CRNScriptCollection& scripts, const std::string& strSource, std::string* pstrError)
{
    CRNMemoryStream stream;
    stream.Open(RN_OPEN_MODE_WRITE);
    stream.Write(reinterpret_cast<const RN_BYTE*>(strSource.data()), static_cast<RN_SIZE_T>(strSource.size()));
    stream.Close();
    const RNCaught caught = RNCatchOf([&] {
        CRNScriptCompiler compiler;
        compiler.Compile("test.txt", &stream, &scripts);
    });
    // The text handed back is the class name of the exception, and it is written after a success
    // too.
    if (pstrError != nullptr)
        *pstrError = caught.strClass;
    return !caught.bThrown;
}

bool RNTestRunScript(CRNScriptCollection& scripts, const char* szName, IRNScriptExtendIF* pExtend)
{
    CRNScriptParams arguments;
    // Only an exception makes the result false; anything that Run returns is ignored.
    return !RNCatchOf([&] { scripts.Find(szName)->Run(&arguments, &scripts, pExtend, nullptr); }).bThrown;
}

CRNVariant RNTestText(const char* szText)
{
    CRNVariant value;
    value.SetText(szText, RN_ENCODING_UTF8);
    return value;
}

CRNVariant RNTestInt(int32_t nValue)
{
    CRNVariant value;
    value.SetInt(nValue);
    return value;
}
