// Tests of CRNZCLHost against the ZCL device simulator of sim/: inquiry bytes, answers, status sheet and firmware.
#include "RNZCLHost.h"

#include "RNFWFileManager.h"
#include "RNFWTestSupport.h"
#include "RNStopWatch.h"
#include "RNTestFolder.h"
#include "RNTestWait.h"
#include "RNUSBHost.h"
#include "RNUSBSimAccess.h"

#include <gtest/gtest.h>

#include <memory>

using rnfwtest::RNUSBSimAccess;
using rnfwtest::ToHex;

namespace
{

// Drives the host class through a simulated ZCL device at port 5 and compares what it returns with
// what the device recorded: the exact bytes, the sizes of the writes and the sheets printed. SetUp
// builds the chain anew for each test, from bus and device to the USB host and then the ZCL host
// on top of it. Tests change the device's behaviour with set and read its record with report, both
// by the path below.
const char s_path[] = "usb#vid_2#zcldev#{g}";

class RNZCLHostTest : public rnfwtest::SimBusTest
{
protected:
    static void SetUpTestSuite() { StartBus("zcldevice.py"); }
    static void TearDownTestSuite() { StopBus(); }
    // The time-out given to SetTimeout is counted from 10000 ms, so subtracting 10000 here makes
    // the wait equal to RNTestEventTimeout(). Tests also call SetUp in mid-test to get a fresh
    // device and host; the file manager and the application are not replaced by that.
    void SetUp() override
    {
        ASSERT_NE(s_pBus, nullptr);
        // The old ZCL host goes first, since it was given a plain pointer to the USB host that is
        // replaced below.
        m_pHost.reset();
        s_pBus->Reset();
        s_pBus->AddDevice("zcl", s_path, 5, "MFG:KORVA;CMD:ZCL,QPAGEX;MDL:LX-2;");
        m_pUSB.reset(new CRNUSBHost(s_pBus));
        m_pUSB->Refresh();
        m_pHost.reset(new CRNZCLHost(&m_application, &m_fileManager, m_pUSB.get()));
        m_pHost->SelectPort(5);
        // The device's answers must come, however busy the machine.
        m_pHost->SetTimeout(RNTestEventTimeout() - 10000);
    }
    void set(const std::string& strOptions) { s_pBus->SetOptions(s_path, strOptions); }
    RNUSBSimAccess::Report report() { return s_pBus->DeviceReport(s_path); }

