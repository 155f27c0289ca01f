// Tests of CRND4Host against the IEEE 1284.4 device simulator of sim/: exact packets, credits, replies and jobs.
#include "RND4Host.h"

#include "RNFWFileManager.h"
#include "RNFWTestSupport.h"
#include "RNTestFolder.h"
#include "RNUSBHost.h"
#include "RNUSBSimAccess.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

using rnfwtest::FromHex;
using rnfwtest::RNUSBSimAccess;
using rnfwtest::ToHex;

namespace
{

const char s_path[] = "usb#vid_1#d4dev#{g}";

std::vector<std::string> split(const std::string& strText, char cSeparator)
{
    std::vector<std::string> items;
    std::stringstream stream(strText);
    std::string strItem;
    while (std::getline(stream, strItem, cSeparator))
        items.push_back(strItem);
    return items;
}

class RND4HostTest : public rnfwtest::SimBusTest
{
protected:
    static void SetUpTestSuite() { StartBus("d4device.py"); }
    static void TearDownTestSuite() { StopBus(); }
    void SetUp() override
    {
        ASSERT_NE(s_pBus, nullptr);
        m_pHost.reset();
        s_pBus->Reset();
        s_pBus->AddDevice("d4", s_path, 3, "MFG:KORVA;CMD:D4;MDL:PX-1;");
        m_pUSB.reset(new CRNUSBHost(s_pBus));
        m_pUSB->Refresh();
        m_pFileManager.reset(new CRNFWFileManager(&m_application));
        m_pHost.reset(new CRND4Host(&m_application, m_pFileManager.get(), m_pUSB.get()));
        m_pHost->SelectPort(3);
        answering();
    }
    // A device that answers: its replies may take as long as a busy machine makes them.
    void answering() { m_pHost->SetTimeout(RNTestEventTimeout() - 10000); }
    // 400 ms for a device that keeps silent or never ends its data, as long as the host's
    // own time-out where every wait is longer.
    void silent() { m_pHost->SetTimeout(400 * RNTestWaitScale() - 10000); }
    void TearDown() override
    {
        m_pHost.reset();
        m_pUSB.reset();
    }
    void set(const std::string& strOptions) { s_pBus->SetOptions(s_path, strOptions); }
    RNUSBSimAccess::Report report() { return s_pBus->DeviceReport(s_path); }
    std::vector<std::string> packets()
    {
        return split(report()["log"], ',');
    }
    void loadPackage(const std::string& strHeader, const std::string& strData)
    {
        std::string strPath = rnfwtest::WriteFile(m_folder.Path("p.rcx"), rnfwtest::RcxBytes(strHeader, strData));
        ASSERT_EQ(m_pFileManager->LoadHeader(CRNString(strPath.c_str())), 0);
    }

