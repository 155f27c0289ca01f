// Tests of CRNFWLocalManager against the USB device simulators of sim/: searches, versions, IPL devices and the waits.
// ctest-labels: threaded
// ctest-timeout: 120
#include "RNFWLocalManager.h"

#include "RNFWFileManager.h"
#include "RNFWTestSupport.h"
#include "RNStopWatch.h"
#include "RNTestFolder.h"
#include "RNUSBSimAccess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

using rnfwtest::RcxBytes;
using rnfwtest::WriteFile;

namespace
{

// A kind-8 package for the models given, with a "Firmware" part asked for by ZCL key "FW"
// and a "Web" part asked for by "WEB".
std::string package(const std::string& strModels)
{
    return "[A]\r\n1=\"1\"\r\n2=\"8\"\r\n3=\"" + strModels +
           "\"\r\n[Z_1]\r\n1=\"Firmware\"\r\n3=\"0104\"\r\n5=\"4\"\r\n7=\"FW\"\r\n"
           "[Z_2]\r\n1=\"Web\"\r\n3=\"0200\"\r\n5=\"4\"\r\n7=\"WEB\"";
}

// Matches no model until asked more often than a search has records to ask, so that a
// search that walks past its records ends (taking a device) instead of running for ever.
class BoundedFileManager : public CRNFWFileManager
{
public:
    BoundedFileManager(IRNFWApplicationIF* pApplication, int nRecords)
        : CRNFWFileManager(pApplication), m_nRecords(nRecords)
    {
    }
    bool MatchModel(const CRNString&) override { return ++m_nAsked > m_nRecords; }
    bool CheckDeviceVersion(const CRNString&, bool) override { return true; }
    int Asked() const { return m_nAsked; }

private:
    const int m_nRecords;
    std::atomic<int> m_nAsked{0};
};

class RNFWLocalManagerTest : public rnfwtest::SimBusTest
{
protected:
    static void SetUpTestSuite() { StartBus("usbdevices.py"); }
    static void TearDownTestSuite() { StopBus(); }
    void SetUp() override
    {
        ASSERT_NE(s_pBus, nullptr);
        s_pBus->Reset();
        m_pManager.reset(new CRNFWLocalManager(&m_application, &m_fileManager, s_pBus));
        ASSERT_TRUE(m_pManager->IsInitialized());
        m_pManager->SetTimeout(RNTestEventTimeout() - 10000); // the devices answer, however busy the machine
    }
    void TearDown() override
    {
        m_pManager.reset();
        EXPECT_EQ(m_application.HoldCount(), 0);
    }
    void load(const std::string& strModels)
    {
        m_fileManager.Clear();
        std::string strPath = WriteFile(m_folder.Path("p.rcx"), RcxBytes(package(strModels)));
        ASSERT_EQ(m_fileManager.LoadHeader(CRNString(strPath.c_str())), 0);
    }
    // A kind-9 package for PX-3 whose "Firmware" part, asked for by ZCL key "FW", holds strPart.
    void loadUpdate(const std::string& strPart)
    {
        m_fileManager.Clear();
        std::string strHeader = "[A]\r\n1=\"1\"\r\n2=\"9\"\r\n3=\"PX-3\"\r\n[B]\r\n7=\"258\"\r\n[Z_1]\r\n"
                                "1=\"Firmware\"\r\n3=\"0105\"\r\n5=\"" +
                                std::to_string(strPart.size()) + "\"\r\n7=\"FW\"";
        std::string strPath = WriteFile(m_folder.Path("u.rcx"), RcxBytes(strHeader, strPart));
        ASSERT_EQ(m_fileManager.LoadHeader(CRNString(strPath.c_str())), 0);
    }
    std::string model() { return m_pManager->GetModelName().GetBuffer(); }
    std::string version(const char* szName) { return m_pManager->GetVersion(CRNString(szName)).GetBuffer(); }
    // Devices on the ports given, of one kind, each with a version and a status of its own; the one
    // at nTaken is the package's model and the only one ready. A whole update run on a new manager,
    // then what each device was sent.
    void runOnTaken(bool bD4, const std::vector<int>& ports, size_t nTaken, const std::string& strPart)
    {
        s_pBus->Reset();
        std::string strCase =
            std::string(bD4 ? "d4" : "zcl") + ", model on " + std::to_string(nTaken) + " of";
        std::vector<std::string> paths;
        for (size_t i = 0; i < ports.size(); ++i)
        {
            paths.push_back("usb#vid_1#r" + std::to_string(i) + "#{g}");
            strCase += " " + std::to_string(ports[i]);
            std::string strId = std::string("MFG:KORVA;CMD:") + (bD4 ? "D4" : "ZCL,QPAGEX") +
                                ";MDL:" + (i == nTaken ? "PX-3" : "PX-1") + ";";
            std::string strVersion = "011" + std::to_string(i);
            std::string strD4Status = std::string("@BDC ST\r\nST:") + (i == nTaken ? "04" : "07") + ";\r\n";
            std::string strOptions = bD4 ? R"({"version": ")" + strVersion + R"(", "status": ")" +
                                               rnfwtest::ToHex(strD4Status) + "\"}"
                                         : R"({"values": {"FW": ")" + strVersion + R"(", "STATUS": "100)" +
                                               std::to_string(i) + "\"}}";
            s_pBus->AddDevice(bD4 ? "d4" : "zcl", paths[i], ports[i], strId, strOptions);
        }
        const std::string strText = "r" + std::to_string(nTaken);
        m_pManager.reset(new CRNFWLocalManager(&m_application, &m_fileManager, s_pBus));
        ASSERT_TRUE(m_pManager->IsInitialized());
        m_pManager->SetTimeout(-9700);
        m_pManager->StartSearch(ports[nTaken]);
        ASSERT_EQ(model(), "PX-3") << strCase;
        EXPECT_EQ(std::string(m_pManager->GetPortText().GetBuffer()), strText) << strCase;
        EXPECT_EQ(version("Firmware"), "011" + std::to_string(nTaken)) << strCase;
        EXPECT_EQ(std::string(m_pManager->GetStatusText().GetBuffer()),
                  bD4 ? std::string("04") : "100" + std::to_string(nTaken))
            << strCase;
        // A later search of the run, as after a reboot, leaves the device it entered and takes it again.
        m_pManager->StartSearch(ports[nTaken]);
        ASSERT_EQ(model(), "PX-3") << strCase;
        EXPECT_EQ(std::string(m_pManager->GetPortText().GetBuffer()), strText) << strCase;
        if (bD4)
        {
            EXPECT_EQ(s_pBus->DeviceReport(paths[nTaken])["entered"], "1") << strCase;
            EXPECT_TRUE(m_pManager->OpenControl()) << strCase;
            EXPECT_TRUE(m_pManager->SendFl1()) << strCase;
            EXPECT_TRUE(m_pManager->CloseControl()) << strCase;
            EXPECT_TRUE(m_pManager->OpenData()) << strCase;
        }
        EXPECT_TRUE(m_pManager->SendFirmwarePart(1)) << strCase;
        if (bD4)
        {
            EXPECT_TRUE(m_pManager->CloseData()) << strCase;
            EXPECT_TRUE(m_pManager->ExitDevice()) << strCase;
        }
        m_pManager.reset();
        for (size_t i = 0; i < ports.size(); ++i)
        {
            auto report = s_pBus->DeviceReport(paths[i]);
            std::string strRecord = strCase + ": record " + std::to_string(i);
            bool bTaken = i == nTaken;
            if (!bD4)
            {
                EXPECT_EQ(report["keys"].find("STATUS") != std::string::npos, bTaken) << strRecord;
                EXPECT_EQ(report["data"], bTaken ? rnfwtest::ToHex(strPart) : "") << strRecord;
                continue;
            }
            std::string strControl = report["messages.KORVA-CTRL"];
            EXPECT_EQ(report["entered"], "0") << strRecord;
            EXPECT_EQ(strControl.find("666c010001") != std::string::npos, bTaken)
                << strRecord << " " << strControl;
            EXPECT_EQ(strControl.find("7374010001") != std::string::npos, bTaken)
                << strRecord << " " << strControl;
            EXPECT_EQ(report["messages.KORVA-DATA"],
                      bTaken ? "1b7c00050001027f80bf" + rnfwtest::ToHex(strPart) : "")
                << strRecord;
            EXPECT_EQ(report["violations"], "") << strRecord;
        }
    }

    RNTestFolder m_folder;
    rnfwtest::RecordingApplication m_application;
    CRNFWFileManager m_fileManager{&m_application};
    std::unique_ptr<CRNFWLocalManager> m_pManager;
};

