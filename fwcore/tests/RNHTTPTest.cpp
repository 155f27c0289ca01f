// Tests of CRNHTTP against raw TCP capture servers on loopback: exact request bytes, status, pieces, time-out.
// ctest-labels: threaded
#include "RNHTTP.h"

#include "RNFWFileManager.h"
#include "RNFWTestSupport.h"
#include "RNStopWatch.h"
#include "RNTestFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

using rnfwtest::CaptureServer;

namespace
{

// Drives CRNHTTP's Get and Post against a capture server on loopback and compares the captured
// bytes, the returned status, the progress values and the log text with fixed expectations. SetUp
// starts the server and loads a two-part package, and the get and post helpers wrap the sender's
// pointer parameters. The server's request list grows through a test, so WaitRequests takes a
// running total and the newest request is the last one. A reply, hold or pace has to be set before
// the call it is meant for.
const std::string s_boundary = "---------------------------GPUMHEL7GSOOKMPYJKMO2746";

class RNHTTPTest : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so no test starts without a listening
    // server and a loaded package.
    void SetUp() override
    {
        ASSERT_TRUE(m_server.Start(80));
        m_server.SetReply("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
        m_strAddress = CRNString(m_server.Host().c_str());
        m_part = rnfwtest::PatternBytes(100000, 5);
        // The sizes under key 5 have to match the data behind the header: 100000 for m_part and 5
        // for the trailing abcde. A new length for m_part needs a new literal here too.
        std::string strPath = rnfwtest::WriteFile(
            m_folder.Path("p.rcx"), rnfwtest::RcxBytes("[A]\r\n1=\"1\"\r\n2=\"8\"\r\n[Z_1]\r\n1=\"Firmware\"\r\n3=\"1\"\r\n"
                                                      "5=\"100000\"\r\n[Z_2]\r\n1=\"Web\"\r\n3=\"1\"\r\n5=\"5\"",
                                                      m_part + "abcde"));
        ASSERT_EQ(m_fileManager.LoadHeader(CRNString(strPath.c_str())), 0);
    }
    // The progress reported is the percentage times dWeight plus nOffset, so the defaults of 1.0
    // and 0 leave it as the plain percentage.
    int get(const char* szPath, const char* szPassword, double dWeight = 1.0, int nOffset = 0)
    {
        CRNString strPath(szPath), strPassword(szPassword);
        return m_sender.Get(&m_strAddress, &strPath, &strPassword, dWeight, nOffset);
    }
    int post(const char* szPath, const char* szPassword, int nPart, double dWeight = 1.0, int nOffset = 0)
    {
        CRNString strPath(szPath), strPassword(szPassword);
        return m_sender.Post(&m_strAddress, &strPath, &strPassword, nPart, dWeight, nOffset);
    }
    // A package whose part 1 is far more than the connection's buffers hold; answers the part.
    std::string loadLargePart()
    {
        std::string strPart = rnfwtest::PatternBytes(16u << 20, 9);
        std::string strPath = rnfwtest::WriteFile(
            m_folder.Path("big.rcx"),
            rnfwtest::RcxBytes("[A]\r\n1=\"1\"\r\n2=\"8\"\r\n[Z_1]\r\n1=\"Firmware\"\r\n3=\"1\"\r\n5=\"" +
                                   std::to_string(strPart.size()) + "\"",
                               strPart));
        // Drops the package SetUp loaded, so that the large part is the one posted as number 1.
        m_fileManager.Clear();
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_EQ(m_fileManager.LoadHeader(CRNString(strPath.c_str())), 0);
        return strPart;
    }

    RNTestFolder m_folder;
    CaptureServer m_server{CaptureServer::MODE_HTTP};
    // Declared before the file manager and the sender, which are built with its address: members
    // are constructed in this order and destroyed in reverse.
    rnfwtest::RecordingApplication m_application;
    CRNFWFileManager m_fileManager{&m_application};
    CRNHTTP m_sender{&m_application, &m_fileManager};
    CRNString m_strAddress;
    std::string m_part;
};

TEST_F(RNHTTPTest, CredentialsAndStatusLine)
{
    // The user name is empty, so the encoded text is a colon and the password: an empty password
    // encodes ":" to Og==, and "foo" encodes ":foo" to OmZvbw==.
    EXPECT_EQ(CRNHTTP::Credentials(""), "Og==");
    EXPECT_EQ(CRNHTTP::Credentials("f"), "OmY=");
    EXPECT_EQ(CRNHTTP::Credentials("fo"), "OmZv");
    EXPECT_EQ(CRNHTTP::Credentials("foo"), "OmZvbw==");
    // The password ends at its first NUL, so these 7 bytes encode as ":pw" and the rest is
    // dropped.
    EXPECT_EQ(CRNHTTP::Credentials(std::string("pw\0rest", 7)), "OnB3");
    EXPECT_EQ(CRNHTTP::StatusCode("HTTP/1.1 401 Unauthorized\r\n"), 401);
    // The code counts only when it is three digits with a space behind them. A line cut off right
    // after 200 gives 0, the same as no status at all.
    EXPECT_EQ(CRNHTTP::StatusCode("HTTP/1.1 200"), 0);
    EXPECT_EQ(CRNHTTP::StatusCode("HTTP/1.1 2x0 OK"), 0);
    EXPECT_EQ(CRNHTTP::StatusCode("HTTP/1.1  OK"), 0);
    EXPECT_EQ(CRNHTTP::StatusCode(""), 0);
}

TEST_F(RNHTTPTest, GetRequestBytes)
{
    EXPECT_TRUE(m_sender.IsInitialized());
    EXPECT_EQ(m_sender.GetType(), -1);
    // Types -1, 0 and 1 send the Authorization line even for an empty password, while type 2
    // leaves it out although a password is passed.
    const struct
    {
        int nType;
        const char* szPassword;
        std::string strRequest;
    } cases[] = {
        {-1, "pw", "GET /dnver.htm HTTP/1.1\r\nAccept: */*\r\nAuthorization: Basic OnB3\r\nConnection: Keep-Alive\r\n\r\n"},
        {0, "", "GET /dnver.htm HTTP/1.1\r\nAccept: */*\r\nAuthorization: Basic Og==\r\nConnection: Keep-Alive\r\n\r\n"},
        {1, "pw", "GET /dnver.htm HTTP/1.1\r\nAccept: */*\r\nAuthorization: Basic OnB3\r\nConnection: Keep-Alive\r\n\r\n"},
        {2, "pw", "GET /dnver.htm HTTP/1.1\r\nAccept: */*\r\nConnection: Keep-Alive\r\n\r\n"},
    };
    size_t nCount = 0;
    for (const auto& c : cases)
    {
        m_sender.SetType(c.nType);
        EXPECT_EQ(get("/dnver.htm", c.szPassword, 0.5, 50), 200) << c.nType;
        std::vector<std::string> requests = m_server.WaitRequests(++nCount);
        ASSERT_EQ(requests.size(), nCount);
        EXPECT_EQ(requests.back(), c.strRequest) << c.nType;
    }
    // One piece: 100 % weighted by 0.5 with offset 50.
    EXPECT_EQ(m_application.Progress(), (std::vector<int>{100, 100, 100, 100}));
    std::string strLog = m_application.Text();
    // The log shows the request without its Authorization line: Connection follows Accept
    // directly. The two checks below make sure that neither the header name nor the encoded
    // password appears for the types that do send them.
    EXPECT_NE(strLog.find("HTTP : Get()\nsend:\nGET /dnver.htm HTTP/1.1\r\nAccept: */*\r\nConnection: Keep-Alive"),
              std::string::npos);
    EXPECT_EQ(strLog.find("Authorization"), std::string::npos);
    EXPECT_EQ(strLog.find("OnB3"), std::string::npos);
    EXPECT_NE(strLog.find("recv:\nHTTP/1.1 200 OK"), std::string::npos);

    // An HTTP error status is handed to the caller unchanged, while a reply that is no status line
    // gives 0.
    m_server.SetReply("HTTP/1.1 401 Unauthorized\r\n\r\n");
    EXPECT_EQ(get("/firmwareupdate/", "wrong"), 401);
    m_server.SetReply("garbage\r\n");
    EXPECT_EQ(get("/", ""), 0);
}

TEST_F(RNHTTPTest, PostRequestBytes)
{
    m_sender.SetType(0);
    m_server.SetReply("HTTP/1.1 201 Created\r\n\r\n");
    ASSERT_EQ(post("/data_check.cgi", "pw", 2, 0.33, 33), 201);
    const std::string strPartHeader = s_boundary +
                                      "\r\nContent-Disposition: form-data; name=\"f\"; filename=\"DUMMY.DAT\"\r\n"
                                      "Content-Type: application/octet-stream\r\n\r\n";
    const std::string strClosing = "\r\n" + s_boundary + "--\r\n";
    // The expected Content-Length is taken from this assembled body, so the length covers the
    // part's header lines and the closing boundary as well as the 5 data bytes.
    const std::string strExpectedBody = strPartHeader + "abcde" + strClosing;
    std::vector<std::string> requests = m_server.WaitRequests(1);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], "POST /data_check.cgi HTTP/1.1\r\nAccept: */*\r\nContent-Type: multipart/form-data; boundary=" +
                               s_boundary + "\r\nContent-Length: " + std::to_string(strExpectedBody.size()) +
                               "\r\nAuthorization: Basic OnB3\r\nConnection: Keep-Alive\r\n\r\n" + strExpectedBody);
}