    RNTestFolder m_folder;
    rnfwtest::RecordingApplication m_application;
    std::unique_ptr<CRNUSBHost> m_pUSB;
    std::unique_ptr<CRNFWFileManager> m_pFileManager;
    std::unique_ptr<CRND4Host> m_pHost;
};

const std::string s_entry = "0000001b01" + ToHex("@ZCL 1284.4\n@ZCL\n@ZCL\n");
const std::string s_init = "0000000801000010";
const std::string s_exit = "00000007010008";

TEST_F(RND4HostTest, StartAndExit)
{
    ASSERT_TRUE(m_pHost->Start());
    EXPECT_EQ(m_pHost->GetLastResultText(), "Init OK");
    EXPECT_EQ(packets(), (std::vector<std::string>{s_entry, s_init}));
    ASSERT_TRUE(m_pHost->Exit());
    EXPECT_EQ(m_pHost->GetLastResultText(), "Exit OK");
    EXPECT_EQ(packets().back(), s_exit);
    EXPECT_FALSE(m_pHost->Exit());
    EXPECT_EQ(m_pHost->GetLastResultText(), "D4Exit called, but D4 not Initialized.");

    const struct
    {
        const char* szOptions;
        bool bStarted;
        size_t nPackets;
        const char* szText;
    } cases[] = {
        {R"({"entry_code": 50688})", false, 1, "Magic string Init NG"}, // 0xC600: no Init follows
        {R"({"entry_code": 50432, "init_result": 2})", true, 2, "Init OK"},
        {R"({"entry_code": 50432, "init_result": 1})", false, 2, "Init NG"},
    };
    for (const auto& c : cases)
    {
        SetUp();
        set(c.szOptions);
        EXPECT_EQ(m_pHost->Start(), c.bStarted) << c.szOptions;
        EXPECT_EQ(packets().size(), c.nPackets) << c.szOptions;
        EXPECT_EQ(m_pHost->GetLastResultText(), c.szText);
    }
}

TEST_F(RND4HostTest, SilentAndFailingDevices)
{
    set(R"({"silent": true})");
    silent();
    EXPECT_FALSE(m_pHost->Start());
    EXPECT_FALSE(m_pHost->IsConnected());
    EXPECT_EQ(m_pHost->GetLastResultText(), "Magic string Init NG");

    SetUp();
    ASSERT_TRUE(m_pHost->Start());
    set(R"({"error_on": "09"})");
    RN_BYTE bSocket = 0;
    EXPECT_FALSE(m_pHost->OpenChannelByName("KORVA-CTRL", &bSocket));
    EXPECT_FALSE(m_pHost->IsConnected());
    EXPECT_EQ(m_pHost->GetLastResultText(), "recv Errror Command");

    SetUp();
    ASSERT_TRUE(m_pHost->Start());
    EXPECT_FALSE(m_pHost->OpenChannelByName("NO-SUCH", &bSocket));
    EXPECT_EQ(m_pHost->GetLastResultText(), "GetSocketID Faild Mapping NG1");
    ASSERT_TRUE(m_pHost->OpenChannelByName("KORVA-CTRL", &bSocket));
    EXPECT_EQ(m_pHost->GetLastResultText(), "Open Channel 0x2 OK");
    set(R"({"close_socket": 51})");
    EXPECT_FALSE(m_pHost->CloseChannel(bSocket));
    EXPECT_EQ(m_pHost->GetLastResultText(), "recv CloseRep to Closed Channel.");

    // A port that does not open clears the connected flag and sends nothing.
    m_pHost->SelectPort(9);
    EXPECT_FALSE(m_pHost->OpenChannelByName("KORVA-DATA", &bSocket));
    EXPECT_FALSE(m_pHost->IsConnected());
    EXPECT_EQ(m_pHost->GetLastResultText(), "I/F conection error (GetSocketID)");
}

// Socket 0 is the transaction channel: a device that maps a service to it opens no channel,
// so a kept channel never looks closed and its installer lock stays counted.
TEST_F(RND4HostTest, ServiceOnTheTransactionSocketIsRefused)
{
    ASSERT_TRUE(m_pHost->Start());
    set(R"({"sockets": {"KORVA-CTRL": 0, "KORVA-DATA": 64}})");
    RN_BYTE bSocket = 7;
    size_t nBefore = packets().size();
    EXPECT_FALSE(m_pHost->OpenChannelByName("KORVA-CTRL", &bSocket));
    EXPECT_EQ(m_pHost->GetLastResultText(), "GetSocketID NG2");
    EXPECT_EQ(bSocket, 7);
    EXPECT_EQ(packets().size(), nBefore + 1); // the GetSocketID alone
    EXPECT_TRUE(m_pHost->IsConnected());

    EXPECT_FALSE(m_pHost->OpenControl());
    EXPECT_EQ(m_application.HoldCount(), 0);
    // The other service still opens.
    ASSERT_TRUE(m_pHost->OpenChannelByName("KORVA-DATA", &bSocket));
    EXPECT_EQ(bSocket, 64);
}

TEST_F(RND4HostTest, VersionQueryPackets)
{
    ASSERT_TRUE(m_pHost->Start());
    // Replies from the device in packets of 4 payload bytes: the host grants a credit for each.
    set(R"({"max_from_device": 10})");
    EXPECT_STREQ(m_pHost->GetVersion().GetBuffer(), "0104");
    std::vector<std::string> log = packets();
    const std::string strCredit = "0000000b0100030202" "0001";
    std::vector<std::string> expected = {
        s_entry, s_init, "00000011010009" + ToHex("KORVA-CTRL"), "000000110100010202ffffffffffffffff",
        "0202000b0002" "7669010004"};
    // "@BDC PS\r\nvi:0104;\r\n" is 19 bytes: five packets, each after a credit of 1.
    for (int i = 0; i < 5; ++i)
        expected.push_back(strCredit);
    expected.push_back("0000000a010002020200");
    EXPECT_EQ(log, expected);
    EXPECT_EQ(report()["violations"], "");
    EXPECT_EQ(m_application.LockCalls(), 1);
    EXPECT_EQ(m_application.HoldCount(), 0);
    EXPECT_NE(m_application.Text().find("LO : send : vi\\x1\\x0\\x4\n"), std::string::npos);

    // "NA" and "BUSY" ask again with the second form; a second "NA" gives an empty version.
    set(R"({"versions": ["NA", "NA"]})");
    EXPECT_STREQ(m_pHost->GetVersion().GetBuffer(), "");
    EXPECT_EQ(split(report()["messages.KORVA-CTRL"], ',').back(), "7669010000");
    set(R"({"versions": ["BUSY", "0105"]})");
    EXPECT_STREQ(m_pHost->GetVersion().GetBuffer(), "0105");
}

TEST_F(RND4HostTest, AnAnswerAheadOfTheCreditReplyIsKept)
{
    // The answer and the reply to the host's Credit travel on different channels: either may
    // come first. Answers of one packet and of several, each asked twice ("NA" first).
    const struct
    {
        bool bAnswerFirst;
        int nMaxFromDevice;
    } cases[] = {{false, 64}, {true, 64}, {false, 10}, {true, 10}};
    for (const auto& c : cases)
    {
        SetUp();
        ASSERT_TRUE(m_pHost->Start());
        set(std::string(R"({"versions": ["NA", "0105"], "answer_first": )") + (c.bAnswerFirst ? "true" : "false") +
            ", \"max_from_device\": " + std::to_string(c.nMaxFromDevice) + "}");
        EXPECT_STREQ(m_pHost->GetVersion().GetBuffer(), "0105") << c.bAnswerFirst << " " << c.nMaxFromDevice;
        EXPECT_TRUE(m_pHost->IsConnected()) << c.bAnswerFirst << " " << c.nMaxFromDevice;
        EXPECT_EQ(split(report()["messages.KORVA-CTRL"], ','), (std::vector<std::string>{"7669010004", "7669010000"}));
        EXPECT_EQ(report()["violations"], "");
    }
}

TEST_F(RND4HostTest, ServiceReplyValues)
{
    const struct
    {
        std::string strReply;
        const char* szStatus;
    } statuses[] = {
        {"@BDC ST\r\nST:04;\r\n", "04"},
        {"@BDC ST\r\nxx;ST:10;yy:z;", "10"},
        {"@BDC ST\r\nST:04", ""},
        {std::string("@BDC ST2\r\n\x00\x05\x01\x01\x04", 15), "04"},
        {std::string("@BDC ST2\r\n\x00\x09\x05\x02\xAA\xBB\x01\x01\x0A\x01\x01\x2b", 22), "2B"},
        {std::string("@BDC ST2\r\n\x00\x05\x01\x03\x7f", 15), "7F"}, // a field cut short by the reply's end
        {"@BDC ST2\r\nxxPS:1;", "1"},
        {"other:ab;", "ab"},
        {"no value", ""},
    };
    for (const auto& s : statuses)
        EXPECT_EQ(CRND4HostBase::StatusValue(s.strReply), s.szStatus) << ToHex(s.strReply);
    EXPECT_EQ(CRND4HostBase::VersionValue("@BDC PS\r\nvi:01,AB;\r\n"), "01,AB");
    EXPECT_EQ(CRND4HostBase::VersionValue(":0104;"), "");
    EXPECT_EQ(CRND4HostBase::VersionValue("x;vi:0104"), "");
    EXPECT_EQ(CRND4HostBase::FlValue("@BDC PS\r\nfl:OK;x;"), "OK");

    // End to end: the status query over the control channel.
    ASSERT_TRUE(m_pHost->Start());
    set(R"({"status": ")" + ToHex(std::string("@BDC ST2\r\n\x00\x05\x01\x01\x04", 15)) + "\"}");
    CRNString strStatus;
    ASSERT_TRUE(m_pHost->GetStatus(&strStatus));
    EXPECT_STREQ(strStatus.GetBuffer(), "04");
    EXPECT_EQ(split(report()["messages.KORVA-CTRL"], ',').back(), "7374010001");
}

