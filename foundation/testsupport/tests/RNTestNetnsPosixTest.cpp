// RNTestNetns: the routes of its veth interface, seen by a limited broadcast sent inside.
// ctest-labels: network
#include "RNTestNetns.h"
#include "RNTestWait.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
const uint16_t kPort = 47123;

// Sends a datagram to 255.255.255.255 from a socket bound to the port on every address: 0
// when it came back to that socket, else the errno of the send (or -1: it did not come back).
int broadcastComesBack()
{
    const int nSocket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    int nOn = 1;
    setsockopt(nSocket, SOL_SOCKET, SO_BROADCAST, &nOn, sizeof(nOn));
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(kPort);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    int nResult = bind(nSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 ? -1 : errno;
    address.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    if (nResult == -1 && sendto(nSocket, "x", 1, 0, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 1)
        nResult = errno;
    pollfd poller = {nSocket, POLLIN, 0};
    char c = 0;
    if (nResult == -1 && poll(&poller, 1, RNTestEventTimeout()) == 1 && recv(nSocket, &c, 1, 0) == 1 && c == 'x')
        nResult = 0;
    close(nSocket);
    return nResult;
}
} // namespace

TEST(RNTestNetnsPosixTest, ALimitedBroadcastLeavesOnlyByTheDefaultRoute)
{
    {
        RNTestNetns ns({"10.205.0.1/24"}, RNTestNetns::DEFAULT_ROUTE);
        if (!ns.IsReady())
            GTEST_SKIP() << ns.Problem();
        EXPECT_EQ(0, broadcastComesBack());
    }
    RNTestNetns ns({"10.205.0.1/24"});
    ASSERT_TRUE(ns.IsReady()) << ns.Problem();
    EXPECT_EQ(ENETUNREACH, broadcastComesBack());
}
