// Tests of CRNECM's facade: the property map and defaults, Initialize and Terminate, macros, factories.
// ctest-labels: threaded
#include "RNECM.h"
#include "RNECMNIFInfoFactory.h"
#include "RNECMTestSupport.h"
#include "RNFilePath.h"
#include "RNSleep.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace
{
// The path as the manager writes it: every separator the system's own.
std::string systemPath(std::string strPath)
{
    // Where the system uses '/', each '\\' is turned into '/', and the reverse where it uses '\\'.
    const char cOther = RNGetPathSeparator() == '\\' ? '/' : '\\';
    for (char& c : strPath)
        if (c == cOther)
            c = RNGetPathSeparator();
    return strPath;
}

// Counts the calls and leaves the real work to the base class. The counters are atomic so that
// they can be read while other threads create or destroy NIFs.
class CCountingFactory : public CRNECMNIFInfoFactory
{
public:
    CRNECMNIFInfo* Create(CRNECM* pOwner) override
    {
        ++nCreated;
        return CRNECMNIFInfoFactory::Create(pOwner);
    }
    void Destroy(CRNECM* pOwner, CRNECMNIFInfo* pNIFInfo) override
    {
        ++nDestroyed;
        CRNECMNIFInfoFactory::Destroy(pOwner, pNIFInfo);
    }
    std::atomic<int> nCreated{0};
    std::atomic<int> nDestroyed{0};
};
} // namespace

TEST(RNECMTest, EveryOptionHasItsDefaultWithoutAPropertyMap)
{
    CRNECM ecm;
    RNECMTestUser user;
    // Before Initialize the object's own map lacks the defaults and gives 0, while the static
    // lookup already knows 27000.
    EXPECT_EQ(0, ecm.GetPropertyInt("Option.Timeout.FactResetPacket"));
    EXPECT_EQ(27000, CRNECM::GetDefaultPropertyInt("Option.Timeout.FactResetPacket"));
    // Whatever the program's folder holds, the map is the default one from the first step on.
    ecm.Initialize(&user, nullptr, nullptr, nullptr);
    const struct
    {
        const char* szKey;
        int nValue;
    } kDefaults[] = {
        {"Option.Timeout.UnlockBase", 12000},
        {"Option.Retry.UnlockBase", 5},
        {"Option.Timeout.UnlockPacket", 3000},
        {"Option.Retry.UnlockPacket", 5},
        {"Option.Timeout.CheckUnicastPacket", 3000},
        {"Option.Retry.CheckUnicastPacket", 3},
        {"Option.Timeout.GetListInfoPacket", 3000},
        {"Option.Retry.GetListInfoPacket", 5},
        {"Option.Timeout.GetDetailPacket", 3000},
        {"Option.Retry.GetDetailPacket", 5},
        {"Option.Timeout.GetStatusPacket", 3000},
        {"Option.Retry.GetStatusPacket", 5},
        {"Option.Timeout.SetDetailPacket", 3000},
        {"Option.Retry.SetDetailPacket", 5},
        {"Option.Timeout.LockPacket", 3000},
        {"Option.Retry.LockPacket", 5},
        {"Option.Timeout.FactResetUnlock", 3000},
        {"Option.Retry.FactResetUnlock", 5},
        {"Option.Timeout.FactResetPacket", 27000},
        {"Option.Retry.FactResetPacket", 5},
        {"Option.Timeout.RebootPolling", 3000},
        {"Option.Retry.RebootPolling", 0},
        {"Option.Timeout.RebootPollingMax", 300000},
        {"Option.Retry.RebootPollingMax", 5},
        {"Option.UDP.MulticastTTL", 0},
    };
    // Each key is checked twice, in the object's map and in the static defaults, so the two cannot
    // drift apart.
    for (const auto& entry : kDefaults)
    {
        EXPECT_EQ(entry.nValue, ecm.GetPropertyInt(entry.szKey)) << entry.szKey;
        EXPECT_EQ(entry.nValue, CRNECM::GetDefaultPropertyInt(entry.szKey)) << entry.szKey;
    }
    // The 25 options above and seven other entries. A default added to the map must be counted
    // here.
    EXPECT_EQ(32u, ecm.GetPropertyMap().size());
    // The map keeps the macro as written; it is expanded only when the root path is worked out.
    EXPECT_STREQ("$(APP_DIR)", ecm.FindProperty("Initialize.RootDir").GetBuffer());
    EXPECT_STREQ("", ecm.FindProperty("Initialize.DefaultLangDir").GetBuffer());
    EXPECT_STREQ("Kelvrex0.dat", ecm.FindProperty("Initialize.BinDefineFile").GetBuffer());
    EXPECT_STREQ("rnres201.dat", ecm.FindProperty("Initialize.XMLDefineFileConfFile").GetBuffer());
    EXPECT_STREQ("$(APP_DIR)/DummyProbe",
                 CRNECM::FindDefaultProperty("Initialize.DummyProbe.RootDir").GetBuffer());
    // An unknown key gives an empty text, not null.
    EXPECT_STREQ("", CRNECM::FindDefaultProperty("No.Such.Key").GetBuffer());
}