TEST_F(RND4HostTest, CreditsAnsweredAndRequested)
{
    ASSERT_TRUE(m_pHost->Start());
    // Device Credit commands while the host waits for the "vi" reply: one for the control
    // channel, one that would pass 0xFFFF, one for a socket without a channel.
    set(R"({"inject": [{"on": "service:vi", "packets": ["0000000b01000311020005",)"
        R"( "0000000b0100031202ffff", "0000000b01000313770001"]}]})");
    EXPECT_STREQ(m_pHost->GetVersion().GetBuffer(), "0104");
    EXPECT_EQ(report()["credit_answers"],
              "0000000a010083001102,0000000a010083071202,0000000a010083081377");

    // No send credit at the open; the first grant is 0 and is asked again at once.
    set(R"({"open_credit": 0, "grants": [0, 3]})");
    RN_BYTE bSocket = 0;
    ASSERT_TRUE(m_pHost->OpenChannelByName("KORVA-DATA", &bSocket));
    EXPECT_EQ(bSocket, 0x40);
    const RN_BYTE abData[3] = {'a', 'b', 'c'};
    ASSERT_TRUE(m_pHost->Write(bSocket, abData, 3, true));
    std::vector<std::string> log = packets();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[log.size() - 3], "0000000d0100044040fffeffff");
    EXPECT_EQ(log[log.size() - 2], "0000000d0100044040fffeffff");
    EXPECT_EQ(log.back(), "4040000900026162" "63");
    // A device that never grants credit is given up after the time-out.
    set(R"({"default_grant": 0})");
    silent();
    std::string strLong = rnfwtest::PatternBytes(2000, 2); // four packets, two of them without credit
    EXPECT_FALSE(m_pHost->Write(bSocket, reinterpret_cast<const RN_BYTE*>(strLong.data()), 2000, true));
    EXPECT_FALSE(m_pHost->IsConnected());
    m_pHost->SelectPort(3);
    answering();
    // A wrongly sized device Credit command ends the connection.
    set(R"({"inject": [{"on": "cmd:02", "packets": ["0000000c0100031140000100"]}]})");
    EXPECT_FALSE(m_pHost->CloseChannel(bSocket));
    EXPECT_FALSE(m_pHost->IsConnected());
}

