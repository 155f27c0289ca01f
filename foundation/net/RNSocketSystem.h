// The system calls behind CRNSocket and CRNSocketAddress, implemented once per platform.
#pragma once

#include "RNSocket.h"
#include "RNTypes.h"

#include <vector>

struct sockaddr;

// Every call that fails stores the Winsock error value of the failure in *pnError; the
// native implementation maps errno and resolver codes to those values, so that callers
// and define-data scripts see the same numbers everywhere.

// Integer socket options.
enum RNSocketOption
{
    RN_SOCKOPT_SEND_BUFFER,
    RN_SOCKOPT_RECV_BUFFER,
    RN_SOCKOPT_BROADCAST,
    RN_SOCKOPT_IP_TTL,
    RN_SOCKOPT_MULTICAST_TTL,
};

bool RNSysSocketStartup(RN_LONG* pnError);
int RNSysSocketCleanup();

// A socket of the given kind (0 UDP, 1 TCP, 2 IPX datagram), or RN_INVALID_SOCKET_HANDLE.
RN_SOCKET_HANDLE RNSysSocketOpen(int nKind, RN_LONG* pnError);
// Shuts both directions down and closes; answers the close result (0 or -1).
int RNSysSocketClose(RN_SOCKET_HANDLE hSocket);
bool RNSysSocketGetOption(RN_SOCKET_HANDLE hSocket, RNSocketOption eOption, int* pnValue, RN_LONG* pnError);
bool RNSysSocketSetOption(RN_SOCKET_HANDLE hSocket, RNSocketOption eOption, int nValue, RN_LONG* pnError);
bool RNSysSocketSetMulticastInterface(RN_SOCKET_HANDLE hSocket, const unsigned char* pAddress, int nLength,
                                      RN_LONG* pnError);
bool RNSysSocketBind(RN_SOCKET_HANDLE hSocket, const sockaddr* pAddress, int nLength, RN_LONG* pnError);
bool RNSysSocketConnect(RN_SOCKET_HANDLE hSocket, const sockaddr* pAddress, int nLength, RN_LONG* pnError);
bool RNSysSocketListen(RN_SOCKET_HANDLE hSocket, int nBacklog, RN_LONG* pnError);
// Fills the 16 bytes at pPeer with the peer's socket address.
RN_SOCKET_HANDLE RNSysSocketAccept(RN_SOCKET_HANDLE hSocket, unsigned char* pPeer, RN_LONG* pnError);
// The transfers answer the byte count, or -1 on failure. A datagram larger than the
// buffer fails with WSAEMSGSIZE, as Winsock reports it.
int RNSysSocketSend(RN_SOCKET_HANDLE hSocket, const char* pBuffer, int nLength, RN_LONG* pnError);
int RNSysSocketRecv(RN_SOCKET_HANDLE hSocket, char* pBuffer, int nSize, RN_LONG* pnError);
int RNSysSocketSendTo(RN_SOCKET_HANDLE hSocket, const char* pBuffer, int nLength, const sockaddr* pAddress,
                      int nAddressLength, RN_LONG* pnError);
// Fills the 16 bytes at pSource with the sender's socket address.
int RNSysSocketRecvFrom(RN_SOCKET_HANDLE hSocket, char* pBuffer, int nSize, unsigned char* pSource,
                        RN_LONG* pnError);
// The time-out of the socket's blocking sends in milliseconds, 0 for none: a send that can
// hand no byte to the connection for that long fails with WSAETIMEDOUT.
bool RNSysSocketSetSendTimeout(RN_SOCKET_HANDLE hSocket, int nMilliseconds, RN_LONG* pnError);
// Waits at most nTimeout (0 or more) milliseconds; answers 1 readable, 0 timed out, -1 failed.
int RNSysSocketWaitReadable(RN_SOCKET_HANDLE hSocket, int nTimeout, RN_LONG* pnError);

// The 4 address bytes (network order) of a dotted text, as inet_addr reads it; false for
// a text that does not parse and for "255.255.255.255".
bool RNSysParseIPv4(const char* szHost, unsigned char* pAddress);
// The 4 address bytes of the first IPv4 address of a host name (or a numeric text).
bool RNSysLookupIPv4(const char* szHost, unsigned char* pAddress, RN_LONG* pnError);

enum RNAddressTableResult
{
    RN_ADDRESS_TABLE_OK,
    RN_ADDRESS_TABLE_UNREADABLE,
    RN_ADDRESS_TABLE_NO_MEMORY,
};

// Appends the 4 bytes (network order) of every IPv4 address of the machine, in the order
// of the system's address table.
RNAddressTableResult RNSysReadIPv4AddressTable(std::vector<RN_ULONG>& rows);
