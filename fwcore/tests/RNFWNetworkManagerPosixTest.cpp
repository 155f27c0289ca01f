// Tests of CRNFWNetworkManager on the shipped define data against the RNPC device simulator and snmpd in a network
// namespace: matching and hand-over, the password operations' answers, the version check and its bound, waits.
// ctest-labels: network threaded
// ctest-timeout: 180
#include "RNFWNetworkManager.h"

#include "RNECM.h"
#include "RNFWFileManager.h"
#include "RNFWNetworkPeersPosix.h"
#include "RNFWResultRow.h"
#include "RNFWTargetEntry.h"
#include "RNFWTestSupport.h"
#include "RNStopWatch.h"
#include "RNTestFolder.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

class RNFWNetworkManagerPosixTest : public rnfwtest::NetworkPeersTest
{
protected:
    void SetUp() override
    {
        NetworkPeersTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_pManager.reset(new CRNFWNetworkManager(&m_application, &m_fileManager));
        ASSERT_TRUE(m_pManager->IsInitialized());
        CRNFWSearchSettings settings;
        m_pManager->ApplySearchSettings(&settings);
        // One try of 2 s a packet: short enough for the silent devices below, long enough
        // for the simulator, snmpd and its MIB script to answer on a busy machine, where
        // any packet of the probe's chain that comes late leaves the device unreported.
        ASSERT_TRUE(m_pManager->SetTimeout(2000));
        ASSERT_TRUE(m_pManager->SetRetry(0));
    }
    void TearDown() override
    {
        m_pManager.reset();
        m_application.SetTargets(nullptr);
    }
    void load(const std::string& strModel, const std::string& strVersion)
    {
        m_fileManager.Clear();
        std::string strPath = rnfwtest::WriteFile(
            m_folder.Path("p.rcx"), rnfwtest::RcxBytes("[A]\r\n1=\"1\"\r\n2=\"8\"\r\n3=\"" + strModel +
                                                       "\"\r\n[Z_1]\r\n1=\"Firmware\"\r\n3=\"" + strVersion +
                                                       "\"\r\n5=\"4\""));
        ASSERT_EQ(m_fileManager.LoadHeader(CRNString(strPath.c_str())), 0);
    }
    // How often the manager has reported the device of the MAC address.
    size_t reports(const char* szMacAddress)
    {
        size_t nCount = 0;
        for (const std::string& strLine : m_application.Lines())
            nCount += strLine.find("OnProbe() MACAddress=" + std::string(szMacAddress)) != std::string::npos ? 1 : 0;
        return nCount;
    }
    // Probes until the device of the MAC address has been reported to the application again.
    void probeFor(const char* szMacAddress)
    {
        size_t nBefore = reports(szMacAddress);
        ASSERT_EQ(m_pManager->Probe(), RNECM_RESULT_SUCCESS);
        ASSERT_TRUE(rnfwtest::WaitUntil([&] { return reports(szMacAddress) > nBefore; }));
        m_pManager->StopProbe();
    }

    RNTestFolder m_folder;
    rnfwtest::RowApplication m_application;
    CRNFWFileManager m_fileManager{&m_application};
    std::unique_ptr<CRNFWNetworkManager> m_pManager;
};

TEST_F(RNFWNetworkManagerPosixTest, ProbedDevicesAreMatchedAndHandedOver)
{
    load("KORVA MX-4200", "2.20");
    CRNFWTargetEntry target;
    target.m_strAddress.AssignText("10.77.0.3");
    m_application.SetTargets(&target);
    // The printer answers as the target, but the package names another model: the entry is
    // completed, the row is not handed over; the other devices do not match.
    probeFor("0026AB0A0B0C");
    probeFor("0026AB010203");
    EXPECT_TRUE(m_application.Rows().empty());
    EXPECT_EQ(m_application.TargetText(true), "0026AB0A0B0C");

    // A MAC target in other letters: the entry gets the address, the accepted row goes over.
    CRNFWTargetEntry byMac;
    byMac.m_strMacAddress.AssignText("0026ab010203");
    m_application.SetTargets(&byMac);
    probeFor("0026AB010203");
    ASSERT_EQ(m_application.Rows().size(), 1u);
    EXPECT_EQ(m_application.TargetText(false), "10.77.0.2");
    rnfwtest::RowApplication::Row row = m_application.Rows()[0];
    EXPECT_EQ(row.strModel, "KORVA MX-4200");
    EXPECT_EQ(row.strIP, "10.77.0.2");
    EXPECT_EQ(row.strColumn, "COLUMN_VERSION_UP");
    EXPECT_TRUE(row.bAccepted);
}