TEST_F(RND4HostTest, EndlessDeviceDataIsGivenUp)
{
    // The version query ends empty within the time-out, and the channel holds no more than a
    // reply can use.
    for (const rnfwtest::EndlessD4Device& device : rnfwtest::EndlessD4Devices())
    {
        SetUp();
        ASSERT_TRUE(m_pHost->Start()) << device.szName;
        set(device.strOptions);
        if (device.bFillsAReply)
            answering();
        else
            silent();
        EXPECT_STREQ(m_pHost->GetVersion().GetBuffer(), "") << device.szName;
        rnfwtest::ExpectGivenUp(device, report());
        EXPECT_LE(m_pHost->GetPeakReceived(), RN_D4_MESSAGE_LIMIT) << device.szName;
        EXPECT_EQ(m_application.HoldCount(), 0) << device.szName;
    }
}

TEST_F(RND4HostTest, ReadKeepsWhatDoesNotFit)
{
    ASSERT_TRUE(m_pHost->Start());
    RN_BYTE bSocket = 0;
    ASSERT_TRUE(m_pHost->OpenChannelByName("KORVA-CTRL", &bSocket));
    unsigned nToDevice = 0, nFromDevice = 0;
    EXPECT_FALSE(m_pHost->GetPacketSizes(bSocket, &nToDevice, &nFromDevice));
    EXPECT_EQ(nToDevice, 512u);
    EXPECT_EQ(nFromDevice, 64u);
    const RN_BYTE abCommand[5] = {0x76, 0x69, 0x01, 0x00, 0x04};
    ASSERT_TRUE(m_pHost->Write(bSocket, abCommand, 5, true));
    unsigned nLength = 0;
    ASSERT_TRUE(m_pHost->Read(bSocket, nullptr, 0, &nLength));
    EXPECT_EQ(nLength, 19u);
    RN_BYTE abBuffer[32] = {0};
    EXPECT_FALSE(m_pHost->Read(bSocket, abBuffer, 5, &nLength));
    ASSERT_TRUE(m_pHost->Read(bSocket, abBuffer, sizeof(abBuffer), &nLength));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(abBuffer), nLength), "@BDC PS\r\nvi:0104;\r\n");
    EXPECT_FALSE(m_pHost->Read(77, abBuffer, sizeof(abBuffer), &nLength));
    EXPECT_FALSE(m_pHost->Read(bSocket, abBuffer, sizeof(abBuffer), nullptr));
}

