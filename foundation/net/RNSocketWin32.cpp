// The socket system calls on Windows (Winsock 2).
#include "RNSocketSystem.h"
#include "RNWinsockErrors.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <mswsock.h>

#include "RNSocketBsd.h"

// The named values are Winsock's own.
static_assert(RN_WSA_NOT_ENOUGH_MEMORY == WSA_NOT_ENOUGH_MEMORY, "WSA_NOT_ENOUGH_MEMORY");
// A value in RNWinsockErrors.h that differs from winsock2.h stops the build here, before callers
// could be given a number other than the one Winsock reports.
static_assert(RN_WSAEINTR == WSAEINTR, "WSAEINTR");
static_assert(RN_WSAEBADF == WSAEBADF, "WSAEBADF");
static_assert(RN_WSAEACCES == WSAEACCES, "WSAEACCES");
static_assert(RN_WSAEFAULT == WSAEFAULT, "WSAEFAULT");
static_assert(RN_WSAEINVAL == WSAEINVAL, "WSAEINVAL");
static_assert(RN_WSAEMFILE == WSAEMFILE, "WSAEMFILE");
static_assert(RN_WSAEWOULDBLOCK == WSAEWOULDBLOCK, "WSAEWOULDBLOCK");
static_assert(RN_WSAEINPROGRESS == WSAEINPROGRESS, "WSAEINPROGRESS");
static_assert(RN_WSAEALREADY == WSAEALREADY, "WSAEALREADY");
static_assert(RN_WSAENOTSOCK == WSAENOTSOCK, "WSAENOTSOCK");
static_assert(RN_WSAEDESTADDRREQ == WSAEDESTADDRREQ, "WSAEDESTADDRREQ");
static_assert(RN_WSAEMSGSIZE == WSAEMSGSIZE, "WSAEMSGSIZE");
static_assert(RN_WSAEPROTOTYPE == WSAEPROTOTYPE, "WSAEPROTOTYPE");
static_assert(RN_WSAENOPROTOOPT == WSAENOPROTOOPT, "WSAENOPROTOOPT");
static_assert(RN_WSAEPROTONOSUPPORT == WSAEPROTONOSUPPORT, "WSAEPROTONOSUPPORT");
static_assert(RN_WSAESOCKTNOSUPPORT == WSAESOCKTNOSUPPORT, "WSAESOCKTNOSUPPORT");
static_assert(RN_WSAEOPNOTSUPP == WSAEOPNOTSUPP, "WSAEOPNOTSUPP");
static_assert(RN_WSAEPFNOSUPPORT == WSAEPFNOSUPPORT, "WSAEPFNOSUPPORT");
static_assert(RN_WSAEAFNOSUPPORT == WSAEAFNOSUPPORT, "WSAEAFNOSUPPORT");
static_assert(RN_WSAEADDRINUSE == WSAEADDRINUSE, "WSAEADDRINUSE");
static_assert(RN_WSAEADDRNOTAVAIL == WSAEADDRNOTAVAIL, "WSAEADDRNOTAVAIL");
static_assert(RN_WSAENETDOWN == WSAENETDOWN, "WSAENETDOWN");
static_assert(RN_WSAENETUNREACH == WSAENETUNREACH, "WSAENETUNREACH");
static_assert(RN_WSAENETRESET == WSAENETRESET, "WSAENETRESET");
static_assert(RN_WSAECONNABORTED == WSAECONNABORTED, "WSAECONNABORTED");
static_assert(RN_WSAECONNRESET == WSAECONNRESET, "WSAECONNRESET");
static_assert(RN_WSAENOBUFS == WSAENOBUFS, "WSAENOBUFS");
static_assert(RN_WSAEISCONN == WSAEISCONN, "WSAEISCONN");
static_assert(RN_WSAENOTCONN == WSAENOTCONN, "WSAENOTCONN");
static_assert(RN_WSAESHUTDOWN == WSAESHUTDOWN, "WSAESHUTDOWN");
static_assert(RN_WSAETOOMANYREFS == WSAETOOMANYREFS, "WSAETOOMANYREFS");
static_assert(RN_WSAETIMEDOUT == WSAETIMEDOUT, "WSAETIMEDOUT");
static_assert(RN_WSAECONNREFUSED == WSAECONNREFUSED, "WSAECONNREFUSED");
static_assert(RN_WSAELOOP == WSAELOOP, "WSAELOOP");
static_assert(RN_WSAENAMETOOLONG == WSAENAMETOOLONG, "WSAENAMETOOLONG");
static_assert(RN_WSAEHOSTDOWN == WSAEHOSTDOWN, "WSAEHOSTDOWN");
static_assert(RN_WSAEHOSTUNREACH == WSAEHOSTUNREACH, "WSAEHOSTUNREACH");
// These last four come from name lookup rather than from a socket call, so they belong to the
// resolver side of the shared error numbers.
static_assert(RN_WSAHOST_NOT_FOUND == WSAHOST_NOT_FOUND, "WSAHOST_NOT_FOUND");
static_assert(RN_WSATRY_AGAIN == WSATRY_AGAIN, "WSATRY_AGAIN");
static_assert(RN_WSANO_RECOVERY == WSANO_RECOVERY, "WSANO_RECOVERY");
static_assert(RN_WSANO_DATA == WSANO_DATA, "WSANO_DATA");