TEST_F(RNFWLocalManagerTest, SearchedPortAndModelCheck)
{
    load("PX-9");
    EXPECT_FALSE(m_pManager->SendFirmwarePart(1));
    s_pBus->AddDevice("d4", "usb#vid_1#five#{g}", 5, "MFG:KORVA;CMD:D4;MDL:PX-1;");
    m_pManager->StartSearch(3);
    EXPECT_EQ(model(), "");
    EXPECT_FALSE(m_pManager->IsPortAnswered());

    s_pBus->AddDevice("d4", "usb#vid_1#three#{g}", 3, "MFG:KORVA;CMD:D4;MDL:PX-1;");
    m_pManager->StartSearch(3);
    EXPECT_EQ(model(), "");
    EXPECT_TRUE(m_pManager->IsPortAnswered()); // a maker device answered, but not the package's model
    EXPECT_EQ(version("Firmware"), "");
    EXPECT_EQ(s_pBus->DeviceReport("usb#vid_1#three#{g}")["entered"], "0");
    EXPECT_EQ(s_pBus->DeviceReport("usb#vid_1#five#{g}")["log"], "");

    m_pManager->StartSearch(0);
    EXPECT_FALSE(m_pManager->IsPortAnswered()); // any port: nothing to answer for
}

TEST_F(RNFWLocalManagerTest, FirstMatchingDeviceIsTakenAndStaysEntered)
{
    load("PX-2");
    s_pBus->AddDevice("d4", "usb#vid_1#first#{g}", 1, "MFG:KORVA;CMD:D4;MDL:PX-1;", R"({"version": "0101"})");
    s_pBus->AddDevice("d4", "usb#vid_1#second#{g}", 2, "MFG:KORVA;CMD:D4;MDL:PX-2;", R"({"version": "0105"})");
    m_pManager->StartSearch(0);
    EXPECT_EQ(model(), "PX-2");
    EXPECT_STREQ(m_pManager->GetPortText().GetBuffer(), "second");
    EXPECT_EQ(version("Firmware"), "0105");
    EXPECT_EQ(version("firmware"), ""); // names compare exactly
    EXPECT_FALSE(m_pManager->IsIPL());
    // The first device was asked and left again; the taken one stays in IEEE 1284.4 mode.
    EXPECT_EQ(s_pBus->DeviceReport("usb#vid_1#first#{g}")["entered"], "0");
    EXPECT_NE(s_pBus->DeviceReport("usb#vid_1#first#{g}")["log"], "");
    EXPECT_EQ(s_pBus->DeviceReport("usb#vid_1#second#{g}")["entered"], "1");

    EXPECT_EQ(m_pManager->WaitReady(0), -1);
    EXPECT_EQ(m_pManager->WaitReady(5000), 1); // the simulator's status is "04"
    EXPECT_STREQ(m_pManager->GetStatusText().GetBuffer(), "04");
    EXPECT_TRUE(m_pManager->WaitReboot(5000));
    EXPECT_EQ(model(), "PX-2"); // found again by its port text

    EXPECT_TRUE(m_pManager->ExitDevice());
    EXPECT_FALSE(m_pManager->IsInitialized());
    EXPECT_EQ(s_pBus->DeviceReport("usb#vid_1#second#{g}")["entered"], "0");
    EXPECT_EQ(version("Firmware"), "");
}

