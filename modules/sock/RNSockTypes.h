// The socket module's types: setting enumerations, socket list, received datagram, packet status.
#pragma once

#include "RNByteArray.h"
#include "RNSocket.h"
#include "RNSocketAddress.h"

#include <cstdint>
#include <functional>
#include <list>

// Module id of the socket module library and its instances, in their trace records and exceptions.
#define RN_MODULE_MDSOCK "RNMDSock"

// The values of the settings "socketMode", "protocol" and "castType".
enum RNMDSOCK_SOCKET_MODE : int32_t
{
    RNMDSOCK_SOCKET_MODE_SINGLE = 0,      // "single": one socket
    RNMDSOCK_SOCKET_MODE_MULTI = 1,       // "multi": one socket per local IPv4 address
    RNMDSOCK_SOCKET_MODE_MULTISELECT = 2, // "multiSelect": as multi, then only the replying one
};

// Handed to the socket layer unchanged as the socket kind (RN_SOCKET_KIND_*).
enum RNMDSOCK_PROTOCOL : int32_t
{
    RNMDSOCK_PROTOCOL_UDP = 0,
    RNMDSOCK_PROTOCOL_TCP = 1,
    RNMDSOCK_PROTOCOL_IPX = 2,
};

enum RNMDSOCK_CAST_TYPE : int32_t
{
    RNMDSOCK_CAST_TYPE_UNICAST = 0,
    RNMDSOCK_CAST_TYPE_BROADCAST = 1,
    RNMDSOCK_CAST_TYPE_MULTICAST = 2,
};

// The sockets of an open stream, in creation order; the stream owns them.
typedef std::list<CRNSocket*> RNMDSOCK_SOCKET_LIST;

// One received datagram: its sender, the stream's socket it arrived on (not owned; null
// once that socket is gone) and its bytes (the used length is the datagram's length).
struct RNMDSOCK_RECV_PACKET
{
    RNMDSOCK_RECV_PACKET() : m_pSocket(nullptr), m_bForeign(false) {}

    CRNSocketAddress m_fromAddress;
    CRNSocket* m_pSocket;
    CRNByteArray m_data;
    // In the queue: not from the unicast destination of its time, so the first to make room.
    bool m_bForeign;
};

class CRNSocket;
class CRNSocketAddress;
class ERNCommunicationException;

// What RNMDSockRecvDatagram answers for a receive that took in no datagram.
enum : int
{
    RNMDSOCK_RECV_DROPPED = -1, // a datagram that cannot be taken in (longer than the buffer)
    RNMDSOCK_RECV_FAILED = -2,  // a failure that concerns the network or an earlier send, not the socket
};

// One receive from a datagram socket: receive is CRNSocket::RecvFrom into the caller's
// buffer with the sender into sender. Answers the byte count (0 for an empty datagram),
// RNMDSOCK_RECV_DROPPED, or RNMDSOCK_RECV_FAILED for a failure after which the socket goes
// on (such as the WSAECONNRESET of an ICMP port unreachable); both are written as a trace
// record, and the exception of such a failure goes to *ppFailure when given, the caller's
// to destroy. The exceptions of a failed socket pass.
int RNMDSockRecvDatagram(const std::function<int()>& receive, CRNSocketAddress& sender,
                         ERNCommunicationException** ppFailure = nullptr);

// What a protocol instance made of the datagram it read last (CRNSock::SetLastPacketStatus).
// The socket module tells RNCM_PACKET_STATUS_ACCEPTED from every other value; the protocol
// modules give the other values their meaning.
typedef int32_t RNCM_PACKET_STATUS;
enum : int32_t
{
    RNCM_PACKET_STATUS_ACCEPTED = 0,
    RNCM_PACKET_STATUS_REJECTED = 1,
};