namespace
{
// Both IPX numbers are spelled out here, so no IPX header is included; RNSysSocketOpen passes them
// straight to socket().
const int kIpxFamily = 6;      // AF_IPX
const int kIpxProtocol = 1000; // NSPROTO_IPX

// Lets a failed call store its error and leave in one return statement; T follows the result, so
// false gives bool and -1 gives int. It must run directly after the failing call, because another
// Winsock call in between can replace the thread's last error. On success *pnError is left
// untouched, so callers may read it only after a failure.
template <typename T> T fail(RN_LONG* pnError, T result)
{
    *pnError = WSAGetLastError();
    return result;
}

// Undoes the cast that RNSysSocketOpen and RNSysSocketAccept apply to a new socket. The invalid
// handle does not rely on these casts: both functions answer RN_INVALID_SOCKET_HANDLE explicitly.
SOCKET handle(RN_SOCKET_HANDLE hSocket)
{
    return static_cast<SOCKET>(hSocket);
}

} // namespace

bool RNSysSocketStartup(RN_LONG* pnError)
{
    WSADATA data;
    // WSAStartup answers its error code directly; WSAGetLastError cannot be relied on before
    // Winsock is up, so fail() is not used here. Winsock counts successful starts, and each needs
    // its own RNSysSocketCleanup.
    int nResult = WSAStartup(MAKEWORD(2, 0), &data);
    if (nResult != 0)
    {
        *pnError = nResult;
        return false;
    }
    return true;
}

int RNSysSocketCleanup()
{
    return WSACleanup();
}

RN_SOCKET_HANDLE RNSysSocketOpen(int nKind, RN_LONG* pnError)
{
    SOCKET hSocket;
    // IPX needs its own family and protocol. Elsewhere protocol 0 lets Winsock choose from the
    // socket type: TCP for SOCK_STREAM, UDP for SOCK_DGRAM.
    if (nKind == RN_SOCKET_KIND_IPX)
        hSocket = socket(kIpxFamily, SOCK_DGRAM, kIpxProtocol);
    else
        hSocket = socket(AF_INET, nKind == RN_SOCKET_KIND_TCP ? SOCK_STREAM : SOCK_DGRAM, 0);
    if (hSocket == INVALID_SOCKET)
        return fail(pnError, RN_INVALID_SOCKET_HANDLE);
    if (nKind == RN_SOCKET_KIND_UDP)
    {
        // Windows reports the ICMP port unreachable of an earlier send as WSAECONNRESET on
        // the next receive of an unconnected UDP socket: one stale destination would fail
        // every later receive. Without the report the socket works as elsewhere, so a
        // refusal is no reason to give the socket up.
        BOOL bReport = FALSE;
        DWORD nReturned = 0;
        // nReturned is not read, but WSAIoctl requires the pointer when no overlapped structure is
        // passed.
        WSAIoctl(hSocket, SIO_UDP_CONNRESET, &bReport, sizeof(bReport), nullptr, 0, &nReturned, nullptr, nullptr);
    }
    return static_cast<RN_SOCKET_HANDLE>(hSocket);
}