TEST_F(RNFWLocalManagerTest, UpdateStepsRunOnTheWorker)
{
    std::string strPart = rnfwtest::PatternBytes(300, 3);
    loadUpdate(strPart);
    const char szPath[] = "usb#vid_1#update#{g}";
    s_pBus->AddDevice("d4", szPath, 3, "MFG:KORVA;CMD:D4;MDL:PX-3;");
    m_pManager->StartSearch(3);
    ASSERT_EQ(model(), "PX-3");
    // The service commands and the part go to the IEEE 1284.4 device on its two channels.
    EXPECT_TRUE(m_pManager->OpenControl());
    EXPECT_TRUE(m_pManager->SendFl1());
    EXPECT_TRUE(m_pManager->SendFl3());
    EXPECT_TRUE(m_pManager->CloseControl());
    EXPECT_TRUE(m_pManager->OpenData());
    EXPECT_TRUE(m_pManager->SendFirmwarePart(1));
    EXPECT_FALSE(m_pManager->SendFirmwarePart(2)); // no such part
    EXPECT_TRUE(m_pManager->CloseData());
    auto report = s_pBus->DeviceReport(szPath);
    std::string strControl = report["messages.KORVA-CTRL"];
    EXPECT_NE(strControl.find("666c010001"), std::string::npos) << strControl;
    EXPECT_NE(strControl.find("666c010003"), std::string::npos) << strControl;
    EXPECT_EQ(report["messages.KORVA-DATA"], "1b7c000500" "0102" "7f80bf" + rnfwtest::ToHex(strPart));
    EXPECT_EQ(report["violations"], "");
}

