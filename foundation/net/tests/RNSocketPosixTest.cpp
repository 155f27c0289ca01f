// CRNSocket on POSIX: Winsock values for errno, no SIGPIPE, descriptors above 1023, buffer minimums, a plain
// POSIX peer. ctest-labels: threaded
#include "RNSocket.h"
#include "RNSocketTestSupport.h"
#include "RNWinsockErrors.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
::testing::Environment* const g_pSocketEnvironment =
    ::testing::AddGlobalTestEnvironment(new rntest::SocketEnvironment);

// The descriptor the next socket gets: the lowest free one (the tests run on one thread).
int nextDescriptor()
{
    // The number is free again after the close, so it stays right only until something else opens
    // or closes a descriptor. Callers ask directly before Create.
    int nFd = dup(0);
    close(nFd);
    return nFd;
}

// Reads the option from the system by descriptor number, past CRNSocket, so a test sees what
// Create really set. A failed read marks the test as failed and answers 0.
int intOption(int nFd, int nLevel, int nName)
{
    int nValue = 0;
    socklen_t nLength = sizeof(nValue);
    EXPECT_EQ(0, getsockopt(nFd, nLevel, nName, &nValue, &nLength));
    return nValue;
}
} // namespace

TEST(RNSocketPosixTest, ErrnoBecomesTheWinsockValue)
{
    CRNSocket udp;
    udp.Create(RN_SOCKET_KIND_UDP);
    // This is a documentation address that no local interface should carry, so the bind fails on
    // the address. Port 0 rules out a port conflict as the cause.
    CRNSocketAddress foreign(RN_SOCKET_KIND_UDP, "203.0.113.5", 0);
    RNCaught t = RNCatchOf([&] { udp.Bind(&foreign); });
    EXPECT_EQ(RN_WSAEADDRNOTAVAIL, t.nCode); // EADDRNOTAVAIL
    EXPECT_EQ("203.0.113.5", t.strPath);
    t = RNCatchOf([&] { udp.Listen(1); });
    EXPECT_EQ(RN_WSAEOPNOTSUPP, t.nCode); // EOPNOTSUPP
    udp.Close();

    // A peer that has gone: EPIPE, which Winsock reports as a reset; no SIGPIPE.
    CRNSocket listener;
    listener.Create(RN_SOCKET_KIND_TCP);
    int nPort = rntest::bindLoopback(listener, RN_SOCKET_KIND_TCP);
    listener.Listen(1);
    CRNSocket client;
    client.Create(RN_SOCKET_KIND_TCP);
    // The system completes the connection into the listener's backlog, so Connect returns before
    // Accept is called and one thread can do both.
    client.Connect(CRNSocketAddress(RN_SOCKET_KIND_TCP, "127.0.0.1", nPort));
    CRNSocket server = listener.Accept();
    server.Close();
    // t still holds the Listen failure; without this reset its class would not be empty and the
    // loop would never send.
    t = RNCaught();
    // The first send can succeed, because the peer's reset only comes in answer to it. Fifty
    // rounds with 20 ms pauses give the reset about one second to arrive.
    for (int i = 0; i < 50 && t.strClass.empty(); ++i)
    {
        t = RNCatchOf([&] { client.Send("data", 4); });
        usleep(20000);
    }
    EXPECT_EQ(RN_WSAECONNRESET, t.nCode);
    client.Close();
    listener.Close();
}

TEST(RNSocketPosixTest, WaitsOnDescriptorsAbove1023)
{
    rlimit limit;
    ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &limit));
    // The soft limit cannot go above the hard one, so a hard limit of 1024, for example, skips the
    // test.
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < 1100)
        GTEST_SKIP() << "the descriptor limit " << limit.rlim_max << " is too low";
    rlimit raised = limit;
    // A soft limit of 1024 becomes 1100, while 4096 stays as it is. 1100 leaves room for the two
    // sockets above the fillers.
    if (raised.rlim_cur == RLIM_INFINITY || raised.rlim_cur < 1100)
        raised.rlim_cur = 1100;
    ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &raised));
    std::vector<int> fillers;
    // Each filler takes the number just probed, so the loop ends when the lowest free one is at
    // least 1030. The sockets made next then lie beyond the 1024 descriptors that an fd_set of
    // select usually holds.
    while (nextDescriptor() < 1030)
        fillers.push_back(dup(0));

    CRNSocket receiver;
    receiver.Create(RN_SOCKET_KIND_UDP);
    int nPort = rntest::bindLoopback(receiver, RN_SOCKET_KIND_UDP);
    EXPECT_EQ("ERNTimeoutException", RNCatchOf([&] { receiver.WaitReadable(20); }).strClass);
    CRNSocket sender;
    sender.Create(RN_SOCKET_KIND_UDP);
    sender.SendTo("high", 4, CRNSocketAddress(RN_SOCKET_KIND_UDP, "127.0.0.1", nPort));
    EXPECT_TRUE(receiver.WaitReadable(5000));
    char buffer[8];
    EXPECT_EQ(4, receiver.RecvFrom(buffer, sizeof(buffer), nullptr));
    sender.Close();
    receiver.Close();

    for (int nFd : fillers)
        close(nFd);
    setrlimit(RLIMIT_NOFILE, &limit);
}