int RNSysSocketClose(RN_SOCKET_HANDLE hSocket)
{
    // The result is ignored because shutdown fails on a socket that is not connected, such as a
    // listener, and the handle must be released all the same.
    shutdown(handle(hSocket), SD_BOTH);
    return closesocket(handle(hSocket));
}

bool RNSysSocketGetOption(RN_SOCKET_HANDLE hSocket, RNSocketOption eOption, int* pnValue, RN_LONG* pnError)
{
    int nLevel = 0;
    int nName = 0;
    // An option without a Winsock level and name fails before any system call. The error is set by
    // hand, since fail() would pick up the last error of some earlier, unrelated call.
    if (!RNSocketOptionLevelAndName(eOption, &nLevel, &nName))
    {
        *pnError = WSAEINVAL;
        return false;
    }
    // On entry this is the room at pnValue; getsockopt overwrites it with the length it stored,
    // which is not used.
    int nLength = sizeof(*pnValue);
    if (getsockopt(handle(hSocket), nLevel, nName, reinterpret_cast<char*>(pnValue), &nLength) ==
        SOCKET_ERROR)
        return fail(pnError, false);
    return true;
}

bool RNSysSocketSetOption(RN_SOCKET_HANDLE hSocket, RNSocketOption eOption, int nValue, RN_LONG* pnError)
{
    int nLevel = 0;
    int nName = 0;
    if (!RNSocketOptionLevelAndName(eOption, &nLevel, &nName))
    {
        *pnError = WSAEINVAL;
        return false;
    }
    if (setsockopt(handle(hSocket), nLevel, nName, reinterpret_cast<const char*>(&nValue), sizeof(nValue)) ==
        SOCKET_ERROR)
        return fail(pnError, false);
    return true;
}

bool RNSysSocketSetMulticastInterface(RN_SOCKET_HANDLE hSocket, const unsigned char* pAddress, int nLength,
                                      RN_LONG* pnError)
{
    // The bytes go to Winsock as given, so the caller supplies them in network order with the
    // matching length. The option picks the interface for outgoing multicast and joins no group.
    if (setsockopt(handle(hSocket), IPPROTO_IP, IP_MULTICAST_IF, reinterpret_cast<const char*>(pAddress),
                   nLength) == SOCKET_ERROR)
        return fail(pnError, false);
    return true;
}

bool RNSysSocketBind(RN_SOCKET_HANDLE hSocket, const sockaddr* pAddress, int nLength, RN_LONG* pnError)
{
    if (bind(handle(hSocket), pAddress, nLength) == SOCKET_ERROR)
        return fail(pnError, false);
    return true;
}

bool RNSysSocketConnect(RN_SOCKET_HANDLE hSocket, const sockaddr* pAddress, int nLength, RN_LONG* pnError)
{
    // On a blocking TCP socket this waits until the connection stands or fails; on a UDP socket it
    // only sets the default peer and sends nothing.
    if (connect(handle(hSocket), pAddress, nLength) == SOCKET_ERROR)
        return fail(pnError, false);
    return true;
}

bool RNSysSocketListen(RN_SOCKET_HANDLE hSocket, int nBacklog, RN_LONG* pnError)
{
    if (listen(handle(hSocket), nBacklog) == SOCKET_ERROR)
        return fail(pnError, false);
    return true;
}

RN_SOCKET_HANDLE RNSysSocketAccept(RN_SOCKET_HANDLE hSocket, unsigned char* pPeer, RN_LONG* pnError)
{
    // Tells accept how much room pPeer has, so the caller's buffer must hold RN_SOCKADDR_LENGTH
    // bytes. The length accept writes back is not passed on.
    int nLength = RN_SOCKADDR_LENGTH;
    SOCKET hAccepted = accept(handle(hSocket), reinterpret_cast<sockaddr*>(pPeer), &nLength);
    if (hAccepted == INVALID_SOCKET)
        return fail(pnError, RN_INVALID_SOCKET_HANDLE);
    return static_cast<RN_SOCKET_HANDLE>(hAccepted);
}

