// CRNSockRecvThread: the loop that takes in the datagrams of one socket and queues them with its owner.
#include "RNSockRecvThread.h"

#include "RNCatch.h"
#include "RNException.h"
#include "RNLog.h"
#include "RNSock.h"

#define RN_THIS_FILE "RNSockRecvThread"

CRNSockRecvThread::CRNSockRecvThread(CRNSock* pOwner, CRNSocket* pSocket, RN_LONG nInterval,
                                     RN_SIZE_T nBufferSize, const CRNSocketAddress& destination)
    : m_pOwner(pOwner), m_nInterval(nInterval), m_socket(*pSocket), m_destination(destination)
{
    // One record serves every receive of this thread. Its buffer is allocated once here and can be
    // overwritten by the next datagram, because pushPacket queues a copy.
    m_recvPacket.m_pSocket = pSocket;
    m_recvPacket.m_data.Alloc(nBufferSize);
}

CRNSockRecvThread::~CRNSockRecvThread() {}

CRNSocket* CRNSockRecvThread::GetSocket() const
{
    return m_recvPacket.m_pSocket;
}

void CRNSockRecvThread::OnThread(void* pData)
{
    try
    {
        // The end request is seen only between waits, so with an interval of 100 ms a quiet thread
        // notices it after about 100 ms at the latest.
        while (!IsRequestEnd())
        {
            try
            {
                m_socket.WaitReadable(m_nInterval);
            }
            catch (ERNTimeoutException* pTimeout)
            {
                // A quiet interval is the normal case, not a failure: the exception is destroyed
                // here and the loop goes back to the end check.
                pTimeout->Destroy();
                continue;
            }
            if (receiveOne(m_socket))
                m_pOwner->pushPacket(m_recvPacket);
        }
    }
    catch (ERNCommunicationException* pException)
    {
        // A failure of the wait or of the receive arrives here from outside the loop, so it ends
        // the thread; the owner is not told, and the trace record is what remains of it.
        RNLogException(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__, pException);
        pException->Destroy();
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDSOCK)
}

bool CRNSockRecvThread::receiveOne(CRNSocket& socket)
{
    CRNByteArray& data = m_recvPacket.m_data;
    data.Clear();
    // The bound is the allocated capacity, not the used length that the previous datagram left, so
    // a long datagram still fits after a short one.
    const RN_SIZE_T nCapacity = data.GetCapacity();
    RN_BYTE* pBuffer = data.GetData();
    int nReceived = 0;
    if (socket.GetKind() == RN_SOCKET_KIND_TCP)
    {
        nReceived = socket.Recv(reinterpret_cast<char*>(pBuffer), nCapacity);
        RNLogMessage(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__, 1, "Recv:IP address=%s Port=%ld",
                     m_destination.GetHost().GetBuffer(), static_cast<long>(m_destination.GetPort()));
    }
    else
    {
        // An empty datagram is queued like any other; one that cannot be taken in, and a
        // passing failure, cost only themselves.
        CRNSocketAddress& sender = m_recvPacket.m_fromAddress;
        nReceived = RNMDSockRecvDatagram(
            [&] { return socket.RecvFrom(reinterpret_cast<char*>(pBuffer), static_cast<int>(nCapacity), &sender); },
            sender);
        // Both negative answers, -1 and -2, leave nothing to queue, while 0 goes on and becomes a
        // record of length 0.
        if (nReceived < 0)
            return false;
    }
    data.SetLength(nReceived);
    return true;
}