TEST_F(RNFWLocalManagerTest, BootLoaderDeviceIsTakenUnchecked)
{
    load("PX-2");
    const char szPath[] = "usb#vid_1#ipl#{g}";
    s_pBus->AddDevice("d4", szPath, 4, "MFG:KORVA;CMD:D4;MDL:MFP-IPL;");
    m_pManager->StartSearch(4);
    EXPECT_TRUE(m_pManager->IsIPL());
    EXPECT_EQ(model(), "MFP-IPL");
    EXPECT_TRUE(m_pManager->IsPortAnswered());
    EXPECT_EQ(version("Firmware"), "");
    // Neither the version nor the status is asked of a boot loader.
    EXPECT_STREQ(m_pManager->GetStatusText().GetBuffer(), "");
    EXPECT_EQ(s_pBus->DeviceReport(szPath)["messages.KORVA-CTRL"], "");

    m_pManager->Reset();
    EXPECT_FALSE(m_pManager->IsIPL());
    EXPECT_EQ(model(), "");
    EXPECT_TRUE(m_pManager->IsPortAnswered()); // kept by a reset
}

TEST_F(RNFWLocalManagerTest, WaitsWithoutDevice)
{
    CRNStopWatch watch(0);
    watch.Start();
    EXPECT_EQ(m_pManager->WaitReady(3 * RNTestLateness()), -2);
    EXPECT_EQ(m_pManager->PrintStatusSheet(), 0);
    watch.Lap();
    EXPECT_LT(watch.GetElapsed(), RNTestLateness()) << "the wait was waited out";
    EXPECT_FALSE(m_pManager->SendFirmwarePart(1));
}

TEST_F(RNFWLocalManagerTest, VersionsAreAskedPerPart)
{
    load("LX-2");
    const char szPath[] = "usb#vid_2#zcl#{g}";
    s_pBus->AddDevice("zcl", szPath, 7, "MFG:KORVA;CMD:ZCL,QPAGEX;MDL:LX-2;",
                      R"({"values": {"FW": "0104", "WEB": "0201", "STATUS": ["4006", "1000"]}})");
    m_pManager->StartSearch(7);
    EXPECT_EQ(model(), "LX-2");
    EXPECT_EQ(version("Firmware"), "0104");
    EXPECT_EQ(version("Web"), "0201");
    EXPECT_EQ(s_pBus->DeviceReport(szPath)["keys"], "FW|WEB"); // complete versions are not asked again

    // The busy 4006 is polled past; 1000 is ready.
    EXPECT_EQ(m_pManager->WaitReady(8000), 1);
    EXPECT_FALSE(m_application.Progress().empty());
    EXPECT_EQ(m_pManager->PrintStatusSheet(), 1);
    EXPECT_EQ(s_pBus->DeviceReport(szPath)["sheets"], "1");
    EXPECT_TRUE(m_pManager->WaitReboot(5000));
}