TEST_F(RNHTTPTest, PostOfALargePartInPieces)
{
    m_sender.SetType(2);
    ASSERT_EQ(post("/DOWN/FIRMWAREUPDATE/MAIN", "pw", 1, 0.33, 33), 200);
    std::vector<std::string> requests = m_server.WaitRequests(1);
    ASSERT_EQ(requests.size(), 1u);
    // Type 2 names the form field fname, where type 0 in the test above uses f.
    const std::string strPartHeader = s_boundary +
                                      "\r\nContent-Disposition: form-data; name=\"fname\"; filename=\"DUMMY.DAT\"\r\n"
                                      "Content-Type: application/octet-stream\r\n\r\n";
    const std::string strBody = strPartHeader + m_part + "\r\n" + s_boundary + "--\r\n";
    const std::string strHeader = "POST /DOWN/FIRMWAREUPDATE/MAIN HTTP/1.1\r\nAccept: */*\r\nContent-Type: "
                                  "multipart/form-data; boundary=" +
                                  s_boundary + "\r\nContent-Length: " + std::to_string(strBody.size()) +
                                  "\r\nConnection: Keep-Alive\r\n\r\n";
    EXPECT_EQ(requests[0], strHeader + strBody);
    // Pieces of 40960 bytes, the first carrying the headers; progress after each.
    size_t nTotal = strHeader.size() + strBody.size();
    std::vector<int> expected;
    // The percentage is cut to a whole number before it is weighted, and the result is cut again.
    // With a total a little over 100000 bytes, 40960 sent is 40 %, which gives 40 * 0.33 + 33 =
    // 46.2, reported as 46; 81920 sent is 81 %, reported as 59.
    for (size_t nSent : {size_t(40960), size_t(81920), nTotal})
        expected.push_back(static_cast<int>(static_cast<int>(nSent * 100 / nTotal) * 0.33 + 33));
    EXPECT_EQ(m_application.Progress(), expected);
    std::string strLog = m_application.Text();
    size_t nSends = 0;
    for (size_t n = strLog.find("sock : send.\n"); n != std::string::npos; n = strLog.find("sock : send.\n", n + 1))
        ++nSends;
    EXPECT_EQ(nSends, 3u);
    EXPECT_NE(strLog.find("HTTP : Post() return 200.\n"), std::string::npos);
}