TEST(RNECMTest, RootFolderMacrosExpandOnlyAtTheStart)
{
    const std::string strProgram = RNGetModuleDirectory().GetBuffer();
    const std::string strTestData = RN_ECM_TEST_DATA "/define";
    // strRoot is the path expected in the trace. In "C:/Folder/$(APP_DIR)" the macro is not at the
    // start, so it stays in the path as plain text. The process id in the last case makes a folder
    // name that should not exist, so the expansion is right but the path is invalid.
    const struct
    {
        std::string strSetting;
        std::string strRoot;
        RNECM_RESULT eResult;
    } kCases[] = {
        {"$(DEFAULT_DIR)/Sub", systemPath(std::string(RNGetResourceDirectory().GetBuffer()) + "/Sub"),
         RNECM_RESULT_INVALID_PATH},
        {"C:/Folder/$(APP_DIR)", systemPath("C:/Folder/$(APP_DIR)"), RNECM_RESULT_INVALID_PATH},
        // At Initialize the root is still empty, so the macro stands for nothing.
        {"$(LIBROOT_DIR)" + strTestData, systemPath(strTestData), RNECM_RESULT_SUCCESS},
        {"$(APP_DIR)/nowhere-" + std::to_string(RNGetCurrentProcessId()),
         systemPath(strProgram + "/nowhere-" + std::to_string(RNGetCurrentProcessId())),
         RNECM_RESULT_INVALID_PATH},
    };
    for (const auto& entry : kCases)
    {
        // Must exist before the manager, whose constructor already runs Initialize and writes the
        // traces checked below.
        RNECMTestTraceAll trace;
        RNECMTestManager manager({{"Initialize.RootDir", entry.strSetting}});
        EXPECT_EQ(entry.eResult, manager.eInitialize) << entry.strSetting;
        // The expanded root is traced on success as well as on failure, so this check holds for
        // each case.
        EXPECT_TRUE(trace.Contains("m_strRootDirectoryPath=" + entry.strRoot)) << entry.strSetting;
        if (entry.eResult != RNECM_RESULT_SUCCESS)
        {
            EXPECT_TRUE(
                trace.Contains("CRNECM::Initialize(): path error!, m_strRootDirectoryPath=" + entry.strRoot));
            // A failed set-up leaves nothing running; Terminate has nothing to do.
            EXPECT_FALSE(manager.ecm.GetCallbackNotification());
            EXPECT_EQ(nullptr, manager.ecm.GetNIFInfoList());
            manager.ecm.Terminate();
        }
    }
}

TEST(RNECMTest, InitializeNeedsACallbackInterfaceAndStartsOver)
{
    CRNECM ecm;
    const CRNECMPropertyMap properties = RNECMTestProperties();
    EXPECT_FALSE(ecm.GetCallbackNotification());
    // The properties are good here, so the error comes from the missing callback interface alone.
    EXPECT_EQ(RNECM_RESULT_PARAMETER_ERROR, ecm.Initialize(nullptr, nullptr, nullptr, &properties));
    EXPECT_FALSE(ecm.GetCallbackNotification());

    RNECMTestUser user;
    ASSERT_EQ(RNECM_RESULT_SUCCESS, ecm.Initialize(&user, nullptr, nullptr, &properties));
    EXPECT_TRUE(ecm.GetCallbackNotification());
    // Moves the option off its default of 3000, so that the next Initialize has something to undo.
    ASSERT_TRUE(ecm.SetPropertyInt("Option.Timeout.LockPacket", 5000));
    // The second set-up tears the first one down and rebuilds the map from the defaults.
    ASSERT_EQ(RNECM_RESULT_SUCCESS, ecm.Initialize(&user, nullptr, nullptr, &properties));
    EXPECT_EQ(3000, ecm.GetPropertyInt("Option.Timeout.LockPacket"));
    // A full probe shows that the second set-up works, beyond merely returning success.
    EXPECT_EQ(RNECM_RESULT_SUCCESS, ecm.Probe());
    ASSERT_TRUE(g_ecmTestDevice.Answer("RNPC_for_UDP", {{"MACAddress", "0026AB000001"}}));
    EXPECT_TRUE(user.WaitFor("OnProbe", 1));
    // The user was declared after the manager and so is destroyed before it. Terminate ends the
    // callbacks while the user still exists.
    ecm.Terminate();
    EXPECT_FALSE(ecm.GetCallbackNotification());
    // Terminating again must be harmless.
    ecm.Terminate();
}