TEST_F(RND4HostTest, FiveChannelsAtMost)
{
    set(R"({"sockets": {"S1": 11, "S2": 12, "S3": 13, "S4": 14, "S5": 15, "S6": 16}})");
    ASSERT_TRUE(m_pHost->Start());
    RN_BYTE bSocket = 0;
    for (const char* szName : {"S1", "S2", "S3", "S4", "S5"})
        ASSERT_TRUE(m_pHost->OpenChannelByName(szName, &bSocket)) << szName;
    size_t nBefore = packets().size();
    EXPECT_FALSE(m_pHost->OpenChannelByName("S6", &bSocket));
    std::vector<std::string> log = packets();
    ASSERT_EQ(log.size(), nBefore + 1);
    EXPECT_EQ(log.back(), "00000009010009" + ToHex("S6"));
    // Exit closes every open channel first.
    ASSERT_TRUE(m_pHost->Exit());
    log = packets();
    EXPECT_EQ(log.size(), nBefore + 1 + 6);
    EXPECT_EQ(log[nBefore + 1], "0000000a010002" "0b0b00");
    EXPECT_EQ(log.back(), s_exit);
}

TEST_F(RND4HostTest, StatusSheetJob)
{
    ASSERT_TRUE(m_pHost->Start());
    loadPackage("[A]\r\n1=\"1\"\r\n2=\"8\"", "");
    EXPECT_EQ(m_pHost->PrintStatusSheet(), 0);
    m_pFileManager->Clear();
    loadPackage("[A]\r\n1=\"1\"\r\n2=\"9\"\r\n[B]\r\n7=\"0\"", "");
    EXPECT_EQ(m_pHost->PrintStatusSheet(), 1);
    const std::string strRemote = "1b285208" "0000" + ToHex("REMOTE1");
    const std::string strJob = "1b401b40" + strRemote + ToHex("JS") + "040000000000" + ToHex("NC") + "02000000" +
                               "1b000000" "0d0a0d0a" + strRemote + ToHex("VI") + "02000000" + ToHex("LD") + "0000" +
                               "1b000000" "0c" "1b401b40" + strRemote + ToHex("JE") + "010000" "1b000000";
    EXPECT_EQ(strJob.size(), 2u * 93);
    EXPECT_EQ(report()["messages.KORVA-DATA"], strJob);
    EXPECT_EQ(m_application.HoldCount(), 0);
    EXPECT_NE(m_application.Text().find("LO : close KORVA-DATA suceed.\n"), std::string::npos);
}

TEST_F(RND4HostTest, FirmwarePartInChunks)
{
    std::string strPart = rnfwtest::PatternBytes(40000, 9);
    loadPackage("[A]\r\n1=\"1\"\r\n2=\"9\"\r\n[B]\r\n7=\"258\"\r\n[Z_1]\r\n1=\"Firmware\"\r\n3=\"1\"\r\n5=\"40000\"",
                strPart);
    ASSERT_TRUE(m_pHost->Start());
    EXPECT_FALSE(m_pHost->SendFirmwarePart(false, 1)); // no data channel yet
    set(R"({"max_to_device": 1024})");
    ASSERT_TRUE(m_pHost->OpenData());
    EXPECT_EQ(m_application.HoldCount(), 1);
    ASSERT_TRUE(m_pHost->SendFirmwarePart(false, 1));
    // 40010 bytes in chunks of 16 x 1018 = 16288: 16288, 16288, 7434.
    EXPECT_EQ(m_application.Progress(), (std::vector<int>{40, 81, 100}));
    RNUSBSimAccess::Report r = report();
    EXPECT_EQ(r["messages.KORVA-DATA"], "1b7c000500" "0102" "7f80bf" + ToHex(strPart));
    std::vector<std::string> sizes = split(r["sizes.KORVA-DATA"], ',');
    EXPECT_EQ(sizes.size(), 40u); // 39 full packets of 1018 bytes and one of 308
    EXPECT_EQ(sizes.front(), "1024");
    EXPECT_EQ(sizes.back(), "314");
    EXPECT_EQ(r["violations"], "");

    // The IPL form sends no header; packets of 16384 bytes or more make chunks of size - 6.
    m_application.Reset();
    ASSERT_TRUE(m_pHost->CloseData());
    set(R"({"max_to_device": 20000})");
    ASSERT_TRUE(m_pHost->OpenData());
    ASSERT_TRUE(m_pHost->SendFirmwarePart(true, 1));
    EXPECT_EQ(m_application.Progress(), (std::vector<int>{49, 99, 100}));
    EXPECT_EQ(split(report()["messages.KORVA-DATA"], ',').back(), ToHex(strPart));
    EXPECT_FALSE(m_pHost->SendFirmwarePart(true, 2)); // a part of size 0
    ASSERT_TRUE(m_pHost->CloseData());
    EXPECT_EQ(m_application.HoldCount(), 0);

    // A channel whose packets leave no room for data is refused.
    set(R"({"max_to_device": 6})");
    ASSERT_TRUE(m_pHost->OpenData());
    EXPECT_FALSE(m_pHost->SendFirmwarePart(true, 1));
    ASSERT_TRUE(m_pHost->CloseData());
}

