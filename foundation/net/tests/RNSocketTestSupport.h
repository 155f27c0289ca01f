// Shared pieces of the socket tests: Winsock start and loopback ports.
#pragma once

#include "RNSocket.h"
#include "RNWinsockErrors.h"
#include "RNTestCaught.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace rntest
{
// Starts the socket library for the whole test program.
class SocketEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { RNSocketStartup(); }
    void TearDown() override { RNSocketCleanup(); }
};

// Binds the socket to 127.0.0.1 on a free port of a random range (Bind does not report
// the port the system would choose for port 0) and answers the port.
inline int bindLoopback(CRNSocket& socket, int nKind)
{
    static std::mt19937 random{std::random_device{}()};
    for (int nTry = 0; nTry < 200; ++nTry)
    {
        int nPort = 20000 + static_cast<int>(random() % 30000);
        CRNSocketAddress address(nKind, "127.0.0.1", nPort);
        RNCaught t = RNCatchOf([&] { socket.Bind(&address); });
        if (!t.bThrown)
            return nPort;
        if (t.nCode != RN_WSAEADDRINUSE) // anything else ends the search
        {
            ADD_FAILURE() << "bind failed: " << t.strClass << " " << t.nCode;
            return 0;
        }
    }
    ADD_FAILURE() << "no free loopback port";
    return 0;
}
} // namespace rntest