TEST_F(RNFWLocalManagerTest, BusyDeviceIsPolledUntilTheTimeOut)
{
    const char szPath[] = "usb#vid_2#busy#{g}";
    s_pBus->AddDevice("zcl", szPath, 2, "MFG:KORVA;CMD:ZCL,QPAGEX;MDL:LX-2;", R"({"values": {"STATUS": "4006"}})");
    m_pManager->StartSearch(2);
    ASSERT_EQ(model(), "LX-2"); // no package: every model and version passes
    CRNStopWatch watch(0);
    watch.Start();
    EXPECT_EQ(m_pManager->WaitReady(1500), -1);
    watch.Lap();
    EXPECT_GE(watch.GetElapsed(), 1500);
    EXPECT_EQ(m_application.Progress().size(), 2u);
}

TEST_F(RNFWLocalManagerTest, SharedPortNumbersAreSearchedOnceEach)
{
    // Interfaces that share a port number: each is asked once and the search ends, with no
    // model when none matches.
    const std::string strEntry = "0000001b01" + rnfwtest::ToHex("@ZCL 1284.4\n@ZCL\n@ZCL\n");
    const struct
    {
        std::vector<int> ports;
        int nSearch;
    } cases[] = {{{1, 2, 1}, 0}, {{1, 2, 1}, 1}, {{4, 4}, 0}, {{4, 4}, 4}, {{3, 3, 3}, 0}, {{5, 6}, 0}};
    for (const auto& c : cases)
    {
        s_pBus->Reset();
        std::string strCase = "search " + std::to_string(c.nSearch) + " of";
        int nAsked = 0;
        for (size_t i = 0; i < c.ports.size(); ++i)
        {
            s_pBus->AddDevice("d4", "usb#vid_1#r" + std::to_string(i) + "#{g}", c.ports[i], "MFG:KORVA;CMD:D4;MDL:PX-1;");
            strCase += " " + std::to_string(c.ports[i]);
            nAsked += c.nSearch <= 0 || c.nSearch == c.ports[i] ? 1 : 0;
        }
        BoundedFileManager files(&m_application, nAsked);
        {
            CRNFWLocalManager manager(&m_application, &files, s_pBus);
            ASSERT_TRUE(manager.IsInitialized());
            manager.SetTimeout(RNTestEventTimeout() - 10000);
            manager.StartSearch(c.nSearch);
            EXPECT_STREQ(manager.GetModelName().GetBuffer(), "") << strCase;
            EXPECT_EQ(manager.IsPortAnswered(), c.nSearch > 0) << strCase;
        }
        EXPECT_EQ(files.Asked(), nAsked) << strCase;
        for (size_t i = 0; i < c.ports.size(); ++i)
        {
            std::string strLog = s_pBus->DeviceReport("usb#vid_1#r" + std::to_string(i) + "#{g}")["log"];
            size_t nEntries = 0;
            for (size_t n = strLog.find(strEntry); n != std::string::npos; n = strLog.find(strEntry, n + 1))
                ++nEntries;
            EXPECT_EQ(nEntries, c.nSearch <= 0 || c.nSearch == c.ports[i] ? 1u : 0u) << strCase << ": record " << i;
        }
    }
}

TEST_F(RNFWLocalManagerTest, TheTakenRecordAnswersTheWholeRun)
{
    // Interfaces that share a port number, the package's model on each place in turn: the record
    // the search takes is the one entered, asked for the status and sent the firmware, through a
    // second search to the exit, and no other record is touched once the search passed it.
    std::string strPart = rnfwtest::PatternBytes(40, 5);
    loadUpdate(strPart);
    const std::vector<std::vector<int>> lists = {{4, 4}, {4, 2, 4}, {4, 4, 7}, {4, 5}};
    for (bool bD4 : {true, false})
    {
        for (const std::vector<int>& ports : lists)
        {
            for (size_t nTaken = 0; nTaken < ports.size(); ++nTaken)
                runOnTaken(bD4, ports, nTaken, strPart);
        }
    }
}

} // namespace
