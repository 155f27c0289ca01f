// CRNSock over several local addresses in network namespaces of the test: receive threads, queue, narrowing.
// ctest-labels: threaded network
#include "RNModInstanceInfo.h"
#include "RNModuleController.h"
#include "RNModuleInstance.h"
#include "RNProperty.h"
#include "RNSleep.h"
#include "RNSockTestSupport.h"
#include "RNTargetLock.h"
#include "RNTestCaught.h"
#include "RNTestNetns.h"
#include "RNTestSimulator.h"
#include "RNTestWait.h"
#include "RNThreadLock.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The addresses of the namespace's veth interface, in that order, each in a /24.
std::vector<std::string> inSubnets(std::vector<std::string> addresses)
{
    for (std::string& strAddress : addresses)
        strAddress += "/24";
    return addresses;
}

#define RN_IN_NETNS(ns, ...)                                                                                 \
    RNTestNetns ns{inSubnets(__VA_ARGS__)};                                                                  \
    if (!ns.Problem().empty())                                                                               \
    GTEST_SKIP() << ns.Problem()

const char* const kA = "10.77.0.1";
const char* const kB = "10.77.0.2";
const char* const kC = "10.77.0.3";

// A namespace with the addresses, the api, a peer on loopback and an instance in the
// socket mode. Constants set before Open count.
class RNSockRig
{
public:
    RNSockRig(const char* szMode, const std::vector<std::string>& addresses)
        : ns(inSubnets(addresses)), instance(api),
          m_nSources(std::string(szMode) == "single" ? 1 : addresses.size())
    {
        api.Const("socketMode", szMode);
        instance.Param("toAddress", "127.0.0.1");
        instance.Param("toPort", peer.Port());
    }
    // Opens the instance; the sources of the datagrams of one Write, one per address (one
    // in single mode).
    std::vector<CRNSocketAddress> Open()
    {
        instance.Stream()->Open(RN_OPEN_MODE_READWRITE_EMPTY);
        return SourcesOfOneWrite(m_nSources);
    }
    // The sources of the datagrams the peer receives for one Write, in arrival order: as
    // many as expected, and any more that follow at once.
    std::vector<CRNSocketAddress> SourcesOfOneWrite(size_t nExpected)
    {
        instance.Write("hello");
        std::vector<CRNSocketAddress> sources;
        std::string strData;
        CRNSocketAddress from;
        while (peer.Receive(strData, &from, sources.size() < nExpected ? RNTestEventTimeout() : 30))
            sources.push_back(from);
        return sources;
    }

    RNTestNetns ns;
    RNSockTestApi api;
    RNTestPeer peer;
    RNSockTestInstance instance;

private:
    size_t m_nSources;
};

#define RN_RIG(rig, szMode, ...)                                                                             \
    RNSockRig rig(szMode, __VA_ARGS__);                                                                      \
    if (!rig.ns.Problem().empty())                                                                           \
    GTEST_SKIP() << rig.ns.Problem()

std::vector<std::string> hostsOf(const std::vector<CRNSocketAddress>& sources)
{
    std::vector<std::string> hosts;
    for (const CRNSocketAddress& source : sources)
        hosts.push_back(source.GetHost().GetBuffer());
    return hosts;
}

// Lets the receive threads that the first multi-path Read starts reach their wait.
void settle()
{
    RNSleep(150);
}

// The bytes that the kernel holds for the UDP sockets of these local addresses in this
// thread's network namespace, which their receive threads have not taken in yet; -1 when
// the kernel's table cannot be read.
long heldByTheKernel(const std::vector<CRNSocketAddress>& sockets)
{
    std::ifstream table("/proc/thread-self/net/udp");
    std::string strLine;
    if (!std::getline(table, strLine))
        return -1;
    long nHeld = 0;
    while (std::getline(table, strLine))
    {
        // "sl local_address rem_address st tx_queue:rx_queue ...", the address as hex IP:port.
        std::istringstream fields(strLine);
        std::string strSlot, strLocal, strRemote, strState, strQueues;
        fields >> strSlot >> strLocal >> strRemote >> strState >> strQueues;
        const size_t nColon = strLocal.find(':');
        const size_t nQueueColon = strQueues.find(':');
        if (nColon == std::string::npos || nQueueColon == std::string::npos)
            continue;
        const uint32_t nIp = static_cast<uint32_t>(std::stoul(strLocal.substr(0, nColon), nullptr, 16));
        const int nPort = std::stoi(strLocal.substr(nColon + 1), nullptr, 16);
        for (const CRNSocketAddress& socket : sockets)
        {
            if (socket.GetPort() == nPort && inet_addr(socket.GetHost().GetBuffer()) == nIp)
                nHeld += std::stol(strQueues.substr(nQueueColon + 1), nullptr, 16);
        }
    }
    return nHeld;
}

