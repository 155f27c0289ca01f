// Test helper: RNTestConnection's system calls with BSD sockets, TCP and UNIX.
#include "RNTestConnection.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
// Makes blocking BSD sockets for the connection class and moves bytes through them. connectTcp and
// connectUnix only fill in an address of their family; connected then creates the socket, connects
// it and hands its ownership to the caller. sendAll and receive hide interrupted calls and turn
// system results into the few answers the class knows.
intptr_t connected(int nFamily, const sockaddr* pAddress, socklen_t nLength, const std::string& strWhat,
                   std::string& strError)
{
    // Close-on-exec keeps a program started by the test from inheriting the socket and so holding
    // the connection open after closeSocket.
    const int nSocket = socket(nFamily, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (nSocket < 0)
    {
        strError = std::string("no socket: ") + std::strerror(errno);
        return -1;
    }
    if (connect(nSocket, pAddress, nLength) != 0)
    {
        // The message is built before close, which may change errno.
        strError = "cannot connect to " + strWhat + ": " + std::strerror(errno);
        close(nSocket);
        return -1;
    }
    return nSocket;
}
} // namespace

intptr_t RNTestConnection::connectTcp(const std::string& strHost, int nPort, std::string& strError)
{
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(nPort));
    // inet_pton takes numeric addresses only and resolves no names, so "localhost" ends here.
    if (inet_pton(AF_INET, strHost.c_str(), &address.sin_addr) != 1)
    {
        strError = "not an IPv4 address: " + strHost;
        return -1;
    }
    return connected(AF_INET, reinterpret_cast<sockaddr*>(&address), sizeof(address),
                     strHost + ":" + std::to_string(nPort), strError);
}

intptr_t RNTestConnection::connectUnix(const std::string& strPath, std::string& strError)
{
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // The path must leave room for its terminating zero, which the copy below includes: where
    // sun_path has 108 bytes, 107 is the longest path.
    if (strPath.empty() || strPath.size() >= sizeof(address.sun_path))
    {
        strError = "not a UNIX socket path: " + strPath;
        return -1;
    }
    std::memcpy(address.sun_path, strPath.c_str(), strPath.size() + 1);
    return connected(AF_UNIX, reinterpret_cast<sockaddr*>(&address), sizeof(address), strPath, strError);
}

bool RNTestConnection::sendAll(intptr_t nSocket, const std::string& strData)
{
    size_t nSent = 0;
    while (nSent < strData.size())
    {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a write to a
        // closed peer into an error; otherwise SIGPIPE would by default end the test process.
        const ssize_t n = send(static_cast<int>(nSocket), strData.data() + nSent, strData.size() - nSent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        nSent += static_cast<size_t>(n);
    }
    return true;
}

int RNTestConnection::receive(intptr_t nSocket, char* pBuffer, int nSize, int nMilliseconds)
{
    for (;;)
    {
        pollfd poller = {static_cast<int>(nSocket), POLLIN, 0};
        const int nReady = poll(&poller, 1, nMilliseconds);
        if (nReady < 0 && errno == EINTR)
            continue;
        if (nReady == 0)
            return -2;
        if (nReady < 0)
            return -1;
        // poll also reports a hang-up or a socket error as ready; recv then tells them apart, with
        // 0 for the orderly end and a negative result for the error.
        const ssize_t n = recv(static_cast<int>(nSocket), pBuffer, static_cast<size_t>(nSize), 0);
        if (n < 0 && errno == EINTR)
            continue;
        return n < 0 ? -1 : static_cast<int>(n);
    }
}

void RNTestConnection::closeSocket(intptr_t nSocket)
{
    close(static_cast<int>(nSocket));
}
