// Shared pieces of the socket tests: Winsock start, loopback ports, and catching the framework's exceptions.
#pragma once

#include "RNException.h"
#include "RNSocket.h"

#include <gtest/gtest.h>

#include <functional>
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

// What an exception thrown as a pointer carried; the object itself is destroyed.
struct Thrown
{
    std::string className; // empty when nothing was thrown
    std::string module;
    std::string file;
    std::string address; // of an ERNCommunicationException, or the path of an ERNOpenException
    RN_LONG nCode = 0;
};

inline Thrown catchThrown(const std::function<void()>& body)
{
    Thrown t;
    try
    {
        body();
    }
    catch (ERNException* p)
    {
        t.className = p->GetClassName().GetBuffer();
        t.module = p->GetModuleName().GetBuffer();
        t.file = p->GetFileName().GetBuffer();
        if (ERNCommunicationException* pComm = dynamic_cast<ERNCommunicationException*>(p))
        {
            t.address = pComm->GetAddress().GetBuffer();
            t.nCode = pComm->GetErrorCode();
        }
        else if (ERNOpenException* pOpen = dynamic_cast<ERNOpenException*>(p))
        {
            t.address = pOpen->GetPath().GetBuffer();
            t.nCode = pOpen->GetErrorCode();
        }
        p->Destroy();
    }
    return t;
}

// Binds the socket to 127.0.0.1 on a free port of a random range (Bind does not report
// the port the system would choose for port 0) and answers the port.
inline int bindLoopback(CRNSocket& socket, int nKind)
{
    static std::mt19937 random{std::random_device{}()};
    for (int nTry = 0; nTry < 200; ++nTry)
    {
        int nPort = 20000 + static_cast<int>(random() % 30000);
        CRNSocketAddress address(nKind, "127.0.0.1", nPort);
        Thrown t = catchThrown([&] { socket.Bind(&address); });
        if (t.className.empty())
            return nPort;
        if (t.nCode != 10048) // anything but WSAEADDRINUSE ends the search
        {
            ADD_FAILURE() << "bind failed: " << t.className << " " << t.nCode;
            return 0;
        }
    }
    ADD_FAILURE() << "no free loopback port";
    return 0;
}
} // namespace rntest
