// Broadcast, multicast and the local address list between two network namespaces that the test makes and
// removes. ctest-timeout: 120
#include "RNSocket.h"
#include "RNSocketAddress.h"
#include "RNSocketTestSupport.h"
#include "RNWinsockErrors.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Two namespaces joined by a veth pair: end A 198.51.100.1/24, end B 198.51.100.2/24
// (a documentation range, reachable only between the two ends). Making namespaces
// needs root; elsewhere the tests report themselves skipped.
namespace
{

const char kAddressA[] = "198.51.100.1";
const char kAddressB[] = "198.51.100.2";
const char kBroadcast[] = "198.51.100.255";
const char kGroup[] = "239.255.77.1";

// Runs a shell command; answers its output and whether it succeeded.
bool run(const std::string& strCommand, std::string* pOutput = nullptr)
{
    FILE* pPipe = popen((strCommand + " 2>&1").c_str(), "r");
    if (pPipe == nullptr)
        return false;
    std::string output;
    char szBuffer[512];
    while (fgets(szBuffer, sizeof(szBuffer), pPipe) != nullptr)
        output += szBuffer;
    bool bOk = pclose(pPipe) == 0;
    if (pOutput != nullptr)
        *pOutput = strCommand + ": " + output;
    return bOk;
}

// Moves the calling thread into a namespace for the scope; sockets stay in the namespace
// they were made in.
class NamespaceScope
{
public:
    explicit NamespaceScope(const std::string& strName)
    {
        m_nOriginal = open("/proc/thread-self/ns/net", O_RDONLY);
        int nTarget = open(("/var/run/netns/" + strName).c_str(), O_RDONLY);
        m_bEntered = m_nOriginal >= 0 && nTarget >= 0 && setns(nTarget, CLONE_NEWNET) == 0;
        if (nTarget >= 0)
            close(nTarget);
    }
    ~NamespaceScope()
    {
        if (m_bEntered)
            setns(m_nOriginal, CLONE_NEWNET);
        if (m_nOriginal >= 0)
            close(m_nOriginal);
    }
    bool IsEntered() const { return m_bEntered; }

private:
    int m_nOriginal;
    bool m_bEntered;
};

// A plain POSIX UDP receiver, the independent peer of these tests; it reports each
// datagram's sender and time to live.
class Receiver
{
public:
    explicit Receiver(int nPort, const char* szGroup = nullptr)
    {
        m_nFd = socket(AF_INET, SOCK_DGRAM, 0);
        int nOn = 1;
        setsockopt(m_nFd, IPPROTO_IP, IP_RECVTTL, &nOn, sizeof(nOn));
        if (szGroup != nullptr)
        {
            ip_mreq request = {};
            inet_pton(AF_INET, szGroup, &request.imr_multiaddr);
            inet_pton(AF_INET, kAddressB, &request.imr_interface);
            m_bReady = setsockopt(m_nFd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof(request)) == 0;
        }
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(nPort));
        m_bReady = m_bReady && bind(m_nFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    }
    ~Receiver() { close(m_nFd); }
    bool IsReady() const { return m_bReady; }

    // The payload of the next datagram within the time, empty when none came.
    std::string Receive(int nTimeout, std::string* pSender, int* pnTimeToLive)
    {
        pollfd entry = {m_nFd, POLLIN, 0};
        if (poll(&entry, 1, nTimeout) != 1)
            return "";
        char szData[256];
        char szControl[256];
        sockaddr_in sender = {};
        iovec data = {szData, sizeof(szData)};
        msghdr message = {};
        message.msg_name = &sender;
        message.msg_namelen = sizeof(sender);
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = szControl;
        message.msg_controllen = sizeof(szControl);
        ssize_t n = recvmsg(m_nFd, &message, 0);
        if (n < 0)
            return "";
        char szSender[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &sender.sin_addr, szSender, sizeof(szSender));
        *pSender = szSender;
        *pnTimeToLive = -1;
        for (cmsghdr* p = CMSG_FIRSTHDR(&message); p != nullptr; p = CMSG_NXTHDR(&message, p))
        {
            if (p->cmsg_level == IPPROTO_IP && p->cmsg_type == IP_TTL)
                std::memcpy(pnTimeToLive, CMSG_DATA(p), sizeof(int));
        }
        return std::string(szData, static_cast<size_t>(n));
    }

private:
    int m_nFd;
    bool m_bReady = true;
};

class RNSocketNamespacePosixTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_strSkip.clear();
        s_strFailure.clear();
        if (geteuid() != 0)
        {
            s_strSkip = "making network namespaces needs root";
            return;
        }
        std::string strId = std::to_string(getpid());
        s_strA = "rnsk" + strId + "a";
        s_strB = "rnsk" + strId + "b";
        removeNamespaces();
        const std::string commands[] = {
            "ip netns add " + s_strA,
            "ip netns add " + s_strB,
            "ip link add " + s_strA + " netns " + s_strA + " type veth peer name " + s_strB + " netns " +
                s_strB,
            "ip -n " + s_strA + " addr add " + kAddressA + "/24 brd + dev " + s_strA,
            "ip -n " + s_strB + " addr add " + kAddressB + "/24 brd + dev " + s_strB,
            "ip -n " + s_strA + " link set " + s_strA + " up",
            "ip -n " + s_strB + " link set " + s_strB + " up",
        };
        for (const std::string& strCommand : commands)
        {
            if (!run(strCommand, &s_strFailure))
                return;
        }
        // A veth end carries traffic only once both ends report their carrier; on a busy
        // machine that can take a while after "up", and a datagram sent before is lost.
        if (!waitUntilUp(s_strA) || !waitUntilUp(s_strB))
        {
            s_strFailure = "the veth pair did not come up";
            return;
        }
        s_strFailure.clear();
    }

    static bool waitUntilUp(const std::string& strName)
    {
        const std::string strCommand = "ip -n " + strName + " -o link show dev " + strName;
        for (int i = 0; i < 300; ++i)
        {
            std::string strOutput;
            if (FILE* pPipe = popen(strCommand.c_str(), "r"))
            {
                char szLine[512];
                while (fgets(szLine, sizeof(szLine), pPipe) != nullptr)
                    strOutput += szLine;
                pclose(pPipe);
            }
            if (strOutput.find("state UP") != std::string::npos)
                return true;
            usleep(10000);
        }
        return false;
    }

    static void TearDownTestSuite() { removeNamespaces(); }

    static void removeNamespaces()
    {
        if (s_strA.empty())
            return;
        run("ip netns del " + s_strA);
        run("ip netns del " + s_strB);
    }

    void SetUp() override
    {
        if (!s_strSkip.empty())
            GTEST_SKIP() << s_strSkip;
        ASSERT_TRUE(s_strFailure.empty()) << "cannot make the namespaces: " << s_strFailure;
    }

    static std::string s_strSkip;
    static std::string s_strFailure;
    static std::string s_strA;
    static std::string s_strB;
};

