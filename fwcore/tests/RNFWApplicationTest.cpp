// Tests of CRNFWApplication: targets and ranges, start checks, command thread, and the installer lock against a second process.
// ctest-labels: threaded
// ctest-timeout: 120
#include "RNFWApplication.h"

#include "RNECM.h"
#include "RNFWDeviceRow.h"
#include "RNFWNamedMutex.h"
#include "RNFWTestSupport.h"
#include "RNFilePath.h"
#include "RNProcessCommunicator.h"
#include "RNSleep.h"
#include "RNStopWatch.h"
#include "RNTestFolder.h"
#include "RNTestWait.h"
#include "RNUSBSimAccess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

class RNFWApplicationTest : public ::testing::Test
{
protected:
    // Options for a core object that starts: the two files beside it and no define data.
    RN_FW_APPLICATION_OPTIONS options(bool bDefineData = true)
    {
        RN_FW_APPLICATION_OPTIONS result = rnfwtest::QuietOptions(m_program.Path(), m_root.Path());
        if (!bDefineData)
            RNDeleteFile(m_program.Path("Kelvrex0.dat").c_str(), nullptr);
        return result;
    }

    RNTestFolder m_program;
    RNTestFolder m_root;
};

TEST_F(RNFWApplicationTest, TargetsAndRanges)
{
    CRNFWApplication application;
    const struct
    {
        int nKind;
        const char* szTarget;
        const char* szRange;
        bool bValid;
    } cases[] = {
        {1, "192.168.1.10", nullptr, true},
        {1, "240.0.0.1", "", true},
        {1, "0.0.0.0", nullptr, false},
        {1, "127.0.0.1", nullptr, false},
        {1, "224.0.0.1", nullptr, false},
        {1, "239.255.255.255", nullptr, false},
        {1, "255.255.255.255", nullptr, false},
        {1, "192.168.1.256", nullptr, false},
        {1, "192.168.01.1", nullptr, false},
        {1, "192.168.1.10 ", nullptr, false},
        {2, "0026AB010203", nullptr, true},
        {2, "0026ab0102cd", nullptr, true},
        {2, "00:26:AB:01:02:03", nullptr, false},
        {2, "0026AB01020", nullptr, false},
        {3, "usb001", nullptr, true},
        {3, "USB1", nullptr, false},
        {3, "USB0001", nullptr, false},
        {4, "192.168.1.10", nullptr, false},
        {1, "192.168.1.10", "192.168.1.77/32", false},
        {1, "192.168.1.10", "192.168.1.77/0", false},
        {1, "192.168.1.10", "192.168.1.77/33", false},
        {1, "192.168.1.10", "192.168.1.77,255.255.255.255", false},
        {1, "192.168.1.10", "0.0.0.7,255.255.255.0", false},
        {1, "192.168.1.10", "192.168.1.77", false},
        {2, "0026AB010203", "192.168.1.77 /24", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(application.SetTarget(c.nKind, c.szTarget, c.szRange), c.bValid)
            << c.nKind << " " << c.szTarget << " " << (c.szRange ? c.szRange : "null");

    ASSERT_TRUE(application.SetTarget(3, "usb007", nullptr));
    EXPECT_EQ(application.GetMode(), 1);
    EXPECT_EQ(application.GetUSBPort(), 7);
    const struct
    {
        const char* szRange;
        const char* szAddress;
        const char* szMask;
    } ranges[] = {
        {"192.168.1.77/24", "192.168.1.0", "255.255.255.0"},
        {"192.168.1.77,255.255.255.0", "192.168.1.0", "255.255.255.0"},
        {"10.20.30.40/12", "10.16.0.0", "255.240.0.0"},
        {"10.20.30.40/31", "10.20.30.40", "255.255.255.254"},
    };
    for (const auto& r : ranges)
    {
        ASSERT_TRUE(application.SetTarget(1, "192.168.1.10", r.szRange)) << r.szRange;
        EXPECT_EQ(application.GetMode(), 2);
        EXPECT_STREQ(application.GetSubnetAddress().GetBuffer(), r.szAddress) << r.szRange;
        EXPECT_STREQ(application.GetSubnetMask().GetBuffer(), r.szMask) << r.szRange;
    }
    ASSERT_TRUE(application.SetTarget(2, "0026AB010203", nullptr));
    EXPECT_STREQ(application.GetSubnetAddress().GetBuffer(), "");
    EXPECT_STREQ(CRNFWApplication::FormatIPv4(0x0100A8C0).GetBuffer(), "192.168.0.1");
}

TEST_F(RNFWApplicationTest, StartChecksCommandThreadAndParameters)
{
    int nBaseline = rnfwtest::ThreadBaseline();
    {
        RN_FW_APPLICATION_OPTIONS missing = options(false);
        CRNFWApplication application(&missing);
        EXPECT_FALSE(application.Init());
        EXPECT_EQ(application.GetNetworkManager(), nullptr);
        EXPECT_EQ(rnfwtest::WaitThreadCount(nBaseline), nBaseline);
    }

    RN_FW_APPLICATION_OPTIONS good = options();
    std::unique_ptr<CRNFWApplication> pApplication(new CRNFWApplication(&good));
    ASSERT_TRUE(pApplication->Init());
    EXPECT_GT(rnfwtest::ThreadCount(), nBaseline);
    const struct
    {
        int nType, nValue, nResult;
    } parameters[] = {{1, 10, 0}, {2, 15, 0}, {1, 1, -5}, {2, 121, -5}, {3, 10, -5}, {1, 120, 0}, {2, 2, 0}};
    for (const auto& p : parameters)
        EXPECT_EQ(pApplication->SetParam(p.nType, p.nValue), p.nResult) << p.nType << " " << p.nValue;
    EXPECT_EQ(pApplication->GetInfo(0, nullptr), 0);
    EXPECT_EQ(pApplication->GetInfo(18, nullptr), 0);
    EXPECT_EQ(pApplication->GetInfo(2, nullptr), -1);
    for (int i = 0; i < 300; ++i)
        pApplication->PostCommand(RN_FW_COMMAND_PROGRESS, i); // more than the semaphore counts
    pApplication->WaitCommandQueueEmpty();
    pApplication->PostCommand(RN_FW_COMMAND_EXIT, 0);
    pApplication->PostCommand(RN_FW_COMMAND_PROGRESS, 1);
    EXPECT_EQ(pApplication->WaitExit(), 0);
    pApplication.reset();
    EXPECT_EQ(rnfwtest::WaitThreadCount(nBaseline), nBaseline);

    // Destroyed without the end command, the object still ends its threads.
    pApplication.reset(new CRNFWApplication(&good));
    ASSERT_TRUE(pApplication->Init());
    pApplication.reset();
    EXPECT_EQ(rnfwtest::WaitThreadCount(nBaseline), nBaseline);
}

// A device manager that counts how often the device of the cached MAC address is looked for.
class LookupCountingECM : public CRNECM
{
public:
    CRNECMNIFInfo* FindNIFInfo(RN_CONST_STR szMACAddress) override
    {
        if (std::string(szMACAddress) == "0026AB010203")
            ++nLookups;
        return CRNECM::FindNIFInfo(szMACAddress);
    }
    static std::atomic<int> nLookups;
};
std::atomic<int> LookupCountingECM::nLookups{0};

TEST_F(RNFWApplicationTest, ArmedPasswordCacheAnswersWithoutTheDevice)
{
    RN_FW_APPLICATION_OPTIONS good = options();
    good.nKeepAlivePause = 100;
    good.fnCreateECM = [] { return new LookupCountingECM(); };
    CRNFWApplication application(&good);
    ASSERT_TRUE(application.Init());
    application.ArmUnlockKeepAlive(CRNString("192.0.2.10"), CRNString("0026AB010203"), CRNString("cached"));
    // The keep-alive thread sends the unlock again after every pause.
    EXPECT_TRUE(rnfwtest::WaitUntil([] { return LookupCountingECM::nLookups >= 2; }));
    EXPECT_EQ(application.CheckPassword(1, "192.0.2.10", nullptr, "cached"), 0);
    EXPECT_EQ(application.CheckPassword(2, "0026AB010203", nullptr, "other"), -12);
    // The password rules hold before the cache is asked.
    EXPECT_EQ(application.CheckPassword(1, "192.0.2.10", nullptr, "123456789012345678901"), -5);
    EXPECT_EQ(application.CheckPassword(1, "192.0.2.10", nullptr, "tab\there"), -5);
    EXPECT_EQ(application.CheckPassword(3, "USB001", nullptr, ""), -5);
    // The keep-alive thread ends with the application.
    application.PostCommand(RN_FW_COMMAND_EXIT, 0);
    application.WaitExit();
}

// A device manager whose probe stop asks for the application's result list from another
// thread, as the callback thread does when it hands a row in while a probe is stopped.
class StopCheckingECM : public CRNECM
{
public:
    explicit StopCheckingECM(std::atomic<CRNFWApplication*>* pApplication) : m_pApplication(pApplication) {}
    ~StopCheckingECM() override
    {
        for (std::thread& thread : m_blocked)
            thread.join();
    }
    void StopProbe() override
    {
        CRNFWApplication* pApplication = m_pApplication->load();
        if (pApplication != nullptr)
        {
            std::shared_ptr<std::atomic<bool>> pDone = std::make_shared<std::atomic<bool>>(false);
            std::thread asker([pApplication, pDone] {
                pApplication->CountResultRows();
                *pDone = true;
            });
            bool bFree = rnfwtest::WaitUntil([&] { return pDone->load(); });
            ++nStops;
            nBlocked += bFree ? 0 : 1;
            if (bFree)
                asker.join();
            else
                m_blocked.push_back(std::move(asker)); // ends once the query lets go
        }
        CRNECM::StopProbe();
    }
    static std::atomic<int> nStops;
    static std::atomic<int> nBlocked;

private:
    std::atomic<CRNFWApplication*>* m_pApplication;
    std::vector<std::thread> m_blocked;
};
std::atomic<int> StopCheckingECM::nStops{0};
std::atomic<int> StopCheckingECM::nBlocked{0};

TEST_F(RNFWApplicationTest, NoResultLockIsHeldWhileAProbeStops)
{
    std::atomic<CRNFWApplication*> pChecked{nullptr};
    RN_FW_APPLICATION_OPTIONS checked = options();
    checked.fnCreateECM = [&] { return new StopCheckingECM(&pChecked); };
    std::unique_ptr<CRNFWApplication> pApplication(new CRNFWApplication(&checked));
    ASSERT_TRUE(pApplication->Init());
    pChecked = pApplication.get();
    ASSERT_EQ(pApplication->SetParam(2, 2), 0);
    char szModel[8];
    int nLength = 0;
    // Nothing answers: the network wait ends with its budget and stops its probe.
    EXPECT_EQ(pApplication->GetModelName(1, "192.0.2.1", nullptr, szModel, sizeof(szModel), &nLength), -6);
    EXPECT_GE(StopCheckingECM::nStops.load(), 1);
    int nStops = StopCheckingECM::nStops;
    pApplication->OnManagerEvent(RN_FW_EVENT_STOP_COLLECTING, nullptr);
    EXPECT_EQ(StopCheckingECM::nStops.load(), nStops + 1);
    EXPECT_EQ(StopCheckingECM::nBlocked.load(), 0);
    pChecked = nullptr;
    pApplication.reset();
}

// A device manager whose end hands a device row in, as a device command that completes
// while the application ends does.
class LateRowECM : public CRNECM
{
public:
    explicit LateRowECM(std::atomic<CRNFWApplication*>* pApplication) : m_pApplication(pApplication) {}
    void Terminate() override
    {
        CRNFWApplication* pApplication = m_pApplication->load();
        if (pApplication != nullptr)
        {
            CRNFWDeviceRow row;
            row.m_bAccepted = true;
            row.m_strMacAddress.AssignText("0026AB010203");
            nTaken = pApplication->OnManagerEvent(RN_FW_EVENT_DEVICE_ROW, &row);
        }
        CRNECM::Terminate();
    }
    static std::atomic<int> nTaken;

private:
    std::atomic<CRNFWApplication*>* m_pApplication;
};
std::atomic<int> LateRowECM::nTaken{-1};

TEST_F(RNFWApplicationTest, RowHandedInWhileTheApplicationEndsIsNotTaken)
{
    std::atomic<CRNFWApplication*> pEnding{nullptr};
    RN_FW_APPLICATION_OPTIONS late = options();
    late.fnCreateECM = [&] { return new LateRowECM(&pEnding); };
    std::unique_ptr<CRNFWApplication> pApplication(new CRNFWApplication(&late));
    ASSERT_TRUE(pApplication->Init());
    pEnding = pApplication.get();
    pApplication->PostCommand(RN_FW_COMMAND_EXIT, 0);
    pApplication->WaitExit();
    pApplication.reset();
    EXPECT_EQ(LateRowECM::nTaken.load(), 0);
}

// The helper process of the installer tests, spoken to over two process channels.
class InstallerHolder
{
public:
    InstallerHolder()
    {
        m_strChannel = "rnfwholder-" + std::to_string(RNGetCurrentProcessId());
        m_bStarted = m_answers.Open((m_strChannel + "-t").c_str(), true);
#ifdef _WIN32
        const char* szProgram = "RNFWInstallerHolder.exe";
#else
        const char* szProgram = "RNFWInstallerHolder";
#endif
        std::string strProgram = RNPathCombine(RNGetModuleDirectory().GetBuffer(), szProgram).GetBuffer();
        std::string strWhy;
        m_bStarted = m_bStarted && m_process.Start({strProgram, m_strChannel}, strWhy) &&
                     answer() == "ready" && m_commands.Open((m_strChannel + "-h").c_str(), false);
    }
    ~InstallerHolder()
    {
        if (m_bStarted)
            Tell("quit");
        m_process.End(10000, false);
    }
    bool IsStarted() const { return m_bStarted; }
    std::string Tell(const std::string& strCommand)
    {
        m_commands.Write(strCommand.data(), static_cast<RN_LONG>(strCommand.size()));
        return answer();
    }

private:
    std::string answer()
    {
        for (int nTry = 0; nTry < 30; ++nTry)
        {
            RN_LONG nRead = m_answers.Read();
            if (nRead == 0)
                return std::string(reinterpret_cast<const char*>(m_answers.GetData()),
                                   static_cast<size_t>(m_answers.GetLength()));
            if (nRead != 3)
                break;
        }
        return std::string();
    }

    std::string m_strChannel;
    CRNProcessCommunicator m_answers;
    CRNProcessCommunicator m_commands;
    RNTestProcess m_process;
    bool m_bStarted = false;
};

TEST_F(RNFWApplicationTest, InstallerMutexesAgainstAnotherProcess)
{
    InstallerHolder holder;
    ASSERT_TRUE(holder.IsStarted());
    CRNFWApplication application;
    CRNStopWatch watch(0);

    ASSERT_EQ(holder.Tell("both"), "held");
    watch.Start();
    EXPECT_FALSE(application.LockInstaller(false));
    watch.Lap();
    EXPECT_LT(watch.GetElapsed(), RNTestLateness()); // the second name's wait is a minute
    EXPECT_EQ(application.GetInstallerHoldCount(), 0u);

    // A waiting lock retries once a second and has both soon after the other side lets go.
    std::atomic<bool> bLocked{false};
    std::atomic<RN_ULONG> nLockedAt{0};
    std::thread waiter([&] {
        bLocked = application.LockInstaller(true);
        nLockedAt = watch.GetTick();
    });
    RNSleep(1500);
    EXPECT_FALSE(bLocked);
    RN_ULONG nReleasedAt = watch.GetTick();
    ASSERT_EQ(holder.Tell("release"), "released");
    waiter.join();
    EXPECT_TRUE(bLocked);
    EXPECT_LT(static_cast<long>(nLockedAt - nReleasedAt), 1000 + RNTestLateness());
    EXPECT_EQ(holder.Tell("first"), "failed"); // this process holds them now

    // The hold count nests for the whole process; a forced unlock gives both back at once.
    EXPECT_TRUE(application.LockInstaller(false));
    EXPECT_EQ(application.GetInstallerHoldCount(), 2u);
    application.UnlockInstaller(false);
    EXPECT_EQ(application.GetInstallerHoldCount(), 1u);
    CRNFWNamedMutex probe;
    EXPECT_EQ(probe.Create(RN_FW_INSTALLER_MUTEX_2), CRNFWNamedMutex::RESULT_EXISTS);
    EXPECT_TRUE(application.LockInstaller(false));
    application.UnlockInstaller(true);
    EXPECT_EQ(application.GetInstallerHoldCount(), 0u);
    EXPECT_EQ(probe.Create(RN_FW_INSTALLER_MUTEX_2), CRNFWNamedMutex::RESULT_CREATED);
    probe.Close();

    // Another process holding the first name alone refuses a non-waiting lock at once.
    ASSERT_EQ(holder.Tell("first"), "held");
    watch.Start();
    EXPECT_FALSE(application.LockInstaller(false));
    watch.Lap();
    EXPECT_LT(watch.GetElapsed(), RNTestLateness()); // the second name's wait is a minute
    EXPECT_EQ(holder.Tell("release"), "released");
    application.UnlockInstaller(false); // nothing held: nothing happens
    EXPECT_EQ(application.GetInstallerHoldCount(), 0u);

    // Another process holding the second name alone: a non-waiting lock gives up once the
    // wait for it has passed (shortened here) and closes the first name again.
    RN_FW_APPLICATION_OPTIONS shortWait;
    shortWait.nSecondMutexLimit = 1500;
    CRNFWApplication waiting(&shortWait);
    ASSERT_EQ(holder.Tell("second"), "held");
    watch.Start();
    EXPECT_FALSE(waiting.LockInstaller(false));
    watch.Lap();
    EXPECT_GE(watch.GetElapsed(), 1400);
    EXPECT_LT(watch.GetElapsed(), 5000);
    EXPECT_EQ(probe.Create(RN_FW_INSTALLER_MUTEX_1), CRNFWNamedMutex::RESULT_CREATED);
    probe.Close();
    EXPECT_EQ(holder.Tell("release"), "released");
}

} // namespace
