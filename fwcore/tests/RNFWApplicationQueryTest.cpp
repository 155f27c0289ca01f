// Tests of CRNFWApplication's network queries over the device manager with scripted modules: rows, codes, rounds and the hand-over.
// ctest-labels: threaded
// ctest-timeout: 180
#include "RNFWApplication.h"

#include "RNECMTestDevice.h"
#include "RNECMTestSupport.h"
#include "RNFWTestSupport.h"
#include "RNSleep.h"
#include "RNStopWatch.h"
#include "RNTestFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace
{

// Answers every probe with the device it is given (none: silence), again and again while the
// probe runs, as a device answers each of a probe's requests. A round is counted by the unicast
// check that its first answer starts.
class ProbeResponder
{
public:
    // The thread starts inside the initializer and run() reads m_bStop, m_mutex and m_device at
    // once, so m_thread must stay the last member declared: members are built in declaration
    // order.
    ProbeResponder() : m_thread([this] { run(); }) {}
    ~ProbeResponder()
    {
        m_bStop = true;
        m_thread.join();
    }
    void SetDevice(const std::map<std::string, std::string>& device)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_device = device;
    }
    // Counts over what the test device has recorded so far, so the figure is a running total: a
    // test adds up its own calls or compares with a value taken earlier.
    int Rounds() const
    {
        int nRounds = 0;
        for (const std::string& strList : g_ecmTestDevice.Lists())
            nRounds += strList == "CheckUnicast_Unicast" ? 1 : 0;
        return nRounds;
    }

private:
    void run()
    {
        while (!m_bStop)
        {
            // The copy is taken under the lock and answered outside it, so SetDevice never waits
            // for what an answer sets off, and a changed device is seen from the next pass on.
            std::map<std::string, std::string> device;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                device = m_device;
            }
            if (!device.empty())
                g_ecmTestDevice.Answer("RNPC_for_UDP", device);
            RNSleep(20);
        }
    }

    std::atomic<bool> m_bStop{false};
    std::mutex m_mutex;
    std::map<std::string, std::string> m_device;
    std::thread m_thread;
};

// An application that takes its device rows slowly, as a busy caller's thread could make it.
class SlowApplication : public CRNFWApplication
{
public:
    using CRNFWApplication::CRNFWApplication;
    int OnManagerEvent(int nEvent, void* pData) override
    {
        if (nEvent == RN_FW_EVENT_DEVICE_ROW)
            RNSleep(1500);
        return CRNFWApplication::OnManagerEvent(nEvent, pData);
    }
};

// The expected values below come from this device: the model PX-1 has 4 characters and needs a
// buffer of 5, and its Firmware 0104 is one step below the package version 0105. It can be named
// by address as kind 1 or by MAC address as kind 2.
const std::map<std::string, std::string> s_device = {
    {"MACAddress", "0026AB010203"},       {"IPAddress", "192.0.2.10"},         {"RNPC.04_0000.ModelName", "PX-1"},
    {"MIB.krPrtVersion.1.Desc", "Firmware"}, {"MIB.krPrtVersion.1.Number", "0104"}};

class RNFWApplicationQueryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_ecmTestDevice.Reset();
        m_options.strProgramFolder.AssignText(rnfwtest::MakeProgramFolder(m_folder.Path()).c_str());
        m_options.mapECMProperties = RNECMTestProperties();
        m_pApplication.reset(new CRNFWApplication(&m_options));
        ASSERT_TRUE(m_pApplication->Init());
        ASSERT_EQ(m_pApplication->SetParam(2, 3), 0);
    }
    void TearDown() override
    {
        if (m_pApplication)
        {
            EXPECT_EQ(m_pApplication->GetInstallerHoldCount(), 0u);
            // The command thread is ended and waited for before the object goes, and the shared
            // test device is reset after that, when no application uses it any more.
            m_pApplication->PostCommand(RN_FW_COMMAND_EXIT, 0);
            m_pApplication->WaitExit();
            m_pApplication.reset();
        }
        g_ecmTestDevice.Reset();
    }
    std::basic_string<RN_WCHAR> package(const std::string& strHeader)
    {
        return rnfwtest::WidePath(
            rnfwtest::WriteFile(m_folder.Path("p.rcx"), rnfwtest::RcxBytes(strHeader)));
    }
    int modelName(int nKind, const char* szTarget, const char* szRange, std::string& strModel)
    {
        char szBuffer[64] = "";
        int nLength = -1;
        int nResult = m_pApplication->GetModelName(nKind, szTarget, szRange, szBuffer, sizeof(szBuffer), &nLength);
        strModel = szBuffer;
        return nResult;
    }

    RNTestFolder m_folder;
    RN_FW_APPLICATION_OPTIONS m_options;
    std::unique_ptr<CRNFWApplication> m_pApplication;
    ProbeResponder m_responder;
};