// Waits until the receive threads have taken in every datagram the kernel held for the sockets.
bool drained(const std::vector<CRNSocketAddress>& sockets)
{
    return RNTestWaitUntil([&] { return heldByTheKernel(sockets) == 0; });
}
} // namespace

TEST(RNSockRecvThreadPosixTest, MultiSendsFromEveryAddressAndReadsInArrivalOrder)
{
    RN_RIG(rig, "multi", {kA, kB});
    rig.api.Const("fromAddressPath", "Seen.Host");
    const std::vector<CRNSocketAddress> sources = rig.Open();
    ASSERT_EQ((std::vector<std::string>{kA, kB}), hostsOf(sources));
    // Nothing came: 0 after the time-out, whatever "retry" says (the retries would take three
    // times a busy machine's lateness). This first read over both sockets starts their
    // receive threads.
    rig.instance.Param("timeout", 100);
    rig.instance.Param("retry", 3 * RNTestLateness() / 100);
    RNTestClock clock;
    EXPECT_EQ("", rig.instance.Read());
    EXPECT_GE(clock.Elapsed(), 90);
    EXPECT_LT(clock.Elapsed(), 100 + RNTestLateness());
    // One datagram arrives on B; once its thread has taken it in, one on A.
    rig.instance.Param("timeout", RNTestEventTimeout());
    rig.peer.SendTo("to B", sources[1]);
    ASSERT_TRUE(drained({sources[1]}));
    settle();
    rig.peer.SendTo("to A", sources[0]);
    EXPECT_EQ("to B", rig.instance.Read());
    EXPECT_STREQ("127.0.0.1", rig.instance.FindProperty("Seen.Host")->AsString().GetBuffer());
    EXPECT_EQ("to A", rig.instance.Read());
}

TEST(RNSockRecvThreadPosixTest, TheFirstReadFixesTheBufferAndNoDatagramEndsAThread)
{
    RN_RIG(rig, "multi", {kA, kB});
    const std::vector<CRNSocketAddress> sources = rig.Open();
    ASSERT_EQ(2u, sources.size());
    rig.peer.SendTo("first", sources[0]);
    EXPECT_EQ("first", rig.instance.Read(512));
    // Longer than the threads' 512 bytes: dropped, the thread goes on. Another sender's
    // datagrams are dropped whatever their size; the destination's empty one is an empty
    // read, as on the single path.
    RNTestPeer other;
    rig.peer.SendTo(std::string(600, 'L'), sources[0]);
    other.SendTo("", sources[0]);
    other.SendTo(std::string(600, 'L'), sources[0]);
    other.SendTo("foreign", sources[0]);
    rig.peer.SendTo("", sources[0]);
    rig.peer.SendTo(std::string(300, 's'), sources[0]);
    rig.instance.Param("timeout", 3 * RNTestLateness());
    RNTestClock clock;
    EXPECT_EQ("", rig.instance.Read(100));
    EXPECT_LT(clock.Elapsed(), RNTestLateness()) << "the read waited out its time-out";
    // A smaller buffer gets the start of the datagram, and the read says what it got.
    EXPECT_EQ(std::string(100, 's'), rig.instance.Read(100));
    rig.peer.SendTo("after", sources[0]);
    EXPECT_EQ("after", rig.instance.Read(4000));
}

TEST(RNSockRecvThreadPosixTest, TheReadPathFollowsTheNumberOfLocalAddresses)
{
    for (const std::vector<std::string>& addresses :
         {std::vector<std::string>{kA}, std::vector<std::string>{kA, kB}})
    {
        SCOPED_TRACE(addresses.size());
        RN_RIG(rig, "multi", addresses);
        // The waits of every retry outlast the one wait by more than a busy machine's lateness.
        const RN_LONG nRetry = RNTestLateness() / 100 + 5;
        rig.instance.Param("timeout", 100);
        rig.instance.Param("retry", nRetry);
        rig.Open();
        RNTestClock clock;
        std::string strRead = "unset";
        const RNCaught caught = RNCatchOf([&] { strRead = rig.instance.Read(); });
        if (addresses.size() == 1)
        {
            // One socket: the caller's thread waits on it, a wait of the time-out per retry.
            EXPECT_EQ("ERNTimeoutException", caught.strClass);
            EXPECT_GE(clock.Elapsed(), nRetry * 100 - 10);
        }
        else
        {
            // Two: the receive threads' one wait.
            EXPECT_FALSE(caught.bThrown) << caught.strMessage;
            EXPECT_EQ("", strRead);
            EXPECT_LT(clock.Elapsed(), 100 + RNTestLateness());
        }
    }
    // Loopback only: the stream stays closed.
    RN_RIG(bare, "multi", std::vector<std::string>{});
    EXPECT_FALSE(RNCatchOf([&] { bare.instance.Stream()->Open(RN_OPEN_MODE_READWRITE_EMPTY); }).bThrown);
    EXPECT_FALSE(bare.instance.Sock()->IsOpen());
    const RNCaught write = RNCatchOf([&] { bare.instance.Write("x"); });
    EXPECT_EQ("ERNOpenException", write.strClass);
    EXPECT_EQ(0, write.nCode);
}

