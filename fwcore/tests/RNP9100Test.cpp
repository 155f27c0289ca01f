// Tests of CRNP9100 against a raw TCP capture server on loopback: header and part bytes, pieces and failures.
// ctest-labels: threaded
#include "RNP9100.h"

#include "RNFWFileManager.h"
#include "RNFWTestSupport.h"
#include "RNTestFolder.h"

#include <gtest/gtest.h>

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
        m_fileManager.Clear();
        std::string strHeader = "[A]\r\n1=\"1\"\r\n2=\"" + std::to_string(nKind) +
                                "\"\r\n[B]\r\n7=\"513\"\r\n[Z_1]\r\n1=\"Firmware\"\r\n3=\"1\"\r\n5=\"100000\"\r\n"
                                "[Z_2]\r\n1=\"Web\"\r\n3=\"1\"\r\n5=\"0\"";
        std::string strPath = rnfwtest::WriteFile(m_folder.Path("p.rcx"), rnfwtest::RcxBytes(strHeader, m_part));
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

} // namespace