TEST_F(RNFWApplicationQueryTest, ModelNameRoundsAndBufferProtocol)
{
    m_responder.SetDevice(s_device);
    int nLength = -1;
    // A null buffer of size 0 asks for the length alone: -4 reports that the text did not fit and
    // nLength gives 4, the terminator not counted. Size 4 fails the same way and leaves the buffer
    // as it was; size 5 holds PX-1 and its terminator.
    EXPECT_EQ(m_pApplication->GetModelName(1, "192.0.2.10", nullptr, nullptr, 0, &nLength), -4);
    EXPECT_EQ(nLength, 4);
    EXPECT_EQ(m_responder.Rounds(), 1);
    char szModel[8] = "unset";
    EXPECT_EQ(m_pApplication->GetModelName(1, "192.0.2.10", nullptr, szModel, 4, &nLength), -4);
    EXPECT_STREQ(szModel, "unset");
    EXPECT_EQ(m_pApplication->GetModelName(2, "0026ab010203", "192.0.2.77/24", szModel, 5, &nLength), 0);
    EXPECT_STREQ(szModel, "PX-1");
    EXPECT_EQ(m_responder.Rounds(), 3); // one device search per call
    EXPECT_STREQ(m_pApplication->GetSubnetAddress().GetBuffer(), "192.0.2.0");
    EXPECT_FALSE(g_ecmTestDevice.IsProbing());

    // Refused forms cost no round.
    EXPECT_EQ(m_pApplication->GetModelName(1, "127.0.0.1", nullptr, szModel, 8, &nLength), -5);
    // A /32 mask leaves no range, a null length pointer gives nowhere to report to, and a real
    // buffer of size 0 is not the length query, which needs a null buffer.
    EXPECT_EQ(m_pApplication->GetModelName(1, "192.0.2.10", "192.0.2.1/32", szModel, 8, &nLength), -5);
    EXPECT_EQ(m_pApplication->GetModelName(1, "192.0.2.10", nullptr, nullptr, 0, nullptr), -5);
    EXPECT_EQ(m_pApplication->GetModelName(1, "192.0.2.10", nullptr, szModel, 0, &nLength), -5);
    EXPECT_EQ(m_responder.Rounds(), 3);
}

TEST_F(RNFWApplicationQueryTest, SilenceAndRefusedRows)
{
    std::string strModel;
    CRNStopWatch watch(0);
    watch.Start();
    // The responder has no device yet, so it stays silent, and the query uses up the 3 seconds
    // that SetUp gave it with parameter 2 before it returns -6.
    EXPECT_EQ(modelName(1, "192.0.2.10", nullptr, strModel), -6);
    watch.Lap();
    EXPECT_GE(watch.GetElapsed(), 3000);
    EXPECT_FALSE(g_ecmTestDevice.IsProbing());

    // The device answers, but the package names another model: found and not usable.
    m_responder.SetDevice(s_device);
    // A value that no verdict here uses, to show that a failed comparison leaves the result
    // untouched.
    int nResult = 7;
    std::basic_string<RN_WCHAR> strPath = package("[A]\r\n1=\"1\"\r\n2=\"8\"\r\n3=\"PX-2\"\r\n[Z_1]\r\n1=\"Firmware\"\r\n"
                                                  "3=\"0105\"\r\n5=\"4\"");
    watch.Start();
    EXPECT_EQ(m_pApplication->CompareVersion(1, "192.0.2.10", nullptr, strPath.c_str(), &nResult, nullptr, 0, nullptr),
              -7);
    watch.Lap();
    // Below the 3 second limit: a row that does not fit ends the search early instead of being
    // waited out like silence.
    EXPECT_LT(watch.GetElapsed(), 2900);
    EXPECT_EQ(nResult, 7);
    // An unreadable header is refused before any search.
    int nRounds = m_responder.Rounds();
    std::basic_string<RN_WCHAR> strMissing = rnfwtest::WidePath(m_folder.Path("none.rcx"));
    EXPECT_EQ(m_pApplication->CompareVersion(1, "192.0.2.10", nullptr, strMissing.c_str(), &nResult, nullptr, 0, nullptr),
              -7);
    // Both failures return -7, so the unchanged count is what tells a refused package from a
    // refused device.
    EXPECT_EQ(m_responder.Rounds(), nRounds);
}

