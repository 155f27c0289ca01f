// CRNSockRecvThread, the receive thread of one socket of a socket module instance.
#pragma once

#include "RNSockTypes.h"
#include "RNThread.h"

class CRNSock;

// Takes in every datagram that arrives on its socket and queues it with its owner
// (CRNSock::pushPacket), empty ones too. It looks for an end request at least once per
// interval. It ends on that request or on a failure of its socket; a datagram longer than
// the buffer, and a failure that concerns one datagram or the network rather than the
// socket (RNMDSockRecvDatagram), are dropped with a trace record and the thread goes on.
class CRNSockRecvThread : public CRNThread
{
public:
    // pSocket is the owner's socket object, which the thread names in what it queues; the
    // thread receives through a copy of it, made here. The owner closes the handle only
    // after the thread has ended. Its buffer holds exactly nBufferSize bytes;
    // destination is what a TCP receive names in its trace record.
    CRNSockRecvThread(CRNSock* pOwner, CRNSocket* pSocket, RN_LONG nInterval, RN_SIZE_T nBufferSize,
                      const CRNSocketAddress& destination);
    // Does not stop the thread: the owner ends it first.
    ~CRNSockRecvThread() override;

    void OnThread(void* pData) override;
    // The owner's socket that this thread serves.
    CRNSocket* GetSocket() const;

    CRNSockRecvThread(const CRNSockRecvThread&) = delete;
    CRNSockRecvThread& operator=(const CRNSockRecvThread&) = delete;

private:
    // One receive into the record; false when the datagram was dropped.
    bool receiveOne(CRNSocket& socket);

    CRNSock* m_pOwner;
    RN_LONG m_nInterval;
    CRNSocket m_socket;
    RNMDSOCK_RECV_PACKET m_recvPacket;
    CRNSocketAddress m_destination;
};
