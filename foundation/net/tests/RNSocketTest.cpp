// CRNSocket over loopback: UDP and TCP exchanges, refused and closed peers, empty and oversized datagrams,
// time-outs, destinations without a host, start-up.
#include "RNSocket.h"
#include "RNSocketTestSupport.h"
#include "RNWinsockErrors.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace
{
::testing::Environment* const g_pSocketEnvironment =
    ::testing::AddGlobalTestEnvironment(new rntest::SocketEnvironment);

std::string host(const CRNSocketAddress& address)
{
    // The conversion to std::string makes comparisons look at the text and not at pointers.
    return address.GetHost().GetBuffer();
}

// A connected pair over loopback: the client, the accepted server end, and the listener.
struct TcpPair
{
    CRNSocket listener;
    CRNSocket client;
    CRNSocket server;
    int nServerPort = 0;
    int nClientPort = 0;

    // The listener must listen before the client connects. The connection then completes into the
    // backlog, so one thread can build both ends.
    TcpPair()
    {
        listener.Create(RN_SOCKET_KIND_TCP);
        nServerPort = rntest::bindLoopback(listener, RN_SOCKET_KIND_TCP);
        listener.Listen(4);
        client.Create(RN_SOCKET_KIND_TCP);
        // Binding the client before it connects makes its port known in advance.
        nClientPort = rntest::bindLoopback(client, RN_SOCKET_KIND_TCP);
        client.Connect(CRNSocketAddress(RN_SOCKET_KIND_TCP, "127.0.0.1", nServerPort));
        // A listener becomes readable when a connection is pending. If none comes within five
        // seconds this throws, where Accept alone could block for good.
        listener.WaitReadable(5000);
        server = listener.Accept();
    }
    // A test may close an end early: Close on a socket that is already closed answers -1 and does
    // not throw, which matters inside a destructor.
    ~TcpPair()
    {
        server.Close();
        client.Close();
        listener.Close();
    }
};
} // namespace

TEST(RNSocketTest, StartupOnceCleanupOnce)
{
    RNSocketStartup(); // already started by the environment: nothing happens
    EXPECT_EQ(0, RNSocketCleanup());
    EXPECT_EQ(0, RNSocketCleanup()); // nothing left to stop
    // Start-up state belongs to the whole process, so it has to be restored here for the socket
    // below and for the tests that run later.
    RNSocketStartup();
    CRNSocket socket;
    socket.Create(RN_SOCKET_KIND_UDP);
    EXPECT_TRUE(socket.IsValid());
    socket.Close();
}

TEST(RNSocketTest, CreateKindsAndClose)
{
    CRNSocket socket;
    EXPECT_FALSE(socket.IsValid());
    EXPECT_EQ(-1, socket.Close());
    socket.Create(RN_SOCKET_KIND_UDP, 65536, 0);
    EXPECT_TRUE(socket.IsValid());
    socket.Create(RN_SOCKET_KIND_TCP); // a socket is held: nothing changes
    EXPECT_EQ(RN_SOCKET_KIND_UDP, socket.GetKind());
    EXPECT_EQ(0, socket.Close());
    EXPECT_FALSE(socket.IsValid());
    EXPECT_EQ(-1, socket.Close());

    // An unknown kind is remembered, but no socket is opened and no exception is thrown; only
    // IsValid shows it.
    socket.Create(5);
    EXPECT_EQ(5, socket.GetKind());
    EXPECT_FALSE(socket.IsValid());

    // Where the system has no IPX stack, creation fails like any other.
    CRNSocket ipx;
    // Both outcomes are accepted, depending on the system. The kind is recorded even when the
    // creation throws.
    RNCaught t = RNCatchOf([&] { ipx.Create(RN_SOCKET_KIND_IPX); });
    EXPECT_EQ(RN_SOCKET_KIND_IPX, ipx.GetKind());
    if (ipx.IsValid())
        ipx.Close();
    else
    {
        EXPECT_EQ("ERNCommunicationException", t.strClass);
        EXPECT_NE(0, t.nCode);
        EXPECT_EQ("RNSocket", t.strFile);
    }
}

