// The socket system calls on POSIX: errno mapped to Winsock values, no SIGPIPE, poll for waiting.
#include "RNSocketSystem.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "RNSocketBsd.h"
#include "RNWinsockErrors.h"

static_assert(AF_INET == 2, "the cached socket addresses use family 2 for IPv4");

namespace
{
// Winsock's values for the errno values sockets report. A value without an entry is
// passed on as it is; those are below 10000 and so never mistaken for a Winsock value.
struct ErrnoMapping
{
    int nErrno;
    RN_LONG nWsaError;
};

const ErrnoMapping kErrnoMap[] = {
    {EINTR, RN_WSAEINTR},
    {EBADF, RN_WSAENOTSOCK}, // the handle is not an open socket
    {EACCES, RN_WSAEACCES},
    {EPERM, RN_WSAEACCES}, // a broadcast without the switch, a firewall
    {EFAULT, RN_WSAEFAULT},
    {EINVAL, RN_WSAEINVAL},
    {EMFILE, RN_WSAEMFILE},
    {ENFILE, RN_WSAEMFILE},
    {EWOULDBLOCK, RN_WSAEWOULDBLOCK},
    {EINPROGRESS, RN_WSAEINPROGRESS},
    {EALREADY, RN_WSAEALREADY},
    {ENOTSOCK, RN_WSAENOTSOCK},
    {EDESTADDRREQ, RN_WSAEDESTADDRREQ},
    {EMSGSIZE, RN_WSAEMSGSIZE},
    {EPROTOTYPE, RN_WSAEPROTOTYPE},
    {ENOPROTOOPT, RN_WSAENOPROTOOPT},
    {EPROTONOSUPPORT, RN_WSAEPROTONOSUPPORT},
    {ESOCKTNOSUPPORT, RN_WSAESOCKTNOSUPPORT},
    {EOPNOTSUPP, RN_WSAEOPNOTSUPP},
    {EPFNOSUPPORT, RN_WSAEPFNOSUPPORT},
    {EAFNOSUPPORT, RN_WSAEAFNOSUPPORT},
    {EADDRINUSE, RN_WSAEADDRINUSE},
    {EADDRNOTAVAIL, RN_WSAEADDRNOTAVAIL},
    {ENETDOWN, RN_WSAENETDOWN},
    {ENETUNREACH, RN_WSAENETUNREACH},
    {ENETRESET, RN_WSAENETRESET},
    {ECONNABORTED, RN_WSAECONNABORTED},
    {ECONNRESET, RN_WSAECONNRESET},
    // The framework never half-closes a socket it goes on using, so a broken pipe means
    // that the peer has gone, which Winsock reports as a reset.
    {EPIPE, RN_WSAECONNRESET},
    {ENOBUFS, RN_WSAENOBUFS},
    {ENOMEM, RN_WSAENOBUFS},
    {EISCONN, RN_WSAEISCONN},
    {ENOTCONN, RN_WSAENOTCONN},
    {ESHUTDOWN, RN_WSAESHUTDOWN},
    {ETOOMANYREFS, RN_WSAETOOMANYREFS},
    {ETIMEDOUT, RN_WSAETIMEDOUT},
    {ECONNREFUSED, RN_WSAECONNREFUSED},
    {ELOOP, RN_WSAELOOP},
    {ENAMETOOLONG, RN_WSAENAMETOOLONG},
    {EHOSTDOWN, RN_WSAEHOSTDOWN},
    {EHOSTUNREACH, RN_WSAEHOSTUNREACH},
};

RN_LONG mapErrno(int nErrno)
{
    for (const ErrnoMapping& m : kErrnoMap)
    {
        if (m.nErrno == nErrno)
            return m.nWsaError;
    }
    return nErrno;
}

template <typename T> T fail(RN_LONG* pnError, T result)
{
    *pnError = mapErrno(errno);
    return result;
}

int fd(RN_SOCKET_HANDLE hSocket)
{
    return static_cast<int>(hSocket);
}

bool isDatagram(int nFd)
{
    int nType = 0;
    socklen_t nLength = sizeof(nType);
    return getsockopt(nFd, SOL_SOCKET, SO_TYPE, &nType, &nLength) == 0 && nType == SOCK_DGRAM;
}

// One receive; a datagram larger than the buffer fails with WSAEMSGSIZE as under Winsock
// (the buffer then holds its first part), where POSIX would truncate it silently.
int receive(int nFd, char* pBuffer, int nSize, unsigned char* pSource, RN_LONG* pnError)
{
    if (nSize < 0)
    {
        *pnError = RN_WSAEINVAL;
        return -1;
    }
    int nFlags = isDatagram(nFd) ? MSG_TRUNC : 0;
    ssize_t nReceived;
    do
    {
        socklen_t nLength = RN_SOCKADDR_LENGTH;
        nReceived = recvfrom(nFd, pBuffer, static_cast<size_t>(nSize), nFlags,
                             reinterpret_cast<sockaddr*>(pSource), pSource != nullptr ? &nLength : nullptr);
    } while (nReceived < 0 && errno == EINTR);
    if (nReceived < 0)
        return fail(pnError, -1);
    if (nReceived > nSize)
    {
        *pnError = RN_WSAEMSGSIZE;
        return -1;
    }
    return static_cast<int>(nReceived);
}

int transmit(int nFd, const char* pBuffer, int nLength, const sockaddr* pAddress, int nAddressLength,
             RN_LONG* pnError)
{
    if (nLength < 0)
    {
        *pnError = RN_WSAEINVAL;
        return -1;
    }
    ssize_t nSent;
    do
    {
        // MSG_NOSIGNAL: a send to a peer that has gone must fail, not end the process.
        nSent = sendto(nFd, pBuffer, static_cast<size_t>(nLength), MSG_NOSIGNAL, pAddress,
                       static_cast<socklen_t>(nAddressLength));
    } while (nSent < 0 && errno == EINTR);
    if (nSent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
    {
        // The sockets block, so this is the send time-out running out, which Winsock
        // reports as such.
        *pnError = RN_WSAETIMEDOUT;
        return -1;
    }
    if (nSent < 0)
        return fail(pnError, -1);
    return static_cast<int>(nSent);
}
} // namespace

bool RNSysSocketStartup(RN_LONG* pnError)
{
    return true;
}

int RNSysSocketCleanup()
{
    return 0;
}

RN_SOCKET_HANDLE RNSysSocketOpen(int nKind, RN_LONG* pnError)
{
    int nFd;
    if (nKind == RN_SOCKET_KIND_IPX)
        nFd = socket(AF_IPX, SOCK_DGRAM, 1000);
    else
        nFd = socket(AF_INET, nKind == RN_SOCKET_KIND_TCP ? SOCK_STREAM : SOCK_DGRAM, 0);
    if (nFd < 0)
        return fail(pnError, RN_INVALID_SOCKET_HANDLE);
    return nFd;
}

int RNSysSocketClose(RN_SOCKET_HANDLE hSocket)
{
    // The shutdown also wakes a thread that waits on the socket.
    shutdown(fd(hSocket), SHUT_RDWR);
    return close(fd(hSocket)) == 0 ? 0 : -1;
}

bool RNSysSocketGetOption(RN_SOCKET_HANDLE hSocket, RNSocketOption eOption, int* pnValue, RN_LONG* pnError)
{
    int nLevel = 0;
    int nName = 0;
    if (!RNSocketOptionLevelAndName(eOption, &nLevel, &nName))
    {
        *pnError = RN_WSAEINVAL;
        return false;
    }
    socklen_t nLength = sizeof(*pnValue);
    if (getsockopt(fd(hSocket), nLevel, nName, pnValue, &nLength) != 0)
        return fail(pnError, false);
    return true;
}

bool RNSysSocketSetOption(RN_SOCKET_HANDLE hSocket, RNSocketOption eOption, int nValue, RN_LONG* pnError)
{
    int nLevel = 0;
    int nName = 0;
    if (!RNSocketOptionLevelAndName(eOption, &nLevel, &nName))
    {
        *pnError = RN_WSAEINVAL;
        return false;
    }
    if (setsockopt(fd(hSocket), nLevel, nName, &nValue, sizeof(nValue)) != 0)
        return fail(pnError, false);
    return true;
}

bool RNSysSocketSetMulticastInterface(RN_SOCKET_HANDLE hSocket, const unsigned char* pAddress, int nLength,
                                      RN_LONG* pnError)
{
    if (setsockopt(fd(hSocket), IPPROTO_IP, IP_MULTICAST_IF, pAddress, static_cast<socklen_t>(nLength)) != 0)
        return fail(pnError, false);
    return true;
}

bool RNSysSocketBind(RN_SOCKET_HANDLE hSocket, const sockaddr* pAddress, int nLength, RN_LONG* pnError)
{
    if (bind(fd(hSocket), pAddress, static_cast<socklen_t>(nLength)) != 0)
        return fail(pnError, false);
    return true;
}

bool RNSysSocketConnect(RN_SOCKET_HANDLE hSocket, const sockaddr* pAddress, int nLength, RN_LONG* pnError)
{
    int nFd = fd(hSocket);
    if (connect(nFd, pAddress, static_cast<socklen_t>(nLength)) == 0)
        return true;
    if (errno != EINTR)
        return fail(pnError, false);
    // An interrupted connect goes on in the background: wait for its end and take its result.
    pollfd entry = {nFd, POLLOUT, 0};
    int nReady;
    do
        nReady = poll(&entry, 1, -1);
    while (nReady < 0 && errno == EINTR);
    if (nReady < 0)
        return fail(pnError, false);
    int nResult = 0;
    socklen_t nResultLength = sizeof(nResult);
    if (getsockopt(nFd, SOL_SOCKET, SO_ERROR, &nResult, &nResultLength) != 0)
        return fail(pnError, false);
    if (nResult != 0)
    {
        *pnError = mapErrno(nResult);
        return false;
    }
    return true;
}

bool RNSysSocketListen(RN_SOCKET_HANDLE hSocket, int nBacklog, RN_LONG* pnError)
{
    if (listen(fd(hSocket), nBacklog) != 0)
        return fail(pnError, false);
    return true;
}

RN_SOCKET_HANDLE RNSysSocketAccept(RN_SOCKET_HANDLE hSocket, unsigned char* pPeer, RN_LONG* pnError)
{
    int nFd;
    do
    {
        socklen_t nLength = RN_SOCKADDR_LENGTH;
        nFd = accept(fd(hSocket), reinterpret_cast<sockaddr*>(pPeer), &nLength);
    } while (nFd < 0 && errno == EINTR);
    if (nFd < 0)
        return fail(pnError, RN_INVALID_SOCKET_HANDLE);
    return nFd;
}

int RNSysSocketSend(RN_SOCKET_HANDLE hSocket, const char* pBuffer, int nLength, RN_LONG* pnError)
{
    return transmit(fd(hSocket), pBuffer, nLength, nullptr, 0, pnError);
}

int RNSysSocketRecv(RN_SOCKET_HANDLE hSocket, char* pBuffer, int nSize, RN_LONG* pnError)
{
    return receive(fd(hSocket), pBuffer, nSize, nullptr, pnError);
}

int RNSysSocketSendTo(RN_SOCKET_HANDLE hSocket, const char* pBuffer, int nLength, const sockaddr* pAddress,
                      int nAddressLength, RN_LONG* pnError)
{
    return transmit(fd(hSocket), pBuffer, nLength, pAddress, nAddressLength, pnError);
}

int RNSysSocketRecvFrom(RN_SOCKET_HANDLE hSocket, char* pBuffer, int nSize, unsigned char* pSource,
                        RN_LONG* pnError)
{
    return receive(fd(hSocket), pBuffer, nSize, pSource, pnError);
}

bool RNSysSocketSetSendTimeout(RN_SOCKET_HANDLE hSocket, int nMilliseconds, RN_LONG* pnError)
{
    timeval time = {};
    if (nMilliseconds > 0)
    {
        time.tv_sec = nMilliseconds / 1000;
        time.tv_usec = (nMilliseconds % 1000) * 1000;
    }
    if (setsockopt(fd(hSocket), SOL_SOCKET, SO_SNDTIMEO, &time, sizeof(time)) != 0)
        return fail(pnError, false);
    return true;
}

int RNSysSocketWaitReadable(RN_SOCKET_HANDLE hSocket, int nTimeout, RN_LONG* pnError)
{
    // poll, unlike select, takes descriptors of any number.
    int nFd = fd(hSocket);
    if (nFd < 0)
    {
        *pnError = RN_WSAENOTSOCK;
        return -1;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeout);
    pollfd entry = {nFd, POLLIN | POLLPRI, 0};
    int nReady;
    for (;;)
    {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        int nLeft = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        nReady = poll(&entry, 1, nLeft);
        if (nReady >= 0 || errno != EINTR)
            break;
    }
    if (nReady < 0)
        return fail(pnError, -1);
    if (nReady == 0)
        return 0;
    if ((entry.revents & POLLNVAL) != 0)
    {
        *pnError = RN_WSAENOTSOCK;
        return -1;
    }
    // Data, an end of the connection and a pending error all make a receive return at once.
    return 1;
}