int RNSysSocketSend(RN_SOCKET_HANDLE hSocket, const char* pBuffer, int nLength, RN_LONG* pnError)
{
    // The count is answered as it comes: on a stream it can be less than nLength, and sending the
    // rest is up to the caller.
    int nSent = send(handle(hSocket), pBuffer, nLength, 0);
    if (nSent == SOCKET_ERROR)
        return fail(pnError, -1);
    return nSent;
}

int RNSysSocketRecv(RN_SOCKET_HANDLE hSocket, char* pBuffer, int nSize, RN_LONG* pnError)
{
    // A result of 0 is no failure: the peer has closed its side of a stream, or an empty datagram
    // arrived. For an oversized datagram Winsock itself fails with WSAEMSGSIZE, so the -1 path
    // covers that case without extra code.
    int nReceived = recv(handle(hSocket), pBuffer, nSize, 0);
    if (nReceived == SOCKET_ERROR)
        return fail(pnError, -1);
    return nReceived;
}

int RNSysSocketSendTo(RN_SOCKET_HANDLE hSocket, const char* pBuffer, int nLength, const sockaddr* pAddress,
                      int nAddressLength, RN_LONG* pnError)
{
    int nSent = sendto(handle(hSocket), pBuffer, nLength, 0, pAddress, nAddressLength);
    if (nSent == SOCKET_ERROR)
        return fail(pnError, -1);
    return nSent;
}

int RNSysSocketRecvFrom(RN_SOCKET_HANDLE hSocket, char* pBuffer, int nSize, unsigned char* pSource,
                        RN_LONG* pnError)
{
    int nLength = RN_SOCKADDR_LENGTH;
    int nReceived =
        recvfrom(handle(hSocket), pBuffer, nSize, 0, reinterpret_cast<sockaddr*>(pSource), &nLength);
    if (nReceived == SOCKET_ERROR)
        return fail(pnError, -1);
    return nReceived;
}

bool RNSysSocketSetSendTimeout(RN_SOCKET_HANDLE hSocket, int nMilliseconds, RN_LONG* pnError)
{
    // Winsock takes this time-out as a DWORD of milliseconds, not as a timeval. A negative value
    // becomes 0, no time-out; cast directly, -1 would turn into 4294967295 ms.
    DWORD nTime = nMilliseconds > 0 ? static_cast<DWORD>(nMilliseconds) : 0;
    if (setsockopt(handle(hSocket), SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&nTime), sizeof(nTime)) ==
        SOCKET_ERROR)
        return fail(pnError, false);
    return true;
}

int RNSysSocketWaitReadable(RN_SOCKET_HANDLE hSocket, int nTimeout, RN_LONG* pnError)
{
    // select rewrites the set to hold just the ready sockets, so it is built afresh for every
    // call.
    fd_set readSet;
    FD_ZERO(&readSet);
    FD_SET(handle(hSocket), &readSet);
    timeval time;
    // Splits the time into whole seconds and a rest below one million microseconds: 2500 gives
    // (2500 - 500) / 1000 = 2 s and 500 * 1000 = 500000 us. With 0 both fields are zero and select
    // polls without waiting.
    time.tv_sec = (nTimeout - nTimeout % 1000) / 1000;
    time.tv_usec = (nTimeout % 1000) * 1000;
    // Winsock ignores the first argument, which on BSD systems is the highest descriptor plus one.
    int nResult = select(0, &readSet, nullptr, nullptr, &time);
    if (nResult == SOCKET_ERROR)
        return fail(pnError, -1);
    if (nResult == 0)
        return 0;
    // Readable also covers a listener with a waiting connection and a stream closed by the peer,
    // where the next receive answers 0.
    return FD_ISSET(handle(hSocket), &readSet) ? 1 : 0;
}