TEST(RNSockRecvThreadPosixTest, MultiSelectKeepsTheSocketOfTheAcceptedReply)
{
    RN_RIG(rig, "multiSelect", {kA, kB, kC});
    rig.api.Const("bindAddressPath", "Net.Bind");
    rig.instance.Param("timeout", RNTestEventTimeout());
    const std::vector<CRNSocketAddress> sources = rig.Open();
    ASSERT_EQ((std::vector<std::string>{kA, kB, kC}), hostsOf(sources));
    rig.peer.SendTo("from B", sources[1]);
    EXPECT_EQ("from B", rig.instance.Read());
    // Another status changes nothing.
    rig.instance.Sock()->SetLastPacketStatus(RNCM_PACKET_STATUS_REJECTED);
    EXPECT_EQ(3u, rig.SourcesOfOneWrite(3).size());
    rig.instance.Sock()->SetLastPacketStatus(RNCM_PACKET_STATUS_ACCEPTED);
    CRNProperty* pBind = rig.instance.FindProperty("Net.Bind");
    ASSERT_NE(nullptr, pBind);
    EXPECT_EQ(RN_VARIANT_SOCKET_ADDRESS, pBind->GetType());
    EXPECT_STREQ(kB, pBind->AsString().GetBuffer());
    EXPECT_EQ((std::vector<std::string>{kB}), hostsOf(rig.SourcesOfOneWrite(1)));
    rig.peer.SendTo("to A", sources[0]);
    rig.peer.SendTo("to C", sources[2]);
    rig.peer.SendTo("to B", sources[1]);
    EXPECT_EQ("to B", rig.instance.Read());
    rig.instance.Param("timeout", 150);
    EXPECT_EQ("", rig.instance.Read());
}

TEST(RNSockRecvThreadPosixTest, StopEndsAWaitingMultiPathRead)
{
    RN_RIG(rig, "multi", {kA, kB});
    rig.instance.Param("timeout", 3 * RNTestLateness());
    rig.Open();
    const RNTestStopped stopped = RNTestStopDuring(
        rig.instance, [&] { rig.instance.Read(); }, 200);
    EXPECT_EQ("ERNStopFunctionException", stopped.caught.strClass);
    EXPECT_GE(stopped.nAfterStop, 0);
    EXPECT_LT(stopped.nAfterStop, RNTestLateness());
    EXPECT_FALSE(rig.instance.Sock()->IsOpen());
}

namespace
{
// A socket instance whose receive threads cannot be started.
class CRNSockWithoutThreads : public CRNSock
{
protected:
    void startRecvThreads(RN_SIZE_T nBufferSize, RNMDSOCK_SOCKET_LIST& listSockets) override
    {
        throw new ERNStartThreadException("RNTest", "RNSockRecvThreadPosixTest", __LINE__);
    }
};
} // namespace

TEST(RNSockRecvThreadPosixTest, CloseDoesNotWaitForAReadWhoseThreadsCouldNotStart)
{
    RN_IN_NETNS(ns, {kA, kB});
    RNSockTestApi api;
    api.Const("socketMode", "multi");
    CRNModuleController* pController = api.Controller();
    CRNModuleInstance instance(&api.api);
    CRNModuleParamCollection params;
    params.SetController(pController);
    CRNSockWithoutThreads* pSock = new CRNSockWithoutThreads();
    instance.Initialize(pSock, pController->FindModInstanceInfo("Sock"), &params);
    pSock->Open(RN_OPEN_MODE_READWRITE_EMPTY);
    RN_BYTE buffer[16];
    EXPECT_EQ("ERNStartThreadException", RNCatchOf([&] { pSock->Read(buffer, sizeof(buffer)); }).strClass);
    RNTestClock clock;
    pSock->Close();
    EXPECT_LT(clock.Elapsed(), RNTestLateness());
    instance.Cleanup();
}