TEST_F(RND4HostTest, DataTheDeviceSendsDuringALongSendIsDropped)
{
    // The host never reads the data channel: what the device sends there while a part goes
    // out, far more than a reply may hold, neither piles up nor ends the connection.
    std::string strPart = rnfwtest::PatternBytes(40000, 5);
    for (const char* szLast : {"true", "false"})
    {
        SetUp();
        loadPackage("[A]\r\n1=\"1\"\r\n2=\"9\"\r\n[B]\r\n7=\"258\"\r\n[Z_1]\r\n1=\"Firmware\"\r\n3=\"1\"\r\n5=\"40000\"",
                    strPart);
        ASSERT_TRUE(m_pHost->Start()) << szLast;
        set(std::string(R"({"max_to_device": 1024, "default_grant": 2, "send_data": {"last": )") + szLast + "}}");
        ASSERT_TRUE(m_pHost->OpenData()) << szLast;
        EXPECT_TRUE(m_pHost->SendFirmwarePart(false, 1)) << szLast;
        EXPECT_TRUE(m_pHost->IsConnected()) << szLast;
        RNUSBSimAccess::Report r = report();
        // The whole part went out (compared quietly: 80 kB of hexadecimal text).
        EXPECT_TRUE(r["messages.KORVA-DATA"] == "1b7c000500" "0102" "7f80bf" + ToHex(strPart))
            << szLast << ": " << r["messages.KORVA-DATA"].size() / 2 << " bytes";
        const int nSent = std::stoi(r["send_data_sent"]);
        EXPECT_GT(nSent * 58, static_cast<int>(RN_D4_MESSAGE_LIMIT)) << szLast;
        EXPECT_EQ(m_pHost->GetDiscardedReceived(), static_cast<size_t>(nSent) * 58) << szLast;
        EXPECT_EQ(m_pHost->GetPeakReceived(), 0u) << szLast;
        ASSERT_TRUE(m_pHost->CloseData()) << szLast;
        // The control channel still keeps its replies.
        set(R"({"send_data": null})");
        EXPECT_STREQ(m_pHost->GetVersion().GetBuffer(), "0104") << szLast;
    }
}

TEST_F(RND4HostTest, FlCommands)
{
    ASSERT_TRUE(m_pHost->Start());
    EXPECT_TRUE(m_pHost->SendFl1());
    EXPECT_EQ(split(report()["messages.KORVA-CTRL"], ',').back(), "666c010001");
    set(R"({"fl": "@BDC PS\r\nfl:NG;\r\n"})");
    EXPECT_FALSE(m_pHost->SendFl3());
    EXPECT_EQ(split(report()["messages.KORVA-CTRL"], ',').back(), "666c010003");
    // With the control channel kept open the command opens no channel of its own.
    set(R"({"fl": "@BDC PS\r\nfl:OK;\r\n"})");
    ASSERT_TRUE(m_pHost->OpenControl());
    size_t nBefore = packets().size();
    EXPECT_TRUE(m_pHost->SendFl3());
    std::vector<std::string> log = packets();
    EXPECT_EQ(log[nBefore], "0202000b0002" "666c010003");
    EXPECT_TRUE(m_pHost->CloseControl());
    EXPECT_EQ(m_application.HoldCount(), 0);
}

} // namespace