TEST_F(RNFWNetworkManagerPosixTest, PasswordOperationsMapTheDeviceAnswers)
{
    probeFor("0026AB010203");
    const CRNString strMAC("0026AB010203");
    const struct
    {
        const char* szKnobs; // of the lock control function, null: as described
        const char* szPassword;
        int nCheck;
        int nUnlock;
    } cases[] = {
        {nullptr, "admin1", 0, 0},
        {nullptr, "admin2", 1, 1},
        {R"({"result": "2000"})", "admin1", 2, 2},
        {R"({"busy": true})", "admin1", 3, 3},
        {R"({"result": "FFFF"})", "admin1", 4, 4},
        {R"({"silent": true})", "admin1", -1, 5},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.szKnobs != nullptr ? c.szKnobs : c.szPassword);
        ASSERT_TRUE(s_pPeers->Control(std::string(R"({"cmd": "knobs", "device": "mfp", "function": "LockControl", )") +
                                      R"("replace": true, "set": )" + (c.szKnobs != nullptr ? c.szKnobs : "{}") + "}"));
        EXPECT_EQ(m_pManager->CheckPassword(strMAC, CRNString(c.szPassword)), c.nCheck);
        EXPECT_EQ(m_pManager->Unlock(strMAC, CRNString(c.szPassword), 5000), c.nUnlock);
        if (c.nUnlock == 0)
        {
            EXPECT_EQ(m_pManager->Lock(strMAC, CRNString(c.szPassword)), 0);
        }
    }
    EXPECT_EQ(m_pManager->CheckPassword(CRNString("0026AB0000FF"), CRNString("admin1")), -1);
    EXPECT_EQ(m_application.Text().find("admin"), std::string::npos);
}

TEST_F(RNFWNetworkManagerPosixTest, VersionCheckIsBoundedByTheTimeOut)
{
    load("KORVA MX-4200", "2.10");
    probeFor("0026AB010203");
    CRNFWResultRow row;
    row.m_strMacAddress.AssignText("0026AB010203");
    row.m_strIPAddress.AssignText("10.77.0.2");
    EXPECT_TRUE(m_pManager->CheckVersion(&row));
    ASSERT_NE(row.m_pVersionRows, nullptr);
    EXPECT_STREQ(row.m_pVersionRows->deviceVersion.GetBuffer(), "2.10");

    // A silent device is answered by the device manager's own time-out.
    ASSERT_TRUE(s_pPeers->Control(R"({"cmd": "knobs", "device": "mfp", "function": "00-0005-Q", "set": {"silent": true}})"));
    EXPECT_FALSE(m_pManager->CheckVersion(&row));
    // A completion that never comes (here: the manager's reports are switched off) does not
    // hold the check beyond what the read may take: each packet of the list its time-out for
    // every try, a second on top.
    m_pManager->GetECM()->SetCallbackNotification(false);
    ASSERT_TRUE(m_pManager->SetTimeout(200));
    CRNStopWatch watch(0);
    watch.Start();
    EXPECT_FALSE(m_pManager->CheckVersion(&row));
    watch.Lap();
    EXPECT_LT(watch.GetElapsed(), 12000);
    m_pManager->GetECM()->SetCallbackNotification(true);
    EXPECT_FALSE(m_pManager->CheckVersion(nullptr));
}

TEST_F(RNFWNetworkManagerPosixTest, RebootPollingAndIdleWait)
{
    probeFor("0026AB010203");
    CRNFWResultRow row;
    row.m_strMacAddress.AssignText("0026AB010203");
    row.m_strIPAddress.AssignText("10.77.0.2");
    EXPECT_TRUE(m_pManager->RebootPolling(&row, 20000));
    EXPECT_EQ(m_pManager->WaitIdle(CRNString("0026AB010203"), 10000), 1); // hrPrinterStatus 3, idle
    // A package whose devices report in their job language: the status code 1001 is ready.
    m_fileManager.Clear();
    std::string strPath = rnfwtest::WriteFile(
        m_folder.Path("z.rcx"), rnfwtest::RcxBytes("[A]\r\n1=\"1\"\r\n2=\"10\"\r\n[Z_1]\r\n1=\"Firmware\"\r\n"
                                                   "3=\"2.10\"\r\n5=\"4\""));
    ASSERT_EQ(m_fileManager.LoadHeader(CRNString(strPath.c_str())), 0);
    ASSERT_TRUE(m_fileManager.UsesZCLStatus());
    EXPECT_EQ(m_pManager->WaitIdle(CRNString("0026AB010203"), 10000), 1);
    EXPECT_EQ(m_pManager->WaitIdle(CRNString("0026AB0000FF"), 10000), -2);
    EXPECT_FALSE(m_pManager->RebootPolling(nullptr, 1000));

    // A device that does not come back: the limit ends the polling as a time-out.
    ASSERT_TRUE(s_pPeers->Control(R"({"cmd": "knobs", "device": "mfp", "function": "00-0000-Q", "set": {"silent": true}})"));
    m_application.Reset();
    CRNStopWatch watch(0);
    watch.Start();
    EXPECT_FALSE(m_pManager->RebootPolling(&row, 2500));
    watch.Lap();
    EXPECT_GE(watch.GetElapsed(), 2500);
    EXPECT_LT(watch.GetElapsed(), 8000);
    EXPECT_FALSE(m_application.Progress().empty());
}

} // namespace