TEST_F(RNHTTPTest, FailuresGiveStatusZero)
{
    // Silence: no reply within the reply time-out.
    m_server.SetReply("");
    // The value is added to a base of 10000 ms, so -9800 leaves a reply time-out of 200 ms.
    m_sender.SetTimeout(-9800);
    CRNStopWatch watch(0);
    watch.Start();
    EXPECT_EQ(get("/", "pw"), 0);
    EXPECT_EQ(post("/update.cgi", "pw", 2), 0);
    watch.Lap();
    // Both time-outs waited out; a socket's wait is whole milliseconds, its fraction cut.
    EXPECT_GE(watch.GetElapsed(), 2 * (200 - 1));
    EXPECT_NE(m_application.Text().find("sock : exception.\n"), std::string::npos);
    // Both requests went out in full before the wait for a reply began, so status 0 doesn't mean
    // that the device received nothing.
    EXPECT_EQ(m_server.WaitRequests(2).size(), 2u);

    // A part that cannot be read, and a device that does not listen.
    EXPECT_EQ(post("/update.cgi", "pw", 9), 0);
    EXPECT_NE(m_application.Text().find("HTTP : ReadFirmData() failed.\n"), std::string::npos);
    CaptureServer other(CaptureServer::MODE_HTTP);
    // Get takes no port, so it tries port 80 on this server's host, where only port 81 is listened
    // to.
    ASSERT_TRUE(other.Start(81));
    CRNString strNobody(other.Host().c_str()), strPath("/"), strPassword("");
    EXPECT_EQ(m_sender.Get(&strNobody, &strPath, &strPassword, 1.0, 0), 0);
    // Still the two connections of the silent calls: the unreadable part failed before a
    // connection to the server was made.
    EXPECT_EQ(m_server.Connections(), 2u);
}

