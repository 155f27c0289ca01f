// Test helper: RNTestConnection's system calls with Winsock (TCP only).
#include "RNTestConnection.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace
{
// One start of the socket library of our own, never ended: a framework or module
// library that ends stops the starts it made, and the last stop closes every socket of
// the process, the test's connections too.
bool holdSocketLibrary()
{
    // The static's initializer runs once, even with several threads, and its result is kept: after
    // a failed start each later call answers false without trying again.
    static const bool s_bHeld = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return s_bHeld;
}
} // namespace

intptr_t RNTestConnection::connectTcp(const std::string& strHost, int nPort, std::string& strError)
{
    // Winsock calls fail until the library is started, so this precedes the creation of the
    // socket.
    if (!holdSocketLibrary())
    {
        strError = "the socket library does not start";
        return -1;
    }
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(nPort));
    address.sin_addr.s_addr = inet_addr(strHost.c_str());
    if (address.sin_addr.s_addr == INADDR_NONE)
    {
        strError = "not an IPv4 address: " + strHost;
        return -1;
    }
    SOCKET nSocket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (nSocket == INVALID_SOCKET)
    {
        strError = "no socket: error " + std::to_string(WSAGetLastError());
        return -1;
    }
    if (connect(nSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
    {
        // The error code is read before closesocket, which may replace it.
        strError = "cannot connect to " + strHost + ":" + std::to_string(nPort) + ": error " +
                   std::to_string(WSAGetLastError());
        closesocket(nSocket);
        return -1;
    }
    return static_cast<intptr_t>(nSocket);
}

// Fails without creating anything; the -1 leaves the connection closed, and the caller gets the
// reason in strError.
intptr_t RNTestConnection::connectUnix(const std::string& strPath, std::string& strError)
{
    strError = "a UNIX control socket is reached natively only: " + strPath;
    return -1;
}

bool RNTestConnection::sendAll(intptr_t nSocket, const std::string& strData)
{
    size_t nSent = 0;
    while (nSent < strData.size())
    {
        // send may accept fewer bytes than offered, so the loop goes on from the first unsent
        // byte.
        const int n = send(static_cast<SOCKET>(nSocket), strData.data() + nSent, static_cast<int>(strData.size() - nSent), 0);
        if (n <= 0)
            return false;
        nSent += static_cast<size_t>(n);
    }
    return true;
}

int RNTestConnection::receive(intptr_t nSocket, char* pBuffer, int nSize, int nMilliseconds)
{
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(static_cast<SOCKET>(nSocket), &readable);
    // timeval takes seconds and microseconds: 2500 ms become 2 s and 500000 µs.
    timeval wait = {nMilliseconds / 1000, (nMilliseconds % 1000) * 1000};
    // Winsock ignores the first argument. A connection that the peer has closed counts as readable
    // too, and recv then answers 0, the value the class takes for the end.
    const int nReady = select(0, &readable, nullptr, nullptr, &wait);
    if (nReady == 0)
        return -2;
    if (nReady < 0)
        return -1;
    const int n = recv(static_cast<SOCKET>(nSocket), pBuffer, nSize, 0);
    return n < 0 ? -1 : n;
}

void RNTestConnection::closeSocket(intptr_t nSocket)
{
    // A SOCKET is not a C runtime file descriptor, so it needs closesocket and not close.
    closesocket(static_cast<SOCKET>(nSocket));
}