TEST(RNSocketPosixTest, OnlyUdpSocketsTakeBufferMinimums)
{
    int nPlainFd = socket(AF_INET, SOCK_DGRAM, 0);
    int nDefaultSend = intOption(nPlainFd, SOL_SOCKET, SO_SNDBUF);
    int nDefaultRecv = intOption(nPlainFd, SOL_SOCKET, SO_RCVBUF);
    close(nPlainFd);

    // The system may round a size up (Linux doubles it), never below what was asked.
    int nMinimum = nDefaultRecv + 4096;
    int nFd = nextDescriptor();
    CRNSocket udp;
    udp.Create(RN_SOCKET_KIND_UDP, nMinimum, 0);
    EXPECT_GE(intOption(nFd, SOL_SOCKET, SO_RCVBUF), nMinimum);
    EXPECT_EQ(nDefaultSend, intOption(nFd, SOL_SOCKET, SO_SNDBUF));
    udp.Close();

    nFd = nextDescriptor();
    CRNSocket smaller;
    smaller.Create(RN_SOCKET_KIND_UDP, 1024, 1024); // below the defaults: nothing changes
    EXPECT_EQ(nDefaultRecv, intOption(nFd, SOL_SOCKET, SO_RCVBUF));
    EXPECT_EQ(nDefaultSend, intOption(nFd, SOL_SOCKET, SO_SNDBUF));
    smaller.Close();

    int nTcpFd = socket(AF_INET, SOCK_STREAM, 0);
    int nTcpRecv = intOption(nTcpFd, SOL_SOCKET, SO_RCVBUF);
    close(nTcpFd);
    nFd = nextDescriptor();
    CRNSocket tcp;
    // Four times the default is asked for, yet the size must stay at the default: a TCP socket
    // ignores the minimums.
    tcp.Create(RN_SOCKET_KIND_TCP, nTcpRecv * 4, 0);
    EXPECT_EQ(nTcpRecv, intOption(nFd, SOL_SOCKET, SO_RCVBUF));
    tcp.Close();
}

TEST(RNSocketPosixTest, ExchangesWithAPlainPosixPeer)
{
    int nPeer = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, bind(nPeer, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
    socklen_t nLength = sizeof(address);
    // The bind asked for port 0; this call puts the port that the system chose into address, where
    // Connect below takes it from.
    ASSERT_EQ(0, getsockname(nPeer, reinterpret_cast<sockaddr*>(&address), &nLength));
    ASSERT_EQ(0, listen(nPeer, 1));

    CRNSocket client;
    client.Create(RN_SOCKET_KIND_TCP);
    client.Connect(CRNSocketAddress(RN_SOCKET_KIND_TCP, "127.0.0.1", ntohs(address.sin_port)));
    int nConnection = accept(nPeer, nullptr, nullptr);
    ASSERT_GE(nConnection, 0);
    EXPECT_EQ(5, client.Send("hello", 5));
    char buffer[16] = {};
    EXPECT_EQ(5, recv(nConnection, buffer, sizeof(buffer), 0));
    EXPECT_STREQ("hello", buffer);
    EXPECT_EQ(3, send(nConnection, "abc", 3, 0));
    EXPECT_TRUE(client.WaitReadable(5000));
    EXPECT_EQ(3, client.Recv(buffer, sizeof(buffer)));
    // Only three bytes are compared, because the buffer still holds the end of the earlier text:
    // "abclo".
    EXPECT_EQ(0, std::memcmp(buffer, "abc", 3));

    // Close shuts the connection down: the peer reads its end.
    client.Close();
    EXPECT_EQ(0, recv(nConnection, buffer, sizeof(buffer), 0));
    close(nConnection);
    close(nPeer);
}

TEST(RNSocketPosixTest, ClosingWakesAThreadThatWaits)
{
    CRNSocket socket;
    socket.Create(RN_SOCKET_KIND_UDP);
    rntest::bindLoopback(socket, RN_SOCKET_KIND_UDP);
    // The waiting thread works on its own copy, as receive threads do.
    CRNSocket copy(socket);
    RNCaught t;
    auto start = std::chrono::steady_clock::now();
    std::thread waiter(
        [&]
        {
            // The catch has to be inside the thread, since an exception that leaves a thread
            // function ends the process. t is read only after the join.
            t = RNCatchOf(
                [&]
                {
                    char buffer[8];
                    // Closing may end the wait with an exception or make the socket look readable;
                    // in the second case RecvFrom has to fail. That is why two classes are
                    // accepted below.
                    if (copy.WaitReadable(10000))
                        copy.RecvFrom(buffer, sizeof(buffer), nullptr);
                });
        });
    // Gives the waiter time to enter its wait before the socket is closed.
    usleep(100000);
    socket.Close();
    waiter.join();
    // Five seconds is well below the wait's own 10 seconds, so a wait that merely ran out would
    // fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(t.strClass == "ERNCommunicationException" || t.strClass == "ERNOpenException") << t.strClass;
}
