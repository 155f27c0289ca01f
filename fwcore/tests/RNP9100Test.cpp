// Tests of CRNP9100 against a raw TCP capture server on loopback: header and part bytes, pieces, failures and
// the send time-out.
// ctest-labels: threaded
#include "RNP9100.h"

#include "RNFWFileManager.h"
#include "RNFWTestSupport.h"
#include "RNTestFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

using rnfwtest::CaptureServer;

namespace
{

class RNP9100Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.Start(9100));
        m_strAddress = CRNString(m_server.Host().c_str());
        m_part = rnfwtest::PatternBytes(100000, 6);
    }
    void load(int nKind)
    {
        loadPart(nKind, m_part);
    }
    // Part 1 is the part given, part 2 is empty.
    void loadPart(int nKind, const std::string& strPart)
    {
        m_fileManager.Clear();
        std::string strHeader = "[A]\r\n1=\"1\"\r\n2=\"" + std::to_string(nKind) +
                                "\"\r\n[B]\r\n7=\"513\"\r\n[Z_1]\r\n1=\"Firmware\"\r\n3=\"1\"\r\n5=\"" +
                                std::to_string(strPart.size()) + "\"\r\n[Z_2]\r\n1=\"Web\"\r\n3=\"1\"\r\n5=\"0\"";
        std::string strPath = rnfwtest::WriteFile(m_folder.Path("p.rcx"), rnfwtest::RcxBytes(strHeader, strPart));
        ASSERT_EQ(m_fileManager.LoadHeader(CRNString(strPath.c_str())), 0);
    }

    RNTestFolder m_folder;
    CaptureServer m_server{CaptureServer::MODE_RAW};
    rnfwtest::RecordingApplication m_application;
    CRNFWFileManager m_fileManager{&m_application};
    CRNP9100 m_sender{&m_application, &m_fileManager};
    CRNString m_strAddress;
    std::string m_part;
};

TEST_F(RNP9100Test, PartWithTheIPLHeader)
{
    load(9);
    EXPECT_TRUE(m_sender.IsInitialized());
    ASSERT_TRUE(m_sender.Send(&m_strAddress, 1));
    std::vector<std::string> received = m_server.WaitRequests(1);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], std::string("\x1B\x7C\x00\x05\x00\x02\x01\x7F\x80\xBF", 10) + m_part);
    // 100010 bytes in pieces of 40960, 40960 and 18090.
    EXPECT_EQ(m_application.Progress(), (std::vector<int>{40, 81, 100}));
}

TEST_F(RNP9100Test, OtherKindsAndFailures)
{
    load(8);
    ASSERT_TRUE(m_sender.Send(&m_strAddress, 1));
    std::vector<std::string> received = m_server.WaitRequests(1);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], m_part);

    // A part of size 0, a missing part, and a device that does not listen.
    EXPECT_FALSE(m_sender.Send(&m_strAddress, 2));
    EXPECT_FALSE(m_sender.Send(&m_strAddress, 7));
    CaptureServer other(CaptureServer::MODE_RAW);
    ASSERT_TRUE(other.Start(9101));
    CRNString strNobody(other.Host().c_str());
    EXPECT_FALSE(m_sender.Send(&strNobody, 1));
    EXPECT_EQ(m_server.Connections(), 1u);
}

TEST_F(RNP9100Test, APeerThatStopsReadingFailsTheSendWithinTheTimeOut)
{
    // More than the connection's buffers hold, to a peer that takes the connection and
    // reads nothing: the send fails once nothing has moved for the time-out, and the
    // connection is closed, so what the peer reads at last ends short.
    const std::string strPart = rnfwtest::PatternBytes(16u << 20, 7);
    loadPart(8, strPart);
    m_server.Hold(true);
    m_sender.SetTimeout(300);
    auto start = std::chrono::steady_clock::now();
    std::future<bool> sent = std::async(std::launch::async, [&] { return m_sender.Send(&m_strAddress, 1); });
    const bool bReturned =
        sent.wait_for(std::chrono::milliseconds(RNTestEventTimeout())) == std::future_status::ready;
    const auto elapsed = std::chrono::steady_clock::now() - start;
    m_server.Hold(false);
    ASSERT_TRUE(bReturned) << "a peer that reads nothing holds the sender";
    EXPECT_FALSE(sent.get());
    EXPECT_GE(elapsed, std::chrono::milliseconds(250));
    std::vector<std::string> received = m_server.WaitRequests(1);
    ASSERT_EQ(received.size(), 1u) << "the connection was not closed";
    EXPECT_LT(received[0].size(), strPart.size());
}

TEST_F(RNP9100Test, APeerThatKeepsReadingGetsEveryByte)
{
    // A slow reader that takes longer than the time-out to read it all, and a pause shorter
    // than the time-out (a minute unless set). The time-out leaves room for a reader's thread
    // that a busy machine holds back now and then.
    const std::string strPart = rnfwtest::PatternBytes(16u << 20, 8);
    loadPart(8, strPart);
    m_server.SetPace(16384, 2);
    m_sender.SetTimeout(1500);
    ASSERT_TRUE(m_sender.Send(&m_strAddress, 1));
    std::vector<std::string> received = m_server.WaitRequests(1);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_TRUE(received[0] == strPart) << received[0].size();

    CRNP9100 fresh(&m_application, &m_fileManager);
    m_server.SetPace(65536, 0);
    m_server.Hold(true);
    std::future<bool> sent = std::async(std::launch::async, [&] { return fresh.Send(&m_strAddress, 1); });
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    m_server.Hold(false);
    EXPECT_TRUE(sent.get());
    received = m_server.WaitRequests(2);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_TRUE(received[1] == strPart) << received[1].size();
}

} // namespace
