// CRNSock on loopback against socat as an independent peer, and TCP sends that the system delivers in parts.
// ctest-labels: threaded
#include "RNModuleInstance.h"
#include "RNProperty.h"
#include "RNSleep.h"
#include "RNSockTestSupport.h"
#include "RNTestCaught.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace
{
// socat started with the arguments, ended at the end of the scope.
class RNTestSocat
{
public:
    explicit RNTestSocat(const std::vector<std::string>& args) : m_pid(-1)
    {
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>("socat"));
        for (const std::string& strArg : args)
            argv.push_back(const_cast<char*>(strArg.c_str()));
        argv.push_back(nullptr);
        if (posix_spawnp(&m_pid, "socat", nullptr, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
    }
    ~RNTestSocat()
    {
        if (m_pid > 0)
        {
            kill(m_pid, SIGTERM);
            int nStatus = 0;
            waitpid(m_pid, &nStatus, 0);
        }
    }
    bool Started() const { return m_pid > 0; }

private:
    pid_t m_pid;
};

// Sends the text until socat echoes it (it may not listen yet); the echo. On a busy machine
// an echo can come after the next try was sent, so echoes of earlier tries and texts still
// queued are passed over.
std::string echoed(RNSockTestInstance& instance, const std::string& strText)
{
    instance.Param("timeout", 100);
    std::string strPassedOver;
    const RNTestClock clock;
    while (clock.Elapsed() < RNTestEventTimeout())
    {
        instance.Write(strText);
        // Reads until the text comes back, or until a read times out and the text goes again.
        for (;;)
        {
            std::string strEcho;
            const RNCaught caught = RNCatchOf([&] { strEcho = instance.Read(); });
            if (caught.bThrown && caught.strClass != "ERNTimeoutException")
                return "failed: " + caught.strMessage;
            if (caught.bThrown)
                break;
            if (strEcho == strText)
                return strEcho;
            strPassedOver += " \"" + strEcho.substr(0, 16) + "\"";
            if (clock.Elapsed() >= RNTestEventTimeout())
                break;
        }
    }
    return "no echo; passed over:" + strPassedOver;
}
} // namespace

TEST(RNSockPosixTest, UdpRoundTripsWithSocat)
{
    RNSockTestApi api;
    const int nPort = RNTestFreePort();
    RNTestSocat socat({"UDP4-RECVFROM:" + std::to_string(nPort) + ",bind=127.0.0.1,fork", "EXEC:cat"});
    ASSERT_TRUE(socat.Started()) << "socat (tools/packages.txt) is missing";
    api.Const("fromAddressPath", "Seen.Host");
    api.Const("fromPortPath", "Seen.Port");
    RNSockTestInstance instance(api);
    instance.Param("toAddress", "127.0.0.1");
    instance.Param("toPort", nPort);
    instance.Stream()->Open(RN_OPEN_MODE_READWRITE_EMPTY);
    EXPECT_EQ("first", echoed(instance, "first"));
    const std::string strLarge(1400, 'z');
    EXPECT_EQ(strLarge, echoed(instance, strLarge));
    EXPECT_STREQ("127.0.0.1", instance.FindProperty("Seen.Host")->AsString().GetBuffer());
    EXPECT_EQ(nPort, instance.FindProperty("Seen.Port")->AsLong());
}

TEST(RNSockPosixTest, TcpRoundTripsWithSocat)
{
    RNSockTestApi api;
    const int nPort = RNTestFreePort("127.0.0.1", RN_SOCKET_KIND_TCP);
    RNTestSocat socat({"TCP4-LISTEN:" + std::to_string(nPort) + ",bind=127.0.0.1,reuseaddr", "PIPE"});
    ASSERT_TRUE(socat.Started()) << "socat (tools/packages.txt) is missing";
    api.Const("protocol", "tcp");
    RNSockTestInstance instance(api);
    instance.Param("toAddress", "127.0.0.1");
    instance.Param("toPort", nPort);
    // Until socat listens the connection is refused, and so is the send on it; socat starts
    // as soon as a busy machine lets it.
    bool bSent = false;
    const RNTestClock clock;
    while (!bSent && clock.Elapsed() < RNTestEventTimeout())
    {
        instance.Stream()->Open(RN_OPEN_MODE_READWRITE_EMPTY);
        bSent = !RNCatchOf([&] { instance.Write("over tcp"); }).bThrown;
        if (!bSent)
        {
            instance.Stream()->Close();
            RNSleep(20);
        }
    }
    ASSERT_TRUE(bSent);
    EXPECT_EQ("over tcp", instance.Read());
}

namespace
{
void ignoreSignal(int) {}
} // namespace

TEST(RNSockPosixTest, ATcpWriteSendsEveryByteWhenTheSystemTakesThemInParts)
{
    RNSockTestApi api;
    RNTestPeer listener("127.0.0.1", RN_SOCKET_KIND_TCP);
    api.Const("protocol", "tcp");
    RNSockTestInstance instance(api);
    instance.Param("toAddress", "127.0.0.1");
    instance.Param("toPort", listener.Port());
    instance.Stream()->Open(RN_OPEN_MODE_READWRITE_EMPTY);
    CRNSocket accepted = listener.socket.Accept();

    // A signal that interrupts a blocked send makes it return the part sent so far.
    struct sigaction action = {};
    struct sigaction previous = {};
    action.sa_handler = ignoreSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR1, &action, &previous);
    const std::string strData(16 * 1024 * 1024, 'd');
    std::atomic<bool> bWritten{false};
    RNCaught caught;
    pthread_t writerThread = pthread_self();
    std::atomic<bool> bStarted{false};
    std::thread writer(
        [&]
        {
            writerThread = pthread_self();
            bStarted = true;
            caught = RNCatchOf([&] { instance.Write(strData); });
            bWritten = true;
        });
    while (!bStarted)
        RNSleep(1);
    // The peer reads nothing yet, so the send blocks once the buffers are full.
    for (int i = 0; i < 5 && !bWritten; ++i)
    {
        RNSleep(50);
        pthread_kill(writerThread, SIGUSR1);
    }
    size_t nReceived = 0;
    std::vector<char> buffer(1 << 16);
    while (nReceived < strData.size())
    {
        if (RNCatchOf([&] { accepted.WaitReadable(RNTestEventTimeout()); }).bThrown)
            break;
        nReceived += static_cast<size_t>(accepted.Recv(buffer.data(), static_cast<int>(buffer.size())));
    }
    writer.join();
    sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_FALSE(caught.bThrown) << caught.strMessage;
    EXPECT_EQ(strData.size(), nReceived);
    accepted.Close();
}