    RNTestFolder m_folder;
    rnfwtest::RecordingApplication m_application;
    // Takes the address of m_application, which is therefore declared before it.
    CRNFWFileManager m_fileManager{&m_application};
    std::unique_ptr<CRNUSBHost> m_pUSB;
    // Declared last so that it is destroyed before the USB host it was given.
    std::unique_ptr<CRNZCLHost> m_pHost;
};

TEST_F(RNZCLHostTest, AnswerValues)
{
    // The key must stand on the same line as the answer mark, after it: a line break in between,
    // or a STATUS before the mark, finds nothing. The value stops at the first character that does
    // not belong to it, so "4006x" gives "4006", and no line end is required.
    const struct
    {
        const char* szReply;
        bool bValue;
        const char* szValue;
    } cases[] = {
        {"@ZCL ANSWER STATUS=4006\r\n", true, "4006"},
        {"@ZCL ANSWER\r\nSTATUS=4006\r\n", false, ""},
        {"@ZCL ANSWER STATUS=4006x", true, "4006"},
        {"@ZCL ANSWER STATUS=12\n", true, "12"},
        {"xx@ZCL ANSWER A=1 STATUS=7\r\n", true, "7"},
        {"STATUS=1\r\n@ZCL ANSWER A=2\r\n", false, ""},
        {"@ZCL ANSWER STATUS=", true, ""},
    };
    for (const auto& c : cases)
    {
        // A preset text shows that a key found with nothing behind it really clears the value.
        std::string strValue = "unset";
        EXPECT_EQ(CRNZCLHost::AnswerValue(c.szReply, "STATUS", strValue), c.bValue) << c.szReply;
        if (c.bValue)
        {
            EXPECT_EQ(strValue, c.szValue) << c.szReply;
        }
    }
}

TEST_F(RNZCLHostTest, InquiryAndStatus)
{
    set(R"({"values": {"FW": "0104", "STATUS": "4006"}, "empty_reads": 2})");
    EXPECT_STREQ(m_pHost->Inquire(CRNString("FW")).GetBuffer(), "0104");
    CRNString strStatus;
    ASSERT_TRUE(m_pHost->GetStatus(&strStatus));
    EXPECT_STREQ(strStatus.GetBuffer(), "4006");
    RNUSBSimAccess::Report r = report();
    // Each command is framed by 1B 01 on both sides and goes out as one write; the record joins
    // writes with a comma.
    EXPECT_EQ(r["writes"], ToHex("\x1B\x01@ZCL INQUIRE FW\r\n\x1B\x01") + "," +
                               ToHex("\x1B\x01@ZCL INQUIRE STATUS\r\n\x1B\x01"));
    EXPECT_EQ(s_pBus->BusReport()["open_now"], "0");

    // "?" is no answer: the inquiry waits until its time-out and answers empty.
    m_pHost->SetTimeout(-9700); // 300 ms
    CRNStopWatch watch(0);
    watch.Start();
    EXPECT_STREQ(m_pHost->Inquire(CRNString("UNKNOWN")).GetBuffer(), "");
    watch.Lap();
    // 10000 - 9700 leaves 300 ms, and giving up sooner would be an error.
    EXPECT_GE(watch.GetElapsed(), 300);
    // A time-out alone does not count as a lost connection, unlike the failed write in
    // StatusSheetAndFailures.
    EXPECT_TRUE(m_pHost->IsConnected());
}

TEST_F(RNZCLHostTest, UnsafeKeysAreNotSent)
{
    // The refresh in SetUp has opened the device already, so the count is compared with its value
    // here rather than with 0.
    std::string strOpens = s_pBus->BusReport()["opens"];
    // Sent as it stands, the first key would close the frame and start a print command of its own.
    // The others hold a control byte, a line break and bytes beyond ASCII.
    for (const char* szKey : {"FW\x1B\x01@ZCL PRINT STATUSSHEET", "A\x01", "A\r\nB", "caf\xc3\xa9"})
    {
        EXPECT_STREQ(m_pHost->Inquire(CRNString(szKey)).GetBuffer(), "") << ToHex(szKey);
    }
    RNUSBSimAccess::Report r = report();
    EXPECT_EQ(r["writes"], "");
    EXPECT_EQ(r["sheets"], "0");
    EXPECT_EQ(s_pBus->BusReport()["opens"], strOpens);
}

TEST_F(RNZCLHostTest, StatusSheetAndFailures)
{
    EXPECT_EQ(m_pHost->PrintStatusSheet(), 1);
    RNUSBSimAccess::Report r = report();
    EXPECT_EQ(r["sheets"], "1");
    EXPECT_EQ(r["writes"], ToHex("\x1B\x01@ZCL PRINT STATUSSHEET\r\n\x1B\x01"));
    set(R"({"fail_writes": 0})");
    // A failed write gives -2, where success gave 1, and clears the connected state.
    EXPECT_EQ(m_pHost->PrintStatusSheet(), -2);
    EXPECT_FALSE(m_pHost->IsConnected());

    // No device has port 9, so the inquiry answers empty without waiting for one.
    m_pHost->SelectPort(9);
    EXPECT_STREQ(m_pHost->Inquire(CRNString("FW")).GetBuffer(), "");
    EXPECT_FALSE(m_pHost->IsConnected());
    EXPECT_FALSE(m_pHost->GetStatus(nullptr));
}

TEST_F(RNZCLHostTest, FirmwarePartInPieces)
{
    // 10000 bytes, the size also named in the header text below.
    std::string strPart = rnfwtest::PatternBytes(10000, 4);
    std::string strPath = rnfwtest::WriteFile(
        m_folder.Path("p.rcx"),
        rnfwtest::RcxBytes("[A]\r\n1=\"1\"\r\n2=\"10\"\r\n[Z_1]\r\n1=\"Firmware\"\r\n3=\"1\"\r\n5=\"10000\"", strPart));
    ASSERT_EQ(m_fileManager.LoadHeader(CRNString(strPath.c_str())), 0);
    ASSERT_TRUE(m_pHost->SendFirmwarePart(1));
    // Percentages are cut, not rounded: 4096 of 10000 gives 40, 8192 gives 81, and the last 1808
    // bytes complete 100.
    EXPECT_EQ(m_application.Progress(), (std::vector<int>{40, 81, 100}));
    RNUSBSimAccess::Report r = report();
    EXPECT_EQ(r["write_sizes"], "4096,4096,1808");
    EXPECT_EQ(r["data"], ToHex(strPart));

    // A device that takes less than offered gets the rest in the next piece.
    SetUp();
    set(R"({"max_write": 3000})");
    // Clears the progress values of the first run, which would otherwise stand in front of the new
    // ones.
    m_application.Reset();
    ASSERT_TRUE(m_pHost->SendFirmwarePart(1));
    r = report();
    // The next piece must start after the bytes really taken, 3000 and not 4096; the data compared
    // below would show a gap.
    EXPECT_EQ(r["write_sizes"], "3000,3000,3000,1000");
    EXPECT_EQ(r["data"], ToHex(strPart));
    EXPECT_EQ(m_application.Progress(), (std::vector<int>{30, 60, 90, 100}));

    SetUp();
    set(R"({"fail_writes": 5000})");
    EXPECT_FALSE(m_pHost->SendFirmwarePart(1));
    EXPECT_NE(m_application.Text().find("LO : send Data Write Failed..\n"), std::string::npos);
    EXPECT_FALSE(m_pHost->SendFirmwarePart(2)); // a part of size 0
    // The handle is closed after failed sends too.
    EXPECT_EQ(s_pBus->BusReport()["open_now"], "0");
}

} // namespace