TEST(RNSockRecvThreadPosixTest, AStopUnderTheTargetsLockEndsAReadThatStoresASender)
{
    RN_RIG(rig, "multi", {kA, kB});
    rig.api.Const("fromAddressPath", "Seen.Host");
    rig.instance.Param("timeout", 3 * RNTestLateness());
    const std::vector<CRNSocketAddress> sources = rig.Open();
    ASSERT_EQ(2u, sources.size());
    std::string strRead;
    RNCaught caught;
    std::thread reader([&] { caught = RNCatchOf([&] { strRead = rig.instance.Read(); }); });
    settle();
    // A deadlock ends the process rather than the test run's time limit.
    std::mutex mutex;
    std::condition_variable cv;
    bool bDone = false;
    std::thread watchdog(
        [&]
        {
            std::unique_lock<std::mutex> lock(mutex);
            if (!cv.wait_for(lock, std::chrono::milliseconds(RNTestEventTimeout()), [&] { return bDone; }))
            {
                std::fprintf(stderr, "deadlock: a stop under the target's lock did not end\n");
                std::_Exit(1);
            }
        });
    RNTestClock clock;
    {
        CRNTargetLock lock(rig.instance.Target());
        // The reader takes the first datagram and waits for the target's lock to store its
        // sender; the second datagram needs the queue meanwhile.
        rig.peer.SendTo("one", sources[0]);
        RNSleep(100);
        rig.peer.SendTo("two", sources[0]);
        RNSleep(100);
        rig.instance.Instance()->Stop();
    }
    const long nStop = clock.Elapsed();
    reader.join();
    {
        std::lock_guard<std::mutex> lock(mutex);
        bDone = true;
    }
    cv.notify_all();
    watchdog.join();
    EXPECT_LT(nStop, 200 + RNTestLateness());
    EXPECT_FALSE(caught.bThrown) << caught.strMessage;
    EXPECT_EQ("one", strRead);
    EXPECT_STREQ("127.0.0.1", rig.instance.FindProperty("Seen.Host")->AsString().GetBuffer());
}

TEST(RNSockRecvThreadPosixTest, DatagramsQueuedAtCloseGoWithTheStream)
{
    RN_RIG(rig, "multiSelect", {kA, kB});
    rig.instance.Param("timeout", RNTestEventTimeout());
    const std::vector<CRNSocketAddress> sources = rig.Open();
    ASSERT_EQ(2u, sources.size());
    rig.peer.SendTo("read", sources[0]);
    EXPECT_EQ("read", rig.instance.Read());
    rig.peer.SendTo("queued", sources[1]);
    ASSERT_TRUE(drained({sources[1]}));
    settle();
    rig.instance.Param("timeout", 300);
    rig.instance.Stream()->Close();
    rig.instance.Stream()->Open(RN_OPEN_MODE_READWRITE_EMPTY);
    // Neither the datagram nor the count of the Close's wake-up survives: the read waits.
    RNTestClock clock;
    EXPECT_EQ("", rig.instance.Read());
    EXPECT_GE(clock.Elapsed(), 250);
    rig.instance.Sock()->SetLastPacketStatus(RNCM_PACKET_STATUS_ACCEPTED);
    EXPECT_EQ(2u, rig.SourcesOfOneWrite(2).size());
}

TEST(RNSockRecvThreadPosixTest, AWriteThatNoSocketSentFails)
{
    RN_RIG(rig, "multi", {kA, kB});
    rig.api.Const("protocol", "ipx");
    // Every socket fails to be made; the multi mode opens with what it has.
    EXPECT_FALSE(RNCatchOf([&] { rig.instance.Stream()->Open(RN_OPEN_MODE_READWRITE_EMPTY); }).bThrown);
    EXPECT_TRUE(rig.instance.Sock()->IsOpen());
    const RNCaught write = RNCatchOf([&] { rig.instance.Write("lost"); });
    EXPECT_EQ("ERNCommunicationException", write.strClass);
    EXPECT_EQ("RNMDSock", write.strModule);
}