TEST(RNSocketTest, BindOncePerCreate)
{
    CRNSocket socket;
    socket.Create(RN_SOCKET_KIND_UDP);
    socket.Bind(nullptr);
    CRNSocketAddress local = socket.GetLocalAddress();
    EXPECT_EQ("0.0.0.0", host(local));
    // After a null bind the reported port is 0, so a port that the system picked cannot be learned
    // from the local address here.
    EXPECT_EQ(0, local.GetPort());
    CRNSocketAddress other(RN_SOCKET_KIND_UDP, "127.0.0.1", 4321);
    // The second bind neither throws nor replaces the first address; only a new Create makes the
    // socket bindable again.
    socket.Bind(&other); // ignored
    EXPECT_EQ("0.0.0.0", host(socket.GetLocalAddress()));
    socket.Close();

    socket.Create(RN_SOCKET_KIND_UDP); // a new socket binds again
    int nPort = rntest::bindLoopback(socket, RN_SOCKET_KIND_UDP);
    EXPECT_EQ("127.0.0.1", host(socket.GetLocalAddress()));
    EXPECT_EQ(nPort, socket.GetLocalAddress().GetPort());

    CRNSocket second;
    second.Create(RN_SOCKET_KIND_UDP);
    // The port is still held by the first socket, which must stay open until this bind has failed.
    CRNSocketAddress taken(RN_SOCKET_KIND_UDP, "127.0.0.1", nPort);
    RNCaught t = RNCatchOf([&] { second.Bind(&taken); });
    EXPECT_EQ(RN_WSAEADDRINUSE, t.nCode);
    EXPECT_EQ("127.0.0.1", t.strPath);
    second.Close();
    socket.Close();
}

TEST(RNSocketTest, UdpExchangeReportsTheSender)
{
    CRNSocket receiver;
    receiver.Create(RN_SOCKET_KIND_UDP, 65536, 0);
    int nReceiverPort = rntest::bindLoopback(receiver, RN_SOCKET_KIND_UDP);
    CRNSocket sender;
    sender.Create(RN_SOCKET_KIND_UDP);
    int nSenderPort = rntest::bindLoopback(sender, RN_SOCKET_KIND_UDP);

    // The destination is given by name, while the receiver reports the sender as the numeric
    // 127.0.0.1.
    CRNSocketAddress destination(RN_SOCKET_KIND_UDP, "localhost", nReceiverPort);
    // The payloads are a short text, 1400 bytes, and three bytes that begin with a zero. The
    // explicit length 3 is needed, because a string built from the bare literal would stop at that
    // zero and be empty.
    for (const std::string& payload :
         {std::string("first"), std::string(1400, '\x5A'), std::string("\0\1\2", 3)})
    {
        ASSERT_EQ(static_cast<int>(payload.size()),
                  sender.SendTo(payload.data(), static_cast<int>(payload.size()), destination));
        EXPECT_TRUE(receiver.WaitReadable(5000));
        char buffer[2048];
        CRNSocketAddress source;
        int n = receiver.RecvFrom(buffer, sizeof(buffer), &source);
        EXPECT_EQ(payload, std::string(buffer, static_cast<size_t>(n)));
        EXPECT_EQ("127.0.0.1", host(source));
        EXPECT_EQ(nSenderPort, source.GetPort());
    }

    // The reply goes back to the reported sender.
    CRNSocketAddress source;
    sender.SendTo("ping", 4, destination);
    receiver.WaitReadable(5000);
    char buffer[16];
    receiver.RecvFrom(buffer, sizeof(buffer), &source);
    // The address that RecvFrom filled in serves directly as a destination. The null passed to the
    // next RecvFrom says that the sender is not wanted.
    receiver.SendTo("pong", 4, source);
    EXPECT_TRUE(sender.WaitReadable(5000));
    EXPECT_EQ(4, sender.RecvFrom(buffer, sizeof(buffer), nullptr));
    EXPECT_EQ(0, std::memcmp(buffer, "pong", 4));
    sender.Close();
    receiver.Close();
}