TEST_F(RNHTTPTest, OverLongTextsAreRefused)
{
    std::string strLong(3000, 'p');
    // Base64 makes the password longer: 3000 characters and the colon are 3001 bytes, which encode
    // to 4004 characters.
    EXPECT_EQ(get("/", strLong.c_str()), 0);
    EXPECT_EQ(post("/update.cgi", strLong.c_str(), 2), 0);
    EXPECT_EQ(get(("/" + strLong).c_str(), "pw"), 0);
    // Type 2 sends no credentials, so here the path alone causes the refusal.
    m_sender.SetType(2);
    EXPECT_EQ(post(("/" + strLong).c_str(), "", 2), 0);
    // Nothing was sent; the longest password that fits still goes out.
    EXPECT_EQ(m_server.Connections(), 0u);
    // Back to a type that sends credentials, or the password's length would not matter. 1400
    // characters and the colon encode to 1868 characters.
    m_sender.SetType(0);
    EXPECT_EQ(get("/", std::string(1400, 'p').c_str()), 200);
    EXPECT_EQ(m_server.Connections(), 1u);
    // A run of 20 would come from one of the long passwords or paths, so none of them reached the
    // log.
    EXPECT_EQ(m_application.Text().find(std::string(20, 'p')), std::string::npos);
}

TEST_F(RNHTTPTest, AServerThatStopsReadingFailsThePostWithinTheTimeOut)
{
    // More than the connection's buffers hold, to a server that reads nothing: the POST
    // fails once nothing has moved for the time-out (here 300 ms), and the connection is
    // closed, so what the server reads at last ends short. A slow reader gets it all (its
    // reply is then waited for as long as a busy machine makes the reader take).
    const std::string strPart = loadLargePart();
    // 10000 - 9700 gives the 300 ms.
    m_sender.SetTimeout(-9700);
    m_server.Hold(true);
    auto start = std::chrono::steady_clock::now();
    // The post runs on its own thread, so that a sender that hangs becomes a failed assertion
    // instead of a test that never ends.
    std::future<int> status = std::async(std::launch::async, [&] { return post("/cgi_page_down", "pw", 1); });
    const bool bReturned =
        status.wait_for(std::chrono::milliseconds(RNTestEventTimeout())) == std::future_status::ready;
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Has to come before the assertion. The destructor of a future from std::async waits for its
    // task, so leaving the test while the server still holds could block for as long as the post
    // does.
    m_server.Hold(false);
    ASSERT_TRUE(bReturned) << "a server that reads nothing holds the sender";
    EXPECT_EQ(status.get(), 0);
    // The bound lies 50 ms under the time-out to allow for timer inaccuracy; it shows that the
    // sender waited and did not fail at once.
    EXPECT_GE(elapsed, std::chrono::milliseconds(250));
    EXPECT_NE(m_application.Text().find("sock : exception.\n"), std::string::npos);
    std::vector<std::string> requests = m_server.WaitRequests(1);
    ASSERT_EQ(requests.size(), 1u) << "the connection was not closed";
    EXPECT_LT(requests[0].size(), strPart.size());

    m_server.SetPace(16384, 2);
    // Taking off the base of 10000 ms makes the time-out exactly RNTestEventTimeout().
    m_sender.SetTimeout(RNTestEventTimeout() - 10000);
    EXPECT_EQ(post("/cgi_page_down", "pw", 1), 200);
    requests = m_server.WaitRequests(2);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[1].find(strPart), std::string::npos);
}

TEST_F(RNHTTPTest, AnAnswerBeforeThePartWentOutWholeIsNoSuccess)
{
    // The device takes the first 64 KiB, answers at once and reads no more: the send stops
    // part-way, and whatever the device said, the part was not delivered.
    const std::string strPart = loadLargePart();
    m_sender.SetTimeout(-9700);
    m_server.SetEarlyReply(65536);
    size_t nCount = 0;
    // A success and an error reply both have to end in 0: the unfinished send decides, not the
    // status the device sent.
    for (const char* szReply : {"HTTP/1.1 200 OK\r\n\r\n", "HTTP/1.1 500 Internal Server Error\r\n\r\n"})
    {
        m_server.SetReply(szReply);
        std::future<int> status = std::async(std::launch::async, [&] { return post("/cgi_page_down", "pw", 1); });
        const bool bReturned =
            status.wait_for(std::chrono::milliseconds(RNTestEventTimeout())) == std::future_status::ready;
        // Lets the server read on to the end of the closed connection, so that this round's
        // request is recorded before the next round starts.
        m_server.Hold(false);
        ASSERT_TRUE(bReturned) << szReply;
        EXPECT_EQ(status.get(), 0) << szReply;
        std::vector<std::string> requests = m_server.WaitRequests(++nCount);
        ASSERT_EQ(requests.size(), nCount) << szReply;
        EXPECT_LT(requests.back().size(), strPart.size()) << szReply;
    }
    EXPECT_NE(m_application.Text().find("HTTP : Post() return 0.\n"), std::string::npos);
    // The log has to agree with the returned value, so the device's 200 must not show up as the
    // result of the post.
    EXPECT_EQ(m_application.Text().find("HTTP : Post() return 200.\n"), std::string::npos);
}

} // namespace