TEST_F(RNFWApplicationQueryTest, VersionComparison)
{
    m_responder.SetDevice(s_device);
    std::basic_string<RN_WCHAR> strPath = package("[A]\r\n1=\"1\"\r\n2=\"8\"\r\n3=\"PX-1\"\r\n[Z_1]\r\n1=\"Firmware\"\r\n"
                                                  "3=\"0105\"\r\n5=\"4\"");
    int nResult = 7, nLength = -1;
    // Unlike in GetModelName, a null buffer is no failure here: the call returns 0 with its
    // verdict and still reports the length 4 of the device's version. The verdict 1 stands for a
    // package, 0105, that is newer than the device's 0104.
    EXPECT_EQ(m_pApplication->CompareVersion(1, "192.0.2.10", nullptr, strPath.c_str(), &nResult, nullptr, 0, &nLength),
              0);
    EXPECT_EQ(nResult, 1);
    EXPECT_EQ(nLength, 4);
    char szVersion[5] = "";
    EXPECT_EQ(m_pApplication->CompareVersion(1, "192.0.2.10", nullptr, strPath.c_str(), &nResult, szVersion, 5, nullptr),
              0);
    EXPECT_STREQ(szVersion, "0104");
    EXPECT_EQ(m_pApplication->CompareVersion(1, "192.0.2.10", nullptr, strPath.c_str(), &nResult, szVersion, 4, nullptr),
              -4);

    // A newer package for a device whose raw port is switched off gives no usable verdict.
    std::map<std::string, std::string> device = s_device;
    device["MIB.printServerProtocolCapability"] = "32768";
    device["MIB.krvP9100SettingEnable"] = "0";
    m_responder.SetDevice(device);
    strPath = package("[A]\r\n1=\"1\"\r\n2=\"10\"\r\n[Z_1]\r\n1=\"Firmware\"\r\n3=\"0105\"\r\n5=\"4\"");
    EXPECT_EQ(m_pApplication->CompareVersion(1, "192.0.2.10", nullptr, strPath.c_str(), &nResult, nullptr, 0, nullptr),
              0);
    // The call itself succeeds with 0 and the trouble shows in the verdict alone, so a caller has
    // to look at both. This -4 is a verdict, not the return code for a short buffer.
    EXPECT_EQ(nResult, -4);
}

TEST_F(RNFWApplicationQueryTest, PasswordChecks)
{
    m_responder.SetDevice(s_device);
    const struct
    {
        std::function<void(RNECMTestCallContext&)> unlock;
        int nResult;
    } cases[] = {
        {nullptr, 0},
        {[](RNECMTestCallContext&) { RNECMTestDevice::ErrorResult(0x1000); }, -12},
        {[](RNECMTestCallContext&) { RNECMTestDevice::ErrorResult(0x3000); }, -14},
        {[](RNECMTestCallContext&) { RNECMTestDevice::Timeout(); }, -9},
    };
    for (const auto& c : cases)
    {
        g_ecmTestDevice.On("Unlock_Unicast", c.unlock);
        EXPECT_EQ(m_pApplication->CheckPassword(1, "192.0.2.10", nullptr, "pass word"), c.nResult);
    }
    int nRounds = m_responder.Rounds();
    EXPECT_EQ(nRounds, 4);
    // 21 characters, a tab and a null password are refused before a device is looked for, while
    // the space in the earlier password is allowed.
    EXPECT_EQ(m_pApplication->CheckPassword(1, "192.0.2.10", nullptr, "123456789012345678901"), -5);
    EXPECT_EQ(m_pApplication->CheckPassword(1, "192.0.2.10", nullptr, "tab\there"), -5);
    EXPECT_EQ(m_pApplication->CheckPassword(3, "USB001", nullptr, ""), -5);
    EXPECT_EQ(m_pApplication->CheckPassword(1, "192.0.2.10", nullptr, nullptr), -5);
    EXPECT_EQ(m_responder.Rounds(), nRounds);

    // An armed password cache answers its device without traffic.
    m_pApplication->ArmUnlockKeepAlive(CRNString("192.0.2.10"), CRNString("0026AB010203"), CRNString("cached"));
    EXPECT_EQ(m_pApplication->CheckPassword(1, "192.0.2.10", nullptr, "cached"), 0);
    // The cache knows the device under its address and its MAC address alike, and a wrong password
    // gets -12, the same code that the device's own 0x1000 refusal leads to.
    EXPECT_EQ(m_pApplication->CheckPassword(2, "0026AB010203", nullptr, "other"), -12);
    EXPECT_EQ(m_responder.Rounds(), nRounds);
}

TEST_F(RNFWApplicationQueryTest, SlowHandOverIsNotTakenForARefusedRow)
{
    // reset() below receives the new object before it destroys the old one, so the fixture's
    // application is ended here first; otherwise it would still be running while its successor is
    // built.
    m_pApplication->PostCommand(RN_FW_COMMAND_EXIT, 0);
    m_pApplication->WaitExit();
    m_pApplication.reset(new SlowApplication(&m_options));
    ASSERT_TRUE(m_pApplication->Init());
    m_responder.SetDevice(s_device);
    // The poll that falls into the hand-over waits for it instead of seeing a completed
    // target entry without its row.
    std::string strModel;
    EXPECT_EQ(modelName(1, "192.0.2.10", nullptr, strModel), 0);
    EXPECT_EQ(strModel, "PX-1");
}

} // namespace