std::string RNSocketNamespacePosixTest::s_strSkip;
std::string RNSocketNamespacePosixTest::s_strFailure;
std::string RNSocketNamespacePosixTest::s_strA;
std::string RNSocketNamespacePosixTest::s_strB;

const int kPort = 40001;

// A datagram to the destination fails with the Winsock value, naming the destination.
void expectRefused(CRNSocket& socket, const CRNSocketAddress& destination, RN_LONG nCode, const char* szHost)
{
    RNCaught t = RNCatchOf([&] { socket.SendTo("refused", 7, destination); });
    EXPECT_EQ(nCode, t.nCode);
    EXPECT_EQ(szHost, t.strPath);
}

// A datagram to the destination reaches the receiver from A with the time to live.
void expectDelivered(CRNSocket& socket, const CRNSocketAddress& destination, Receiver& receiver,
                     int nExpectedTimeToLive)
{
    std::string strSender;
    int nTimeToLive = 0;
    EXPECT_EQ(5, socket.SendTo("hello", 5, destination));
    EXPECT_EQ("hello", receiver.Receive(5000, &strSender, &nTimeToLive));
    EXPECT_EQ(kAddressA, strSender);
    EXPECT_EQ(nExpectedTimeToLive, nTimeToLive);
    socket.Close();
}
} // namespace

TEST_F(RNSocketNamespacePosixTest, BroadcastReachesTheOtherEndWithItsTimeToLive)
{
    NamespaceScope inB(s_strB);
    ASSERT_TRUE(inB.IsEntered());
    Receiver receiver(kPort);
    ASSERT_TRUE(receiver.IsReady());

    NamespaceScope inA(s_strA);
    ASSERT_TRUE(inA.IsEntered());
    CRNSocket socket;
    socket.Create(RN_SOCKET_KIND_UDP, 65536, 0);
    CRNSocketAddress local(RN_SOCKET_KIND_UDP, kAddressA, 0);
    socket.Bind(&local);
    // The destination as callers make it: the network's broadcast address.
    CRNSocketAddress destination(RN_SOCKET_KIND_UDP, kAddressA, kPort);
    destination.ToBroadcastAddressText("255.255.255.0");
    EXPECT_EQ(kBroadcast, std::string(destination.GetHost().GetBuffer()));

    // Without the switch the system refuses a broadcast.
    socket.SetBroadcast(7, false);
    expectRefused(socket, destination, RN_WSAEACCES, kBroadcast);
    socket.SetBroadcast(7, true);
    expectDelivered(socket, destination, receiver, 7);
}

TEST_F(RNSocketNamespacePosixTest, MulticastLeavesThroughTheGivenInterface)
{
    NamespaceScope inB(s_strB);
    ASSERT_TRUE(inB.IsEntered());
    Receiver receiver(kPort + 1, kGroup);
    ASSERT_TRUE(receiver.IsReady());

    NamespaceScope inA(s_strA);
    ASSERT_TRUE(inA.IsEntered());
    CRNSocket socket;
    socket.Create(RN_SOCKET_KIND_UDP);
    socket.Bind(nullptr);
    CRNSocketAddress group(RN_SOCKET_KIND_UDP, kGroup, kPort + 1);

    // Namespace A has no route for the group: only the interface option lets it out.
    socket.SetMulticast(3, nullptr);
    expectRefused(socket, group, RN_WSAENETUNREACH, kGroup);
    socket.SetMulticast(3, kAddressA);
    expectDelivered(socket, group, receiver, 3);
}

TEST_F(RNSocketNamespacePosixTest, LocalAddressesInTableOrderWithoutRepeats)
{
    // lo: 127.0.0.1 and .11; the veth end: .1 and .11 again.
    for (const std::string& strCommand :
         {"ip -n " + s_strA + " link set lo up", "ip -n " + s_strA + " addr add 198.51.100.11/32 dev lo",
          "ip -n " + s_strA + " addr add 198.51.100.11/24 dev " + s_strA})
    {
        std::string strOutput;
        ASSERT_TRUE(run(strCommand, &strOutput)) << strOutput;
    }
    NamespaceScope inA(s_strA);
    ASSERT_TRUE(inA.IsEntered());
    RN_SOCKET_ADDRESS_LIST list;
    RNGetLocalAddresses(list);
    std::vector<std::string> hosts;
    for (const CRNSocketAddress& address : list)
        hosts.push_back(address.GetHost().GetBuffer());
    EXPECT_EQ((std::vector<std::string>{"198.51.100.11", kAddressA}), hosts);
}