TEST(RNSocketTest, EmptyAndOversizedDatagramsFail)
{
    CRNSocket receiver;
    receiver.Create(RN_SOCKET_KIND_UDP);
    int nPort = rntest::bindLoopback(receiver, RN_SOCKET_KIND_UDP);
    CRNSocket sender;
    sender.Create(RN_SOCKET_KIND_UDP);
    CRNSocketAddress destination(RN_SOCKET_KIND_UDP, "127.0.0.1", nPort);
    char buffer[8];

    EXPECT_EQ(0, sender.SendTo("", 0, destination));
    receiver.WaitReadable(5000);
    // An empty datagram does arrive, but a receive of zero bytes is treated as an end and not as
    // data: it throws ERNOpenException with code 0, as a closed TCP peer does.
    RNCaught t = RNCatchOf([&] { receiver.RecvFrom(buffer, sizeof(buffer), nullptr); });
    EXPECT_EQ("ERNOpenException", t.strClass);
    EXPECT_EQ("", t.strPath);
    EXPECT_EQ(0, t.nCode);

    sender.SendTo("0123456789abcdef", 16, destination);
    receiver.WaitReadable(5000);
    // Of the 16 bytes the first eight fill the buffer before the exception is thrown, so the
    // buffer is changed even though the call fails.
    t = RNCatchOf([&] { receiver.RecvFrom(buffer, sizeof(buffer), nullptr); });
    EXPECT_EQ("ERNCommunicationException", t.strClass);
    EXPECT_EQ(RN_WSAEMSGSIZE, t.nCode);
    EXPECT_EQ(0, std::memcmp(buffer, "01234567", 8));

    // The datagram is gone; the next one arrives whole.
    sender.SendTo("next", 4, destination);
    receiver.WaitReadable(5000);
    EXPECT_EQ(4, receiver.RecvFrom(buffer, sizeof(buffer), nullptr));
    sender.Close();
    receiver.Close();
}

TEST(RNSocketTest, WaitReadableTimesOut)
{
    CRNSocket socket;
    socket.Create(RN_SOCKET_KIND_UDP);
    rntest::bindLoopback(socket, RN_SOCKET_KIND_UDP);
    // 0 checks without waiting and 150 really waits. -5 must act like 0, although poll itself
    // takes a negative time as endless.
    for (int nTimeout : {0, 150, -5})
    {
        SCOPED_TRACE(nTimeout);
        auto start = std::chrono::steady_clock::now();
        RNCaught t = RNCatchOf([&] { socket.WaitReadable(nTimeout, "peer"); });
        auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_EQ("ERNTimeoutException", t.strClass);
        EXPECT_EQ("RNSocket", t.strFile);
        // The lower bound allows a timer that fires slightly early: 150 needs at least 140 ms,
        // while 0 and -5 need nothing. The upper bounds are 2150, 2000 and 1995 ms.
        EXPECT_GE(elapsed, std::chrono::milliseconds(nTimeout > 0 ? nTimeout - 10 : 0));
        EXPECT_LT(elapsed, std::chrono::milliseconds(nTimeout + 2000));
    }
    socket.Close();
    // On a closed socket the wait fails at once with another class than a time-out, and the name
    // passed in becomes the path of the error.
    RNCaught t = RNCatchOf([&] { socket.WaitReadable(10, "peer"); });
    EXPECT_EQ("ERNCommunicationException", t.strClass);
    EXPECT_EQ(RN_WSAENOTSOCK, t.nCode);
    EXPECT_EQ("peer", t.strPath);
}

TEST(RNSocketTest, TcpEchoAndAcceptedPeer)
{
    TcpPair pair;
    EXPECT_EQ(RN_SOCKET_KIND_TCP, pair.server.GetKind());
    EXPECT_TRUE(pair.server.IsValid());

    std::string request(3000, 'r');
    EXPECT_EQ(3000, pair.client.Send(request.data(), 3000));
    std::string got;
    char buffer[1024];
    // TCP keeps no message boundaries, and 3000 bytes need at least three reads of 1024, so the
    // loop counts bytes and not receives.
    while (got.size() < request.size() && pair.server.WaitReadable(5000))
        got.append(buffer, static_cast<size_t>(pair.server.Recv(buffer, sizeof(buffer))));
    EXPECT_EQ(request, got);
    pair.server.Send("reply", 5);
    pair.client.WaitReadable(5000);
    EXPECT_EQ(5, pair.client.Recv(buffer, sizeof(buffer)));
    EXPECT_EQ(0, std::memcmp(buffer, "reply", 5));

    // The accepted socket knows its peer, so its errors name it.
    pair.client.Close();
    // The end of the stream also makes a socket readable, so this wait returns and the failure
    // comes from Recv.
    pair.server.WaitReadable(5000);
    RNCaught t = RNCatchOf([&] { pair.server.Recv(buffer, sizeof(buffer)); });
    EXPECT_EQ("ERNOpenException", t.strClass);
    EXPECT_EQ("127.0.0.1", t.strPath);
    EXPECT_EQ(0, t.nCode);
    CRNSocket copy(pair.server);
    EXPECT_EQ(RN_SOCKET_KIND_TCP, copy.GetKind());
}