TEST(RNECMTest, PropertySettersRefuseInitializeKeysAndNullTexts)
{
    CRNECM ecm;
    // Keys under Initialize. cannot be set through the setters. The refused call leaves no entry
    // behind, as the empty text on the next line shows.
    EXPECT_FALSE(ecm.SetProperty("Initialize.RootDir", "/tmp"));
    EXPECT_STREQ("", ecm.FindProperty("Initialize.RootDir").GetBuffer());
    EXPECT_FALSE(ecm.SetProperty(nullptr, "1"));
    EXPECT_FALSE(ecm.SetProperty("Option.Timeout.LockPacket", nullptr));
    // The integer setter keeps the same rule as the text setter.
    EXPECT_FALSE(ecm.SetPropertyInt("Initialize.BinDefineFile", 1));

    EXPECT_TRUE(ecm.SetProperty("Option.Timeout.LockPacket", "5000"));
    EXPECT_EQ(5000, ecm.GetPropertyInt("Option.Timeout.LockPacket"));
    // Keys without a default are accepted and stored like the others.
    EXPECT_TRUE(ecm.SetProperty("Own.Key", "own"));
    EXPECT_STREQ("own", ecm.FindProperty("Own.Key").GetBuffer());

    // Values are stored as text and converted when read. A text that is no number reads as 0. The
    // boolean is true for a number other than 0 or for the word true in capitals, so "TRUE" gives
    // 0 as an integer but true as a boolean.
    const struct
    {
        const char* szValue;
        int nInt;
        bool bBool;
    } kValues[] = {{"-1", -1, true}, {"abc", 0, false}, {"TRUE", 0, true}, {"2", 2, true}, {"", 0, false}};
    for (const auto& entry : kValues)
    {
        ASSERT_TRUE(ecm.SetProperty("Value", entry.szValue));
        EXPECT_EQ(entry.nInt, ecm.GetPropertyInt("Value")) << entry.szValue;
        EXPECT_EQ(entry.bBool, ecm.GetPropertyBoolean("Value")) << entry.szValue;
    }
    // The setters for integers and booleans write the text form, which FindProperty then returns.
    EXPECT_TRUE(ecm.SetPropertyInt("Value", -1));
    EXPECT_STREQ("-1", ecm.FindProperty("Value").GetBuffer());
    EXPECT_TRUE(ecm.SetPropertyBoolean("Value", false));
    EXPECT_STREQ("false", ecm.FindProperty("Value").GetBuffer());
}

TEST(RNECMTest, NIFsComeFromTheCallersFactory)
{
    // Factory and user stand outside the inner block because the manager still calls the factory
    // while it is being destroyed.
    CCountingFactory factory;
    RNECMTestUser user;
    {
        CRNECM ecm;
        const CRNECMPropertyMap properties = RNECMTestProperties();
        ASSERT_EQ(RNECM_RESULT_SUCCESS, ecm.Initialize(&user, &factory, nullptr, &properties));
        ASSERT_EQ(RNECM_RESULT_SUCCESS, ecm.Probe());
        ASSERT_TRUE(g_ecmTestDevice.Answer("RNPC_for_UDP", {{"MACAddress", "0026AB000001"}}));
        ASSERT_TRUE(user.WaitFor("OnProbe", 1));
        // The answer's own target and the listed copy.
        EXPECT_EQ(2, factory.nCreated.load());
        // The answer's own target is gone by the time OnProbe arrives, and the listed NIF lives
        // on.
        EXPECT_EQ(1, factory.nDestroyed.load());
    }
    // Destroying the manager gives the listed NIF back to the factory, so two created are matched
    // by two destroyed.
    EXPECT_EQ(2, factory.nDestroyed.load());
}

// The option map is written while command threads read their time-outs: the threaded
// build's race detector sees an unguarded map.
TEST(RNECMTest, OptionsChangeWhileCommandsReadThem)
{
    RNECMTestManager manager;
    CRNECMNIFInfo* pNIFInfo = manager.ProbeOne("0026AB000001");
    ASSERT_NE(nullptr, pNIFInfo);
    std::atomic<bool> bDone(false);
    std::thread writer(
        [&]
        {
            // The first 50 rounds insert new keys and later ones overwrite them, so the readers
            // meet both a growing map and changing values. Names such as Option.Timeout.Key7 are
            // not among the defaults, so the commands' own time-outs stay as they were.
            for (int i = 0; !bDone.load(); ++i)
                manager.ecm.SetPropertyInt(
                    (std::string("Option.Timeout.Key") + std::to_string(i % 50)).c_str(), i);
        });
    for (int i = 0; i < 20; ++i)
    {
        ASSERT_EQ(RNECM_RESULT_SUCCESS, pNIFInfo->GetDetail());
        // Each command must finish before the next GetDetail is started on the same NIF.
        ASSERT_TRUE(manager.WaitIdle(pNIFInfo));
    }
    bDone.store(true);
    // The thread uses bDone and the manager by reference, so it must end before they go out of
    // scope.
    writer.join();
    // One event for each of the 20 commands shows that none was lost while the map changed.
    EXPECT_TRUE(manager.user.WaitFor("OnGetDetail", 20));
}
