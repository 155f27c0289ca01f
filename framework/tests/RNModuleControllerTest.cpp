// The module controller: define sources, life cycle, registry, module mapping, constants and function runs.
#include "RNFrameworkTestSupport.h"

#include "RNByteArray.h"
#include "RNCallbackInfo.h"
#include "RNDefineLoader.h"
#include "RNFilePath.h"
#include "RNFileStream.h"
#include "RNFunctionListener.h"
#include "RNMemoryStream.h"
#include "RNModInstanceInfo.h"
#include "RNModuleController.h"
#include "RNModuleInstance.h"
#include "RNProperty.h"
#include "RNProgressListener.h"
#include "RNTarget.h"
#include "RNTestFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace
{
// The bytes of a binary define image holding the mapping of imagelist.xml.
std::vector<RN_BYTE> imageBytes()
{
    // The mapping is loaded from XML, saved through a memory stream and read back, so the tests
    // need no stored binary file and the image always matches what the loader writes now.
    CRNDefineLoader loader;
    loader.LoadFiles(*RNTestFixtureConfig().GetLocalizeUtility(), "imagelist.xml");
    CRNMemoryStream stream;
    loader.Save(&stream);
    CRNByteArray bytes;
    bytes.ReadFrom(&stream);
    // The pointer belongs to a local byte array, so the bytes are copied into the vector before
    // that array ends.
    const RN_BYTE* p = bytes.GetPtr(0, -1);
    return std::vector<RN_BYTE>(p, p + bytes.GetLength());
}

void writeFile(const std::string& strPath, const std::vector<RN_BYTE>& bytes)
{
    // The path is handed over as UTF-8, and binary mode keeps newline translation on Windows from
    // changing bytes of the image.
    std::ofstream out(std::filesystem::u8path(strPath), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The tests use this to tell which source was read: "FromImage" comes from imagelist.xml and
// "Probe" from deflist.xml.
bool hasFunction(CRNModuleController* pController, const char* szName)
{
    return pController->FindModInstanceInfo(szName) != nullptr;
}

// Overrides nothing, so every callback keeps its default behaviour. One object serves as function
// listener or as progress listener, which have different effects on the life of an instance.
class CListener : public IRNFunctionListener, public IRNProgressListener
{
};
} // namespace

// Each case sets up to three sources: image data, a binary file and a list. The first one present
// wins and the later ones are not read in addition, so "FromImage" and "Probe" never appear
// together.
TEST(RNModuleControllerTest, InitializeLoadsExactlyOneDefineSource)
{
    RNTestFolder folder;
    const std::vector<RN_BYTE> image = imageBytes();
    const std::string strImageFile = folder.Path("image.dat");
    writeFile(strImageFile, image);
    struct Case
    {
        const char* szName;
        bool bImage;
        std::string strBinFile;
        const char* szList;
        const char* szExpected; // a function that the source defines, null for none
        bool bThrows;
    };
    // The first row offers all three sources at once. In the folder row the path exists, so there
    // is no fallback to the list: Initialize throws and neither function is defined.
    const Case cases[] = {
        {"image first", true, strImageFile, "deflist.xml", "FromImage", false},
        {"existing file before the list", false, strImageFile, "deflist.xml", "FromImage", false},
        {"missing file falls to the list", false, folder.Path("absent.dat"), "deflist.xml", "Probe", false},
        {"empty file name falls to the list", false, "", "deflist.xml", "Probe", false},
        {"a folder counts as present", false, folder.Path(), "deflist.xml", nullptr, true},
        {"no source is no error", false, "", "", nullptr, false},
    };
    for (const Case& c : cases)
    {
        // The test libraries write to this log until Terminate, so it is declared before the api
        // and outlives it.
        RNTestLog log;
        // The hook is a global that captures this round's log by reference. It is cleared as soon
        // as Initialize is done, so it can't be called with a log that has ended.
        g_rnTestRegisterLibraries = [&](CRNCMApi& api) { RNTestRegisterPair(api, &log); };
        // Each case gets its own copy because the buffer is overwritten with zeros further down;
        // the next cases still need the intact image.
        std::vector<RN_BYTE> copy = image;
        CRNCMApiConfig config = RNTestFixtureConfig(c.szList);
        if (c.bImage)
            config.SetBinDefineData(copy.data(), static_cast<RN_SIZE_T>(copy.size()));
        config.SetBinDefineFile(c.strBinFile.c_str());
        CRNCMApi api;
        // The exception is caught and recorded, so a throwing case still reaches its checks and
        // Terminate.
        const RNCaught caught = RNCatchOf([&] { api.Initialize(&config, nullptr); });
        g_rnTestRegisterLibraries = nullptr;
        // The client may free its image once Initialize has returned.
        copy.assign(copy.size(), 0);
        EXPECT_EQ(c.bThrows, caught.bThrown) << c.szName;
        CRNModuleController* pController = api.GetModuleController();
        // The null test comes first because a std::string must not be built from a null pointer.
        // With null expected, both function checks demand false.
        EXPECT_EQ(c.szExpected != nullptr && std::string(c.szExpected) == "FromImage",
                  hasFunction(pController, "FromImage"))
            << c.szName;
        EXPECT_EQ(c.szExpected != nullptr && std::string(c.szExpected) == "Probe", hasFunction(pController, "Probe"))
            << c.szName;
        // Terminate is called after a failed Initialize too, which must be harmless.
        api.Terminate();
    }
}

TEST(RNModuleControllerTest, RelativeBinaryDefineFileComesFromTheProgramFolder)
{
    const std::vector<RN_BYTE> image = imageBytes();
    // In the second round the file lies in the program's folder, which other runs may share. The
    // seed and a part of a stack address make a name clash unlikely; an address ending in 1234567
    // adds 34567.
    const std::string strName = "rn-framework-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                "-" + std::to_string(reinterpret_cast<uintptr_t>(&image) % 100000) + ".dat";
    RNTestFolder current;
    const std::filesystem::path previous = std::filesystem::current_path();
    // The current folder belongs to the whole process, so it is saved first and set back at the
    // end of the test.
    std::filesystem::current_path(current.FsPath());
    // In the first round a file in the current folder must be ignored, and the list supplies
    // "Probe". In the second round the same relative name is found beside the program and supplies
    // "FromImage".
    for (bool bInProgramFolder : {false, true})
    {
        // The same name in the current folder only, then in the program's folder.
        const std::string strPath = bInProgramFolder
                                        ? RNPathCombine(RNGetModuleDirectory().GetBuffer(), strName.c_str()).GetBuffer()
                                        : current.Path(strName);
        writeFile(strPath, image);
        RNTestLog log;
        g_rnTestRegisterLibraries = [&](CRNCMApi& api) { RNTestRegisterPair(api, &log); };
        CRNCMApiConfig config = RNTestFixtureConfig();
        config.SetBinDefineFile(strName.c_str());
        CRNCMApi api;
        api.Initialize(&config, nullptr);
        g_rnTestRegisterLibraries = nullptr;
        EXPECT_EQ(bInProgramFolder, hasFunction(api.GetModuleController(), "FromImage"));
        EXPECT_EQ(!bInProgramFolder, hasFunction(api.GetModuleController(), "Probe"));
        api.Terminate();
        // Removed in each round, so the second one sees the file in the program's folder only and
        // nothing stays behind there.
        std::filesystem::remove(std::filesystem::u8path(strPath));
    }
    // Without this, later tests would resolve their relative paths against this test's temporary
    // folder.
    std::filesystem::current_path(previous);
}

TEST(RNModuleControllerTest, InitializeOnceTerminateAnyTime)
{
    CRNCMApi api;
    // Terminate before the first Initialize must do nothing and leave the object usable.
    api.Terminate();
    CRNModuleController* pController = api.GetModuleController();
    // The api is set by Initialize; the embedded controller exists before.
    EXPECT_EQ(nullptr, static_cast<CRNApiObject*>(pController)->GetModuleController());
    RNTestLog log;
    g_rnTestRegisterLibraries = [&](CRNCMApi& target) { RNTestRegisterPair(target, &log); };
    CRNCMApiConfig config = RNTestFixtureConfig();
    api.Initialize(&config, nullptr);
    EXPECT_EQ(pController, static_cast<CRNApiObject*>(pController)->GetModuleController());
    // The second Initialize names another list on purpose. It is ignored as a whole: no
    // "FromImage" appears, and the log shows no second init.
    CRNCMApiConfig other = RNTestFixtureConfig("imagelist.xml");
    api.Initialize(&other, nullptr);
    g_rnTestRegisterLibraries = nullptr;
    EXPECT_TRUE(hasFunction(pController, "Probe"));
    EXPECT_FALSE(hasFunction(pController, "FromImage"));
    // Only the libraries that the mapping names are initialised, and once.
    EXPECT_EQ((std::vector<std::string>{"init RNMDTestA", "init RNMDTestB"}), log.Lines());

    // A constant set at run time, to show that Terminate drops these as well as the defined ones
    // such as "Greeting".
    api.SetConst("Runtime", "1", nullptr, nullptr);
    api.Terminate();
    api.Terminate();
    // The second Terminate adds no lines, so each library ends once.
    EXPECT_EQ((std::vector<std::string>{"init RNMDTestA", "init RNMDTestB", "term RNMDTestA", "term RNMDTestB"}),
              log.Lines());
    EXPECT_FALSE(hasFunction(pController, "Probe"));
    // GetConst of the api gives an empty string for a name it does not find.
    EXPECT_EQ("", std::string(api.GetConst("Greeting", nullptr, nullptr).GetBuffer()));
    EXPECT_EQ("", std::string(api.GetConst("Runtime", nullptr, nullptr).GetBuffer()));

    // A new Initialize without configuration uses the copy of the last one again.
    g_rnTestRegisterLibraries = [&](CRNCMApi& target) { RNTestRegisterPair(target, &log); };
    // Terminate has removed the libraries, so the hook has to register them again for this run.
    api.Initialize(nullptr, nullptr);
    g_rnTestRegisterLibraries = nullptr;
    // "Probe" shows that the stored configuration is still that of the first Initialize; the
    // ignored second call has not replaced it with imagelist.xml.
    EXPECT_TRUE(hasFunction(pController, "Probe"));
    api.Terminate();
}

TEST(RNModuleControllerTest, FailedInitializeUndoesItsRegistrationsAndDefineData)
{
    CRNModuleController* pController = nullptr;
    CRNCMApi api;
    pController = api.GetModuleController();
    RNTestLog log;
    g_rnTestRegisterLibraries = [&](CRNCMApi& target) { RNTestRegisterPair(target, &log); };
    CRNCMApiConfig broken = RNTestFixtureConfig("brokenlist.xml");
    // The list of deleted libraries is static and shared by the tests, so it is emptied right
    // before the step that is measured.
    CRNTestModule::s_deleted.clear();
    EXPECT_TRUE(RNCatchOf([&] { api.Initialize(&broken, nullptr); }).bThrown);
    // The libraries registered so far are terminated and deleted, nothing defined stays.
    EXPECT_EQ((std::vector<std::string>{"RNMDTestA", "RNMDTestB"}), CRNTestModule::s_deleted);
    // There is no "init" line: the load failed before a library was initialised, yet each one is
    // still terminated before it is deleted.
    EXPECT_EQ((std::vector<std::string>{"term RNMDTestA", "term RNMDTestB"}), log.Lines());
    EXPECT_EQ(nullptr, pController->FindModule("RNMDTestA"));
    // The mapping document must go too, or the next Initialize would start on top of half-read
    // definitions.
    EXPECT_EQ(nullptr, pController->GetDocument("ModuleMapping", false));

    CRNCMApiConfig good = RNTestFixtureConfig();
    // The same api object is used again, which shows that a failed Initialize leaves it in the
    // state of one never initialised.
    api.Initialize(&good, nullptr);
    g_rnTestRegisterLibraries = nullptr;
    EXPECT_TRUE(hasFunction(pController, "Probe"));
    // The log is declared after the api and therefore ends first. The libraries that write to it
    // must be gone before the scope closes.
    api.Terminate();

    // Two instances of one name under one parent end the load.
    RNTestLog dupLog;
    // A log of its own keeps these libraries apart from the lines of the two runs above.
    g_rnTestRegisterLibraries = [&](CRNCMApi& target) { RNTestRegisterPair(target, &dupLog); };
    CRNCMApiConfig dup = RNTestFixtureConfig("duplist.xml");
    const RNCaught caught = RNCatchOf([&] { api.Initialize(&dup, nullptr); });
    g_rnTestRegisterLibraries = nullptr;
    EXPECT_EQ("ERNInvalidParamException", caught.strClass);
    EXPECT_EQ("RNStd", caught.strModule);
    // The first of the two equal definitions is undone as well, not just the second refused.
    EXPECT_FALSE(hasFunction(pController, "Twice"));
}

TEST(RNModuleControllerTest, OptionsTreeWorksBeforeInitializeAndSurvivesTerminate)
{
    CRNCMApi api;
    CRNProperty* pOptions = api.GetOptions();
    ASSERT_NE(nullptr, pOptions);
    // With true, FindByPath makes the missing nodes "Timeout" and "Unlock"; the later call with
    // false only looks them up.
    pOptions->FindByPath("Timeout.Unlock", true)->SetInt(7);
    EXPECT_EQ(pOptions, api.GetOptions());
    g_rnTestRegisterLibraries = nullptr;
    api.Initialize(nullptr, nullptr);
    api.Terminate();
    // The 0 is the fallback for a missing value, so reading 7 proves that the stored number
    // survived both calls.
    EXPECT_EQ(7, api.GetOptions()->FindByPath("Timeout.Unlock", false)->AsInt(0));
    // The options tree has no definition: it is not built from "PropertyRoot".
    EXPECT_EQ(1, pOptions->GetChildCount());
}

TEST(RNModuleControllerTest, RegistryReplacesFindsAndTerminatesByName)
{
    // A controller without an api is enough here, since the registry needs no Initialize.
    CRNModuleController controller;
    RNTestLog log;
    // The controller takes ownership on registration, so the test never deletes these objects
    // itself.
    CRNTestModule* pFirst = new CRNTestModule(&log);
    CRNTestModule* pSecond = new CRNTestModule(&log);
    CRNTestModule* pOther = new CRNTestModule(&log);
    CRNTestModule::s_deleted.clear();
    // "Zeta" is registered first on purpose, so that the order by name at the end differs from the
    // order of registration.
    controller.AddModuleStaticLibrary("Zeta", pOther);
    controller.AddModuleStaticLibrary("Beta", pFirst);
    // A null name or a null library is ignored. This matters for pFirst, which would otherwise be
    // held twice and would not end when "Beta" is replaced.
    controller.AddModuleStaticLibrary(nullptr, pFirst);
    controller.AddModuleStaticLibrary("Null", nullptr);
    // A library replaced under its name, which nothing else holds, ends at once.
    controller.AddModuleStaticLibrary("Beta", pSecond);
    EXPECT_EQ((std::vector<std::string>{"Beta"}), CRNTestModule::s_deleted);
    EXPECT_EQ((std::vector<std::string>{"term Beta"}), log.Lines());
    log.Clear();

    // The first find initialises the library and the second returns it as it is, hence a single
    // "init Beta" in the log.
    EXPECT_EQ(pSecond, controller.FindModule("Beta"));
    EXPECT_EQ(pSecond, controller.FindModule("Beta"));
    // Names are compared with case, so "beta" is not found.
    EXPECT_EQ(nullptr, controller.FindModule("beta"));
    EXPECT_EQ(nullptr, controller.FindModule("Null"));
    EXPECT_EQ((std::vector<std::string>{"init Beta"}), log.Lines());
    EXPECT_EQ("Beta", std::string(pSecond->GetModuleName().GetBuffer()));

    // One library under two names ends once; the walk goes by name, not by registration.
    controller.AddModuleStaticLibrary("Alpha", pOther);
    // pOther is now held as "Alpha" and "Zeta". The walk ends it at "Alpha", and reaching "Zeta"
    // must not end it again, so two deletions are expected for three names.
    log.Clear();
    CRNTestModule::s_deleted.clear();
    controller.RemoveAllModuleStaticLibraries();
    EXPECT_EQ((std::vector<std::string>{"term Alpha", "term Beta"}), log.Lines());
    EXPECT_EQ(2u, CRNTestModule::s_deleted.size());
    EXPECT_EQ(nullptr, controller.FindModule("Zeta"));
}

TEST(RNModuleControllerTest, InitializeOfALibraryThatFailsIsTriedAgain)
{
    CRNModuleController controller;
    RNTestLog log;
    CRNTestModule* pModule = new CRNTestModule(&log);
    pModule->m_bFailInitialize = true;
    controller.AddModuleStaticLibrary("Flaky", pModule);
    // The exception of the library's own initialisation passes through FindModule to the caller.
    EXPECT_EQ("ERNInvalidParamException", RNCatchOf([&] { controller.FindModule("Flaky"); }).strClass);
    // The library stays registered but not marked as initialised, and that is why the next
    // FindModule tries again.
    EXPECT_FALSE(pModule->IsInit());
    pModule->m_bFailInitialize = false;
    EXPECT_EQ(pModule, controller.FindModule("Flaky"));
    EXPECT_TRUE(pModule->IsInit());
    controller.RemoveAllModuleStaticLibraries();
    // Two "init" lines for the two attempts, but only one "term".
    EXPECT_EQ((std::vector<std::string>{"init Flaky", "init Flaky", "term Flaky"}), log.Lines());
}

TEST(RNModuleControllerTest, MappingBuildsDefinitionsWithFullNames)
{
    RNTestApi fixture;
    CRNModuleController* pController = fixture.Controller();
    struct Case
    {
        const char* szFullName;
        const char* szShortName;
        const char* szModule;
        const char* szMethod;
        const char* szMethodRecv;
    };
    // "SLP" occurs three times as a short name, so only the full name is unique. Where the method
    // equals the full name, as for Probe.RNPC_for_UDP, none other is in force. "Send" serves both
    // directions, while Probe.Deep.SLP differs only in receiving.
    const Case present[] = {
        {"Probe", "Probe", "RNMDTestA", "ProbeMethod", "ProbeMethod"},
        {"Probe.RNPC_for_UDP", "RNPC_for_UDP", "RNMDTestB", "Probe.RNPC_for_UDP", "Probe.RNPC_for_UDP"},
        {"Probe.SLP", "SLP", "RNMDTestB", "Send", "Send"},
        {"Probe.Deep.SLP", "SLP", "RNMDTestB", "Probe.Deep.SLP", "Receive"},
        {"SLP", "SLP", "RNMDTestB", "SLP", "SLP"},
    };
    for (const Case& c : present)
    {
        CRNModInstanceInfo* pInfo = pController->FindModInstanceInfo(c.szFullName);
        // A fatal check, because the lines below use the pointer.
        ASSERT_NE(nullptr, pInfo) << c.szFullName;
        EXPECT_EQ(c.szShortName, std::string(pInfo->GetShortName()->GetBuffer()));
        EXPECT_EQ(c.szModule, std::string(pInfo->GetModuleName()->GetBuffer()));
        // The definition must hold the very object that the registry returns, not just the same
        // name.
        EXPECT_EQ(pController->FindModule(c.szModule), pInfo->GetModule());
        EXPECT_EQ(c.szMethod, std::string(pInfo->GetMethod()->GetBuffer())) << c.szFullName;
        EXPECT_EQ(c.szMethodRecv, std::string(pInfo->GetMethodRecv()->GetBuffer())) << c.szFullName;
    }
    // Unregistered libraries skip their element with everything in it; instances inside a
    // "Module" element and elements of other names are not read.
    for (const char* szAbsent : {"Probe.Gone", "Probe.Gone.Inner", "Probe.Hidden", "InsideModule", "Probe.Other"})
        EXPECT_EQ(nullptr, pController->FindModInstanceInfo(szAbsent)) << szAbsent;
    CRNModInstanceInfo* pProbe = pController->FindModInstanceInfo("Probe");
    std::vector<std::string> children;
    // The iterator gives direct children only, so Probe.Deep.SLP is missing from the list.
    // "Probe.Deep" in last place shows that the order is not alphabetical.
    for (CRNModInstanceInfoIterator it = pProbe->GetIterator(); !it.IsEnd(); it.Next())
        children.push_back(it.Get()->GetName()->GetBuffer());
    EXPECT_EQ((std::vector<std::string>{"Probe.RNPC_for_UDP", "Probe.SLP", "Probe.Deep"}), children);
}

TEST(RNModuleControllerTest, ConstantsAreFoundByInstanceModuleAndCommonScope)
{
    RNTestApi fixture;
    CRNCMApi& api = fixture.api;
    // The module name comes before the instance name in the arguments: "Retry" belongs to the
    // instance Probe and "RunOnly" to the common scope.
    api.SetConst("RunOnly", "common", nullptr, nullptr);
    api.SetConst("Retry", "9", nullptr, "Probe");
    api.SetConst("Both", "instance", "RNMDTestA", "Probe");
    // An empty string is a value that gets stored, unlike null, which removes the constant.
    api.SetConst("Empty", "", nullptr, nullptr);
    struct Case
    {
        const char* szName;
        const char* szModule;
        const char* szInstance;
        const char* szExpected;
    };
    // The search goes from instance to module to common scope. "RunOnly" with RNMDTestA and Probe
    // misses in the first two and is found in the last. Without an instance name, instance
    // constants stay out of reach, which is why "Retry" for RNMDTestA alone is empty.
    const Case cases[] = {
        {"Greeting", nullptr, nullptr, "hello"},
        {"Alias", nullptr, nullptr, "hello"},          // a reference to a common constant defined before
        {"Unknown", nullptr, nullptr, "%Nowhere%"},    // an unknown reference keeps its text
        {"Short", nullptr, nullptr, "%%"},             // two bytes are never a reference
        {"Twice", nullptr, nullptr, "second"},         // the last definition wins
        {"NoValue", nullptr, nullptr, ""},
        {"Greeting", "RNMDTestA", nullptr, "module"},  // the module scope before the common one
        {"Greeting", nullptr, "Probe", "module"},      // the instance's definition gives its module
        {"Greeting", nullptr, "NotDefined", "hello"},  // an unknown instance goes to the common scope
        {"Timeout", nullptr, "Probe.SLP", ""},         // Probe.SLP runs RNMDTestB, which has no Timeout
        {"Retry", nullptr, "Probe", "9"},              // a run-time constant over the definition's
        {"Retry", "RNMDTestA", nullptr, ""},
        {"Both", "RNMDTestA", nullptr, ""},            // set with both names: only the instance key
        {"Both", nullptr, "Probe", "instance"},
        {"RunOnly", "RNMDTestA", "Probe", "common"},
        {"Empty", nullptr, nullptr, ""},
        {"Lost", "RNMDMissing", nullptr, ""},
        {"greeting", nullptr, nullptr, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.szExpected, std::string(api.GetConst(c.szName, c.szModule, c.szInstance).GetBuffer()))
            << c.szName << " " << (c.szModule ? c.szModule : "-") << " " << (c.szInstance ? c.szInstance : "-");

    // The api's GetConst can't tell an empty constant from a missing one, but the controller's
    // return value can. On a miss the output string is left alone, which the preset text makes
    // visible.
    CRNString strValue("untouched");
    EXPECT_TRUE(fixture.Controller()->GetConst("Empty", &strValue, nullptr, nullptr));
    EXPECT_EQ("", std::string(strValue.GetBuffer()));
    strValue.AssignText("untouched");
    EXPECT_FALSE(fixture.Controller()->GetConst("Nothing", &strValue, nullptr, nullptr));
    EXPECT_EQ("untouched", std::string(strValue.GetBuffer()));
    // Null removes the constant, and removing one that was never set is no error.
    api.SetConst("Empty", nullptr, nullptr, nullptr);
    api.SetConst("NeverSet", nullptr, nullptr, nullptr);
    EXPECT_FALSE(fixture.Controller()->GetConst("Empty", &strValue, nullptr, nullptr));
    // Both an empty and a null name are refused, for setting as well as for reading.
    for (const char* szName : {"", static_cast<const char*>(nullptr)})
    {
        EXPECT_EQ("ERNInvalidParamException", RNCatchOf([&] { api.SetConst(szName, "x", nullptr, nullptr); }).strClass);
        EXPECT_EQ("ERNInvalidParamException", RNCatchOf([&] { api.GetConst(szName, nullptr, nullptr); }).strClass);
    }
}

TEST(RNModuleControllerTest, ExecFunctionRunsTheTreeAndHandsBackOrDeletesIt)
{
    RNTestApi fixture;
    CRNCMApi& api = fixture.api;
    // The test library calls this hook in place of real work; the result set here has to reach the
    // caller's parameters.
    fixture.pA->m_onCall = [](CRNModuleInstance*, CRNModuleParamCollection* pParams) {
        pParams->GetResult()->SetInt(42);
    };
    CRNTarget* pTarget = api.CreateTarget();

    // Without a listener the instance is gone on return and the result is the caller's.
    CRNModuleParamCollection init;
    // Both names are preset to show the difference: a null list argument is replaced by the
    // function name, a null template argument leaves the given value.
    init.GetParam("packetListName", true)->SetText("overwritten", RN_ENCODING_UTF8);
    init.GetParam("templateName", true)->SetText("kept", RN_ENCODING_UTF8);
    fixture.log.Clear();
    EXPECT_EQ(nullptr, pTarget->ExecFunction("Probe", nullptr, nullptr, nullptr, nullptr, &init, nullptr, nullptr));
    EXPECT_EQ(42, init.GetResult()->AsInt(0));
    // Parents are created before their children, but stopped and destroyed after them. Every stop
    // comes before the first destroy, so no part is destroyed while another still runs. Only the
    // root is called; running the children is up to its module.
    EXPECT_EQ((std::vector<std::string>{"create Probe", "create Probe.RNPC_for_UDP", "create Probe.SLP",
                                        "create Probe.Deep", "create Probe.Deep.SLP", "call Probe ProbeMethod",
                                        "stop Probe.RNPC_for_UDP", "stop Probe.SLP", "stop Probe.Deep.SLP",
                                        "stop Probe.Deep", "stop Probe", "destroy Probe.RNPC_for_UDP",
                                        "destroy Probe.SLP", "destroy Probe.Deep.SLP", "destroy Probe.Deep",
                                        "destroy Probe"}),
              fixture.log.Lines());
    // Counts the living interfaces of all test libraries; zero means that the whole tree was given
    // back.
    EXPECT_EQ(0, CRNTestInstanceIF::s_nLiving.load());

    // With a listener the caller holds the running instance, registered with its target.
    std::string strPacketList;
    std::string strTemplate;
    fixture.pA->m_onCall = [&](CRNModuleInstance*, CRNModuleParamCollection* pParams) {
        strPacketList = pParams->GetParam("packetListName", false)->AsString().GetBuffer();
        // The template parameter may be absent, so the pointer is tested before use.
        CRNModuleParam* pTemplate = pParams->GetParam("templateName", false);
        strTemplate = pTemplate != nullptr ? pTemplate->AsString().GetBuffer() : "<none>";
    };
    CListener listener;
    CRNModuleInstance* pInstance =
        pTarget->ExecFunction("Probe", nullptr, &listener, nullptr, nullptr, &init, nullptr, nullptr);
    ASSERT_NE(nullptr, pInstance);
    EXPECT_EQ("Probe", strPacketList);
    EXPECT_EQ("kept", strTemplate);
    // This still held 42 from the first run. With a listener the result comes back empty, since
    // the function may not have finished yet.
    EXPECT_TRUE(init.GetResult()->IsEmpty());
    EXPECT_EQ(pTarget, pInstance->GetTarget());
    // With a listener the caller owns the returned instance and has to release it.
    pInstance->Release();
    EXPECT_EQ(0, CRNTestInstanceIF::s_nLiving.load());

    // Both names are now passed as arguments and reach the module without any initial parameters.
    pInstance = pTarget->ExecFunction("Probe", "List", &listener, nullptr, nullptr, nullptr, nullptr, "Tpl");
    EXPECT_EQ("List", strPacketList);
    EXPECT_EQ("Tpl", strTemplate);
    // Stopping the target detaches the instance; its deletion no longer touches the target.
    pTarget->Stop();
    EXPECT_EQ(nullptr, pInstance->GetTarget());
    EXPECT_TRUE(pInstance->IsStopped());
    pInstance->Release();

    // A progress listener alone does not keep the instance.
    EXPECT_EQ(nullptr, pTarget->ExecFunction("Plain", nullptr, nullptr, &listener, nullptr, nullptr, nullptr, nullptr));
    pTarget->Release(false);
}

TEST(RNModuleControllerTest, UnknownAndSwitchedOffFunctionsRunNothing)
{
    RNTestApi fixture;
    CRNCMApi& api = fixture.api;
    // "Probe.SLP" is defined, but only as a part of Probe, and can't be started by itself. "probe"
    // fails on case alone.
    for (const char* szName : {"Probe.SLP", "probe", "", static_cast<const char*>(nullptr)})
    {
        const RNCaught caught = RNCatchOf([&] {
            fixture.Controller()->ExecFunction(nullptr, szName, "x", nullptr, nullptr, nullptr, nullptr, nullptr,
                                               nullptr);
        });
        EXPECT_EQ("ERNNotExistException", caught.strClass);
        EXPECT_EQ("RNCMApi", caught.strModule);
        EXPECT_EQ("RNModuleController", caught.strFile);
    }
    // A switched-off module is not an error: the call returns null without an exception and
    // creates nothing.
    api.EnableModule("RNMDTestA", false);
    fixture.log.Clear();
    CRNModuleParamCollection init;
    // The 5 is a marker. It must survive, as a function that does not run may not touch the
    // caller's result.
    init.GetResult()->SetInt(5);
    EXPECT_EQ(nullptr, fixture.Controller()->ExecFunction(nullptr, "Plain", "Plain", nullptr, nullptr, nullptr, &init,
                                                          nullptr, nullptr));
    EXPECT_TRUE(fixture.log.Lines().empty());
    EXPECT_EQ(5, init.GetResult()->AsInt(0));
}

TEST(RNModuleControllerTest, SwitchesLeaveOutDefinitionsByModuleShortOrFullName)
{
    RNTestApi fixture;
    CRNCMApi& api = fixture.api;
    CListener listener;
    // Starts Probe, notes the names of all its descendants and deletes it again. Each call
    // therefore shows the switches as they stand at that moment.
    auto childrenOf = [&]() {
        std::vector<std::string> names;
        CRNModuleInstance* pInstance =
            fixture.Controller()->ExecFunction(nullptr, "Probe", "Probe", &listener, nullptr, nullptr, nullptr,
                                               nullptr, nullptr);
        // A std::function, because the lambda has to call itself. It lists a parent before its
        // children, so Probe.Deep comes before Probe.Deep.SLP.
        std::function<void(CRNModuleInstance*)> walk = [&](CRNModuleInstance* p) {
            for (CRNModuleInstanceIterator it = p->GetIterator(); !it.IsEnd(); it.Next())
            {
                names.push_back(it.Get()->GetName()->GetBuffer());
                walk(it.Get());
            }
        };
        walk(pInstance);
        pInstance->Release();
        return names;
    };
    EXPECT_EQ((std::vector<std::string>{"Probe.RNPC_for_UDP", "Probe.SLP", "Probe.Deep", "Probe.Deep.SLP"}),
              childrenOf());
    // The short name hits both Probe.SLP and Probe.Deep.SLP, while their parents stay.
    api.EnableFunction("SLP", false);
    EXPECT_EQ((std::vector<std::string>{"Probe.RNPC_for_UDP", "Probe.Deep"}), childrenOf());
    // Switched off twice and on once leaves it on: the switches hold a state and do not count.
    api.EnableFunction("SLP", false);
    api.EnableFunction("SLP", true);
    // The full name hits one definition only, so Probe.Deep.SLP remains.
    api.EnableFunction("Probe.SLP", false);
    EXPECT_EQ((std::vector<std::string>{"Probe.RNPC_for_UDP", "Probe.Deep", "Probe.Deep.SLP"}), childrenOf());
    api.EnableFunction("Probe.SLP", true);
    // Switching an unknown name is accepted without an error.
    api.EnableFunction("Unknown", true);
    // Three of the four descendants run RNMDTestB, so only Probe.Deep is left.
    api.EnableModule("RNMDTestB", false);
    EXPECT_EQ((std::vector<std::string>{"Probe.Deep"}), childrenOf());

    // Switched-off parts still count towards the packets of a function.
    fixture.pA->m_packetCounts["List"] = 1;
    fixture.pB->m_packetCounts["List"] = 3;
    // The terms follow the tree: Probe 1, Probe.RNPC_for_UDP 3, Probe.SLP 3, Probe.Deep 1 and
    // Probe.Deep.SLP 3, together 11, although RNMDTestB is still switched off.
    EXPECT_EQ(1 + 3 + 3 + 1 + 3, api.GetPacketCount("Probe", "List"));
    EXPECT_EQ(0, api.GetPacketCount("Probe", "Other"));
    EXPECT_EQ(0, api.GetPacketCount("NoFunction", "List"));
}

namespace
{
// A global, because the callback is a plain function that captures nothing; the test sets it to
// zero before use.
int g_nUserCalls = 0;

int countUser(long, void*, CRNCallbackInfo*)
{
    ++g_nUserCalls;
    return 0;
}
} // namespace

TEST(RNModuleControllerTest, DeletionPurgesTheCallbacksOfTheWholeTree)
{
    RNTestApi fixture;
    CRNModuleController* pController = fixture.Controller();
    struct CCounting : public IRNFunctionListener
    {
        void OnDone(CRNCMApi*, CRNModuleInstance*, CRNTarget*, CRNCallbackInfo*) override { ++nDone; }
        int nDone = 0;
    } listener;
    // The children post under their own instance while they run; their Stop posts through
    // parameters that name them, which the blocked-instance check does not see.
    fixture.pB->m_onCall = [&](CRNModuleInstance* pInstance, CRNModuleParamCollection*) {
        pController->PostCallbackUser(pInstance, nullptr, countUser, 0, nullptr, nullptr);
    };
    // The instance argument of the post is null here, so the purge can find these records only
    // through the instance named in their parameters.
    fixture.pB->m_onStop = [&](CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams) {
        pParams->SetInstance(pInstance);
        pParams->SetListener(&listener);
        pController->PostCallbackDone(nullptr, pParams, nullptr);
    };
    // The controller calls only the root, so this hook runs the children. Probe.Deep uses the same
    // library and so comes back here, which is how Probe.Deep.SLP runs too.
    fixture.pA->m_onCall = [&](CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams) {
        for (CRNModuleInstanceIterator it = pInstance->GetIterator(); !it.IsEnd(); it.Next())
            it.Get()->Run();
    };
    g_nUserCalls = 0;
    CRNModuleInstance* pInstance =
        pController->ExecFunction(nullptr, "Probe", "Probe", &listener, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, pInstance);
    // Nothing has been dispatched up to here, so the records posted by the children are still
    // queued when the tree is deleted.
    pInstance->Release();
    // Three children can post one user and one done record each, six in all. Ten calls without
    // waiting are more than enough to bring out any that is left.
    for (int i = 0; i < 10; ++i)
        pController->DispatchCallback(0);
    EXPECT_EQ(0, g_nUserCalls);
    EXPECT_EQ(0, listener.nDone);
}

TEST(RNModuleControllerTest, AnInterfaceOfAnInstanceThatFailsIsGivenBack)
{
    RNTestApi fixture;
    // Only RNMDTestB fails, so the root from RNMDTestA already exists when the first child goes
    // wrong.
    fixture.pB->m_bFailCreate = true;
    fixture.log.Clear();
    const RNCaught caught = RNCatchOf([&] {
        fixture.Controller()->ExecFunction(nullptr, "Probe", "Probe", nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr);
    });
    EXPECT_EQ("ERNInvalidParamException", caught.strClass);
    EXPECT_EQ(0, CRNTestInstanceIF::s_nLiving.load());
    EXPECT_TRUE(fixture.log.Contains("destroy Probe"));
    // The failing child had its interface already, so that one has to be given back as well as the
    // root's.
    EXPECT_TRUE(fixture.log.Contains("destroy Probe.RNPC_for_UDP"));

    // A library that gives no interface: nothing is made.
    fixture.pB->m_bFailCreate = false;
    // Here the library hands out no interface at all, which is reported by a different exception
    // than a failing creation.
    fixture.pA->m_bNoInstance = true;
    EXPECT_EQ("ERNMemoryAllocException", RNCatchOf([&] {
                  fixture.Controller()->CreateModuleInstance(nullptr, "Plain", nullptr);
              }).strClass);
    EXPECT_EQ(0, CRNTestInstanceIF::s_nLiving.load());
}