TEST(RNSockRecvThreadPosixTest, BroadcastAndMulticastSetTheTimeToLive)
{
    RN_IN_NETNS(ns, {kA});
    struct Case
    {
        const char* szName;
        const char* szCastType;
        const char* szGroup;
        const char* szConstTTL;
        const char* szConstTTLMulti;
        int nParamTTL; // 0: none
        int nExpected;
    };
    const Case cases[] = {
        {"broadcast: the parameter wins", "broadcast", "10.77.0.255", "4", nullptr, 2, 2},
        {"multicast reads TTL_MULTI, not TTL", "multicast", "239.77.0.1", "5", nullptr, 0, 128},
        {"multicast TTL_MULTI", "multicast", "239.77.0.1", nullptr, "3", 0, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.szName);
        // A plain receiver that reports each datagram's time to live.
        const int nPort = RNTestFreePort("0.0.0.0");
        const int nReceiver = socket(AF_INET, SOCK_DGRAM, 0);
        ASSERT_GE(nReceiver, 0);
        int nOn = 1;
        setsockopt(nReceiver, IPPROTO_IP, IP_RECVTTL, &nOn, sizeof(nOn));
        sockaddr_in any = {};
        any.sin_family = AF_INET;
        any.sin_port = htons(static_cast<uint16_t>(nPort));
        ASSERT_EQ(0, bind(nReceiver, reinterpret_cast<sockaddr*>(&any), sizeof(any)));
        if (std::string(c.szCastType) == "multicast")
        {
            ip_mreq join = {};
            inet_pton(AF_INET, c.szGroup, &join.imr_multiaddr);
            inet_pton(AF_INET, kA, &join.imr_interface);
            ASSERT_EQ(0, setsockopt(nReceiver, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof(join)));
        }
        RNSockTestApi api;
        api.Const("castType", c.szCastType);
        if (c.szConstTTL != nullptr)
            api.Const("TTL", c.szConstTTL);
        if (c.szConstTTLMulti != nullptr)
            api.Const("TTL_MULTI", c.szConstTTLMulti);
        RNSockTestInstance instance(api);
        if (c.nParamTTL != 0)
            instance.Param("TTL", c.nParamTTL);
        instance.Param("toAddress", c.szGroup);
        instance.Param("toPort", nPort);
        instance.Stream()->Open(RN_OPEN_MODE_READWRITE_EMPTY);
        instance.Write("cast");
        timeval wait = {RNTestEventTimeout() / 1000, 0};
        setsockopt(nReceiver, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
        char data[64];
        char control[64];
        iovec part = {data, sizeof(data)};
        msghdr message = {};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof(control);
        ASSERT_EQ(4, recvmsg(nReceiver, &message, 0));
        int nTTL = -1;
        for (cmsghdr* p = CMSG_FIRSTHDR(&message); p != nullptr; p = CMSG_NXTHDR(&message, p))
        {
            if (p->cmsg_level == IPPROTO_IP && p->cmsg_type == IP_TTL)
                memcpy(&nTTL, CMSG_DATA(p), sizeof(nTTL));
        }
        EXPECT_EQ(c.nExpected, nTTL);
        close(nReceiver);
    }
}

namespace
{
// Makes every UDP socket of the process that is not on loopback report the ICMP errors of
// its sends on its next receive, as Windows does unless told otherwise; Linux reports them
// to unconnected sockets only with IP_RECVERR. Switching it off drops what is still queued.
void reportIcmpErrors(bool bOn)
{
    for (int nFd = 3; nFd < 1024; ++nFd)
    {
        sockaddr_in address = {};
        socklen_t nLength = sizeof(address);
        int nType = 0;
        socklen_t nTypeLength = sizeof(nType);
        if (getsockopt(nFd, SOL_SOCKET, SO_TYPE, &nType, &nTypeLength) != 0 || nType != SOCK_DGRAM ||
            getsockname(nFd, reinterpret_cast<sockaddr*>(&address), &nLength) != 0 || address.sin_family != AF_INET ||
            address.sin_addr.s_addr == htonl(INADDR_LOOPBACK))
            continue;
        const int nOn = bOn ? 1 : 0;
        setsockopt(nFd, IPPROTO_IP, IP_RECVERR, &nOn, sizeof(nOn));
    }
}
} // namespace

TEST(RNSockRecvThreadPosixTest, APortUnreachableEndsNeitherAReadNorAReceiveThread)
{
    for (const char* szMode : {"single", "multi"})
    {
        SCOPED_TRACE(szMode);
        RN_RIG(rig, szMode, {kA, kB});
        const std::vector<CRNSocketAddress> sources = rig.Open();
        ASSERT_FALSE(sources.empty());
        rig.instance.Param("timeout", 200);
        // The multi path's threads start with its first read (the single path times out).
        RNCatchOf([&] { rig.instance.Read(); });
        reportIcmpErrors(true);
        // A request to a port where nobody listens earns a port unreachable on every
        // socket, which its next receive reports (the threads' during the pause).
        rig.instance.Param("toPort", RNTestFreePort());
        rig.instance.Write("stale");
        settle();
        reportIcmpErrors(false);
        rig.instance.Param("toPort", rig.peer.Port());
        const RNCaught quiet = RNCatchOf([&] { EXPECT_EQ("", rig.instance.Read()); });
        EXPECT_TRUE(!quiet.bThrown || quiet.strClass == "ERNTimeoutException") << quiet.strClass << " " << quiet.strMessage;
        rig.instance.Param("timeout", 2000);
        rig.peer.SendTo("after", sources[0]);
        const RNCaught caught = RNCatchOf([&] { EXPECT_EQ("after", rig.instance.Read()); });
        EXPECT_FALSE(caught.bThrown) << caught.strClass << " " << caught.strMessage;
        // The error report made the sockets readable without a datagram: a thread that took
        // its error may wait in its receive, which a datagram ends before Close.
        for (const CRNSocketAddress& source : sources)
            rig.peer.SendTo("wake", source);
        settle();
    }
}

TEST(RNSockRecvThreadPosixTest, AFloodBetweenTwoReadsKeepsOnlyTheNewestDatagrams)
{
    RN_RIG(rig, "multi", {kA, kB});
    const std::vector<CRNSocketAddress> sources = rig.Open();
    ASSERT_EQ(2u, sources.size());
    rig.instance.Param("timeout", 100);
    EXPECT_EQ("", rig.instance.Read());
    // Another sender's datagrams make room first, then the destination's oldest; the
    // pace, a few at a time once the receive threads have taken in the last, keeps the
    // sockets' own buffers from dropping any, however slow the threads are.
    ASSERT_EQ(0, heldByTheKernel(sources));
    RNTestPeer other;
    const int nFlood = static_cast<int>(CRNSock::kQueueLimit) * 3;
    for (int i = 0; i < nFlood; ++i)
    {
        other.SendTo("foreign", sources[i % 2]);
        rig.peer.SendTo(std::to_string(i), sources[i % 2]);
        if (i % 32 == 31)
        {
            ASSERT_TRUE(drained(sources)) << i;
        }
    }
    ASSERT_TRUE(drained(sources));
    settle();
    rig.instance.Param("timeout", 100);
    const std::string strFirst = rig.instance.Read();
    ASSERT_FALSE(strFirst.empty());
    // The oldest went: the newest bound's worth stays (less any that a socket's own buffer
    // dropped under a slow thread).
    EXPECT_GT(std::stoi(strFirst), nFlood - 2 * static_cast<int>(CRNSock::kQueueLimit));
    size_t nQueued = 1;
    std::string strLast = strFirst;
    for (std::string strRead = rig.instance.Read(); !strRead.empty(); strRead = rig.instance.Read())
    {
        EXPECT_NE("foreign", strRead);
        strLast = strRead;
        ++nQueued;
    }
    EXPECT_LE(nQueued, CRNSock::kQueueLimit);
    EXPECT_LT(std::stoi(strFirst), std::stoi(strLast));
}

namespace
{
// A socket instance that shows its packet queue.
class CRNSockShowingItsQueue : public CRNSock
{
public:
    void Measure(size_t& nLength, RN_SIZE_T& nBytes)
    {
        CRNThreadLock queue(&m_syncPackets);
        queue.Lock();
        nLength = m_listPackets.size();
        nBytes = 0;
        for (const RNMDSOCK_RECV_PACKET& packet : m_listPackets)
            nBytes += packet.m_data.GetLength();
    }
};

// A multi-mode instance on A and B that sends to a device on loopback, with the noisy
// neighbour on C, which learns nothing by itself and floods where it is told.
class RNSockFloodRig
{
public:
    RNSockFloodRig() : ns(inSubnets({kA, kB, kC})), instance(&api.api), pSock(nullptr)
    {
        if (!ns.Problem().empty())
            return;
        bStarted = neighbour.Start("noisy_neighbour.py", {"--address", kC, "--kinds", ""});
        api.Const("socketMode", "multi");
        CRNModuleController* pController = api.Controller();
        params.SetController(pController);
        params.GetParam("toAddress", true)->SetText("127.0.0.1", RN_ENCODING_UTF8);
        params.GetParam("toPort", true)->SetLong(device.Port());
        params.GetParam("timeout", true)->SetLong(100);
        pSock = new CRNSockShowingItsQueue();
        instance.Initialize(pSock, pController->FindModInstanceInfo("Sock"), &params);
    }
    ~RNSockFloodRig()
    {
        if (pSock != nullptr)
            pSock->Close();
        instance.Cleanup();
    }
    // Opens the instance and sends a request; the sockets it came from, as the device saw
    // them, in the neighbour's "to" list.
    std::string OpenAndRequest()
    {
        pSock->Open(RN_OPEN_MODE_READWRITE_EMPTY);
        const RN_BYTE request[] = {'h', 'i'};
        pSock->Write(request, sizeof(request));
        std::string strTo;
        std::string strData;
        CRNSocketAddress from;
        while (device.Receive(strData, &from, 500))
        {
            sources.push_back(from);
            strTo += std::string(strTo.empty() ? "" : ", ") + "\"" + from.GetHost().GetBuffer() + ":" +
                     std::to_string(from.GetPort()) + "\"";
        }
        return strTo;
    }
    std::string Read(RN_LONG nTimeout)
    {
        params.GetParam("timeout", true)->SetLong(nTimeout);
        RN_BYTE buffer[2048];
        const RN_SIZE_T nRead = pSock->Read(buffer, sizeof(buffer));
        return std::string(reinterpret_cast<const char*>(buffer), static_cast<size_t>(nRead));
    }
    bool Flood(int nCount, int nRate, const std::string& strKinds, const std::string& strTo)
    {
        return neighbour.Ok("{\"cmd\": \"flood\", \"count\": " + std::to_string(nCount) +
                            ", \"rate\": " + std::to_string(nRate) + ", \"kinds\": [" + strKinds + "], \"to\": [" +
                            strTo + "]}");
    }
    bool FloodDone() { return neighbour.Control("{\"cmd\": \"stats\"}")["floodDone"].b; }

    RNTestNetns ns;
    RNTestSimulator neighbour;
    bool bStarted = false;
    RNSockTestApi api;
    RNTestPeer device;
    CRNModuleInstance instance;
    CRNModuleParamCollection params;
    CRNSockShowingItsQueue* pSock;
    std::vector<CRNSocketAddress> sources;
};

#define RN_FLOOD_RIG(rig)                                                                                    \
    RNSockFloodRig rig;                                                                                      \
    if (!rig.ns.Problem().empty())                                                                           \
        GTEST_SKIP() << rig.ns.Problem();                                                                    \
    ASSERT_TRUE(rig.bStarted) << rig.neighbour.Error()
} // namespace

TEST(RNSockRecvThreadPosixTest, ANeighboursFloodBetweenTwoReadsCostsAFixedAmountOfMemory)
{
    RN_FLOOD_RIG(rig);
    const std::string strTo = rig.OpenAndRequest();
    ASSERT_FALSE(strTo.empty());
    // The first read starts the receive threads; then nobody reads during the flood.
    rig.Read(100);
    const int nFlood = 300000;
    ASSERT_TRUE(rig.Flood(nFlood, 60000, "\"junk600\", \"empty\"", strTo));
    size_t nPeakLength = 0;
    RN_SIZE_T nPeakBytes = 0;
    for (;;)
    {
        size_t nLength = 0;
        RN_SIZE_T nBytes = 0;
        rig.pSock->Measure(nLength, nBytes);
        nPeakLength = std::max(nPeakLength, nLength);
        nPeakBytes = std::max(nPeakBytes, nBytes);
        if (rig.FloodDone())
            break;
        RNSleep(20);
    }
    settle();
    size_t nLength = 0;
    RN_SIZE_T nBytes = 0;
    rig.pSock->Measure(nLength, nBytes);
    nPeakLength = std::max(nPeakLength, nLength);
    std::printf("flood of %d datagrams: peak queue %zu datagrams, %ld bytes\n", nFlood, nPeakLength,
                static_cast<long>(nPeakBytes));
    EXPECT_LE(nPeakLength, CRNSock::kQueueLimit);
    EXPECT_LE(nPeakBytes, CRNSock::kQueueByteLimit);
    // The queue was full: the flood reached the threads.
    EXPECT_GE(nPeakLength, CRNSock::kQueueLimit / 2);
}

TEST(RNSockRecvThreadPosixTest, ADevicesAnswerOutlastsANeighboursFloodThatFillsTheQueue)
{
    RN_FLOOD_RIG(rig);
    const std::string strTo = rig.OpenAndRequest();
    ASSERT_FALSE(rig.sources.empty());
    EXPECT_EQ("", rig.Read(100));
    // The device answers; before the next read the neighbour sends thrice the queue's bound.
    rig.device.SendTo("answer", rig.sources[0]);
    settle();
    ASSERT_TRUE(rig.Flood(3 * static_cast<int>(CRNSock::kQueueLimit), 20000, "\"empty\", \"junk600\"", strTo));
    RNTestWaitUntil([&] { return rig.FloodDone(); });
    settle();
    size_t nLength = 0;
    RN_SIZE_T nBytes = 0;
    rig.pSock->Measure(nLength, nBytes);
    // The bound was reached, so datagrams had to make room.
    ASSERT_EQ(CRNSock::kQueueLimit, nLength);
    EXPECT_EQ("answer", rig.Read(2000));
}

TEST(RNSockRecvThreadPosixTest, OnlyADatagramTakenAsAReplyLeavesItsSenderInTheTarget)
{
    // By broadcast every sender's datagram reaches the protocol instance, which passes over
    // the neighbour's empty and junk answers to each request, reading on until its time is
    // up, and takes the device's reply, after which it sends its next request.
    struct Case
    {
        const char* szMode;
        bool bEarlierAddress; // the target knew an address of the device before
    };
    for (const Case& c : {Case{"single", true}, Case{"multi", true}, Case{"multi", false}})
    {
        SCOPED_TRACE(std::string(c.szMode) + (c.bEarlierAddress ? ", earlier address" : ", no address"));
        RN_RIG(rig, c.szMode, {kA, kB, kC});
        RNTestSimulator neighbour;
        ASSERT_TRUE(neighbour.Start("noisy_neighbour.py", {"--address", kC, "--watch", std::to_string(rig.peer.Port()),
                                                           "--kinds", "empty,junk600"}))
            << neighbour.Error();
        rig.api.Const("castType", "broadcast");
        rig.api.Const("fromAddressPath", "Seen.Host");
        rig.api.Const("fromPortPath", "Seen.Port");
        if (c.bEarlierAddress)
        {
            rig.instance.Property("Seen.Host")->SetText("10.77.0.99", RN_ENCODING_UTF8);
            rig.instance.Property("Seen.Port")->SetLong(4711);
        }
        rig.instance.Param("timeout", 300);
        auto seen = [&]
        {
            CRNProperty* pHost = rig.instance.FindProperty("Seen.Host");
            CRNProperty* pPort = rig.instance.FindProperty("Seen.Port");
            return std::string(pHost != nullptr ? pHost->AsString().GetBuffer() : "none") + ":" +
                   (pPort != nullptr ? std::to_string(pPort->AsLong()) : "none");
        };
        // Reads until a read finds nothing; what they gave, and the sender each left.
        std::vector<std::string> senders;
        auto readUntilQuiet = [&]
        {
            std::vector<std::string> reads;
            for (int i = 0; i < 50; ++i)
            {
                RNTestClock clock;
                std::string strRead;
                const RNCaught caught = RNCatchOf([&] { strRead = rig.instance.Read(); });
                if (caught.bThrown || (strRead.empty() && clock.Elapsed() >= 250))
                    break;
                reads.push_back(strRead);
                senders.push_back(seen());
            }
            return reads;
        };
        const std::string strEarlier = c.bEarlierAddress ? "10.77.0.99:4711" : "none:none";
        const std::string strDevice = "127.0.0.1:" + std::to_string(rig.peer.Port());
        rig.Open();
        // The neighbour's answers to the request, each sender seen for the time being; then
        // the read times out.
        const std::vector<std::string> junk = readUntilQuiet();
        EXPECT_TRUE(std::any_of(junk.begin(), junk.end(), [](const std::string& s) { return s.size() == 600; }));
        EXPECT_TRUE(std::any_of(junk.begin(), junk.end(), [](const std::string& s) { return s.empty(); }));
        ASSERT_FALSE(senders.empty());
        EXPECT_EQ(std::string(kC), senders.back().substr(0, senders.back().find(':')));
        EXPECT_EQ(strEarlier, seen());
        // The device's reply, among the neighbour's answers to a second request, is taken.
        rig.peer.SendTo("reply", rig.SourcesOfOneWrite(1).front());
        std::string strRead;
        for (int i = 0; i < 50 && strRead != "reply"; ++i)
        {
            const RNCaught caught = RNCatchOf([&] { strRead = rig.instance.Read(); });
            ASSERT_FALSE(caught.bThrown) << caught.strClass << " " << caught.strMessage;
        }
        ASSERT_EQ("reply", strRead);
        EXPECT_EQ(strDevice, seen());
        // The next request; the neighbour's junk after it leaves the device's address.
        const CRNSocketAddress to = rig.SourcesOfOneWrite(1).front();
        const std::string strTo = std::string(to.GetHost().GetBuffer()) + ":" + std::to_string(to.GetPort());
        auto junkFromNeighbour = [&](int nCount)
        {
            return neighbour.Ok("{\"cmd\": \"flood\", \"count\": " + std::to_string(nCount) +
                                ", \"rate\": 100, \"kinds\": [\"junk600\", \"empty\"], \"to\": [\"" + strTo + "\"]}") &&
                   neighbour.Ok("{\"cmd\": \"waitFlood\", \"timeoutMs\": " + std::to_string(RNTestEventTimeout()) + "}");
        };
        ASSERT_TRUE(junkFromNeighbour(2));
        EXPECT_FALSE(readUntilQuiet().empty());
        EXPECT_EQ(strDevice, seen());
        // A protocol instance that tells the socket its verdict puts the sender back at once.
        ASSERT_TRUE(junkFromNeighbour(1));
        EXPECT_EQ(600u, rig.instance.Read().size());
        EXPECT_NE(strDevice, seen());
        rig.instance.Instance()->SetLastPacketStatus(RNCM_PACKET_STATUS_REJECTED);
        EXPECT_EQ(strDevice, seen());
    }
}