TEST(RNSocketTest, SendToAClosedPeerFailsWithoutEndingTheProcess)
{
    TcpPair pair;
    pair.server.Close();
    RNCaught t;
    // The first sends may still be taken; the reset of the gone peer then fails a send.
    for (int i = 0; i < 50 && t.strClass.empty(); ++i)
    {
        t = RNCatchOf([&] { pair.client.Send("data", 4); });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The platforms differ in which code they report for a connection the peer has dropped, so the
    // class is fixed but three codes are accepted.
    EXPECT_EQ("ERNCommunicationException", t.strClass);
    EXPECT_TRUE(t.nCode == RN_WSAECONNABORTED || t.nCode == RN_WSAECONNRESET || t.nCode == RN_WSAESHUTDOWN)
        << t.nCode;
    EXPECT_EQ("127.0.0.1", t.strPath);
}

TEST(RNSocketTest, RefusedConnectionNamesThePeer)
{
    // A bound socket that does not listen refuses connections to its port.
    CRNSocket closedPort;
    // Binding reserves the port, so no other program can start listening on it while the test
    // runs. This socket has to stay open until the connect has failed.
    closedPort.Create(RN_SOCKET_KIND_TCP);
    int nPort = rntest::bindLoopback(closedPort, RN_SOCKET_KIND_TCP);
    CRNSocket client;
    client.Create(RN_SOCKET_KIND_TCP);
    RNCaught t = RNCatchOf([&] { client.Connect(CRNSocketAddress(RN_SOCKET_KIND_TCP, "127.0.0.1", nPort)); });
    EXPECT_EQ("ERNCommunicationException", t.strClass);
    EXPECT_EQ(RN_WSAECONNREFUSED, t.nCode);
    EXPECT_EQ("127.0.0.1", t.strPath);
    EXPECT_EQ("RNStd", t.strModule);
    EXPECT_EQ("RNSocket", t.strFile);
    client.Close();
    closedPort.Close();
}

TEST(RNSocketTest, UnresolvableDestinationIsRefused)
{
    CRNSocket socket;
    socket.Create(RN_SOCKET_KIND_UDP);
    // Making an address from a name that does not resolve is not an error; the failure comes when
    // SendTo or Connect uses it, and the error carries the name as it was given.
    CRNSocketAddress destination(RN_SOCKET_KIND_UDP, "no such host", 9);
    RNCaught t = RNCatchOf([&] { socket.SendTo("secret", 6, destination); });
    EXPECT_EQ("ERNCommunicationException", t.strClass);
    EXPECT_EQ("no such host", t.strPath);
    t = RNCatchOf([&] { socket.Connect(destination); });
    EXPECT_EQ("ERNCommunicationException", t.strClass);
    EXPECT_EQ("no such host", t.strPath);
    socket.Close();
}

TEST(RNSocketTest, DestinationWithoutAHostIsRefused)
{
    // Outside Winsock a connect or send to 0.0.0.0 reaches this computer: the listener and
    // the receiver on loopback would take what went there.
    CRNSocket listener;
    listener.Create(RN_SOCKET_KIND_TCP);
    const int nTcpPort = rntest::bindLoopback(listener, RN_SOCKET_KIND_TCP);
    listener.Listen(4);
    CRNSocket receiver;
    receiver.Create(RN_SOCKET_KIND_UDP);
    const int nUdpPort = rntest::bindLoopback(receiver, RN_SOCKET_KIND_UDP);
    // Three ways to write the same missing host; "0" is a short form that common address parsers
    // read as 0.0.0.0.
    for (const char* szHost : {"", "0.0.0.0", "0"})
    {
        SCOPED_TRACE(std::string("host \"") + szHost + "\"");
        // The error names the host as it was given, so "0" stays "0"; only the host with no text
        // is reported as 0.0.0.0.
        const std::string strNamed = *szHost == '\0' ? "0.0.0.0" : szHost;
        CRNSocket client;
        client.Create(RN_SOCKET_KIND_TCP);
        RNCaught t = RNCatchOf([&] { client.Connect(CRNSocketAddress(RN_SOCKET_KIND_TCP, szHost, nTcpPort)); });
        EXPECT_EQ("ERNCommunicationException", t.strClass);
        EXPECT_EQ(RN_WSAEADDRNOTAVAIL, t.nCode);
        EXPECT_EQ(strNamed, t.strPath);
        client.Close();
        CRNSocket sender;
        sender.Create(RN_SOCKET_KIND_UDP);
        t = RNCatchOf([&] { sender.SendTo("secret", 6, CRNSocketAddress(RN_SOCKET_KIND_UDP, szHost, nUdpPort)); });
        EXPECT_EQ("ERNCommunicationException", t.strClass);
        EXPECT_EQ(RN_WSAEADDRNOTAVAIL, t.nCode);
        EXPECT_EQ(strNamed, t.strPath);
        sender.Close();
    }
    // A time-out is the wanted result: it shows that nothing reached either socket. The 300 ms
    // spent here also give a stray datagram time to arrive, so the next check need not wait.
    EXPECT_EQ("ERNTimeoutException", RNCatchOf([&] { listener.WaitReadable(300); }).strClass) << "a connection came";
    EXPECT_EQ("ERNTimeoutException", RNCatchOf([&] { receiver.WaitReadable(0); }).strClass) << "a datagram came";
    receiver.Close();
    listener.Close();

    // Binding to it stays the wildcard it is.
    CRNSocket wildcard;
    wildcard.Create(RN_SOCKET_KIND_UDP);
    EXPECT_FALSE(RNCatchOf([&] { wildcard.Bind(nullptr); }).bThrown);
    wildcard.Close();
}

TEST(RNSocketTest, SendTimeOutEndsASendThatMovesNothing)
{
    // The accepted end never reads: once the buffers are full, nothing moves.
    TcpPair pair;
    pair.client.SetSendTimeout(300);
    const std::string strChunk(65536, 'x');
    const auto start = std::chrono::steady_clock::now();
    RNCaught t;
    // 4096 chunks of 64 KiB are 256 MiB, far more than the buffers of both ends normally hold, so
    // a send has to stall before the loop runs out.
    for (int i = 0; i < 4096 && !t.bThrown; ++i)
        t = RNCatchOf([&] { pair.client.Send(strChunk.data(), static_cast<int>(strChunk.size())); });
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ("ERNCommunicationException", t.strClass);
    EXPECT_EQ(RN_WSAETIMEDOUT, t.nCode);
    EXPECT_EQ("127.0.0.1", t.strPath);
    // The time covers both filling the buffers and the last, stalled send. 250 leaves some slack
    // below the 300 ms limit, and 20 seconds leaves room for a slow machine.
    EXPECT_GE(elapsed, std::chrono::milliseconds(250));
    EXPECT_LT(elapsed, std::chrono::seconds(20));
}

TEST(RNSocketTest, OptionsAndFailuresOfUnfitSockets)
{
    CRNSocket udp;
    udp.Create(RN_SOCKET_KIND_UDP);
    // These calls stand outside RNCatchOf, so an exception from one of them would fail the test. A
    // multicast interface may be null, empty or a local address.
    udp.SetBroadcast(4, true);
    udp.SetBroadcast(4, false);
    udp.SetMulticast(2, nullptr);
    udp.SetMulticast(2, "");
    udp.SetMulticast(2, "127.0.0.1");
    // An interface that cannot be resolved is refused, and the error names the interface.
    RNCaught t = RNCatchOf([&] { udp.SetMulticast(2, "no such host"); });
    EXPECT_EQ("no such host", t.strPath);
    t = RNCatchOf([&] { udp.Listen(1); });
    // WSAEOPNOTSUPP, which Wine reports as WSAEINVAL.
    EXPECT_TRUE(t.nCode == RN_WSAEOPNOTSUPP || t.nCode == RN_WSAEINVAL) << t.nCode;
    udp.Close();

    // A closed socket fails every call.
    t = RNCatchOf([&] { udp.SendTo("x", 1, CRNSocketAddress(RN_SOCKET_KIND_UDP, "127.0.0.1", 9)); });
    EXPECT_EQ(RN_WSAENOTSOCK, t.nCode);
    EXPECT_EQ("127.0.0.1", t.strPath);
    t = RNCatchOf([&] { udp.SetBroadcast(4, true); });
    EXPECT_EQ(RN_WSAENOTSOCK, t.nCode);
    EXPECT_EQ("", t.strPath);
    char buffer[4];
    t = RNCatchOf([&] { udp.RecvFrom(buffer, sizeof(buffer), nullptr); });
    EXPECT_EQ(RN_WSAENOTSOCK, t.nCode);
}
