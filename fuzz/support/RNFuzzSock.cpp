// CRNFuzzSock: the socket module's waits and receives answered from an input, as the socket layer answers them.
#include "RNFuzzSock.h"

#include "RNException.h"
#include "RNFuzzInput.h"
#include "RNSockRecvThread.h"
#include "RNThreadLock.h"
#include "RNWinsockErrors.h"

#include <cstring>

CRNFuzzSockFeed& RNFuzzSockFeed()
{
    static CRNFuzzSockFeed* s_pFeed = new CRNFuzzSockFeed();
    return *s_pFeed;
}

void CRNFuzzSockFeed::ReadItems(CRNFuzzInput& input)
{
    while (!input.IsEmpty())
    {
        Item item;
        uint8_t nFlags = input.Byte();
        item.eKind = static_cast<KIND>(nFlags & 3);
        item.bFromDestination = (nFlags & 4) == 0;
        item.bQuiet = (nFlags & 8) != 0;
        item.bEcho = (nFlags & 16) != 0;
        if (!item.bFromDestination)
        {
            for (RN_BYTE& b : item.abHost)
                b = input.Byte();
            item.nPort = input.Word();
        }
        item.bytes = input.Bytes(input.Word());
        items.push_back(item);
    }
}

void CRNFuzzSockFeed::Reset()
{
    items.clear();
    eEnd = END_STOP;
    fill = nullptr;
    device = nullptr;
    requests.clear();
    delivered.clear();
    statuses.clear();
}

bool CRNFuzzSockFeed::Next(Item& item)
{
    if (items.empty())
        return device && device(item);
    item = items.front();
    items.pop_front();
    if (fill && item.bEcho && item.eKind == KIND_DATAGRAM)
        fill(item, requests.empty() ? std::vector<RN_BYTE>() : requests.back());
    return true;
}

void CRNFuzzSock::Write(const RN_BYTE* pBuffer, RN_SIZE_T nBufferSize)
{
    if (pBuffer != nullptr && nBufferSize > 0)
        RNFuzzSockFeed().requests.emplace_back(pBuffer, pBuffer + nBufferSize);
    CRNSock::Write(pBuffer, nBufferSize);
}

void CRNFuzzSock::SetLastPacketStatus(RNCM_PACKET_STATUS eStatus)
{
    RNFuzzSockFeed().statuses.push_back(eStatus);
    CRNSock::SetLastPacketStatus(eStatus);
}

void CRNFuzzSock::UseMultiPath()
{
    // A receive thread listed (never started) keeps every read on the multi path, as the
    // threads of a stream over several sockets do.
    CRNThreadLock lock(&m_syncRecvThreads);
    lock.Lock();
    if (m_listRecvThreads.empty() && !m_listSockets.empty())
        m_listRecvThreads.push_back(new CRNSockRecvThread(this, m_listSockets.front(), 100, 1, m_toAddress));
}

size_t CRNFuzzSock::QueuedCount()
{
    CRNThreadLock queue(&m_syncPackets);
    queue.Lock();
    return m_listPackets.size();
}

void CRNFuzzSock::senderOf(const CRNFuzzSockFeed::Item& item, CRNSocketAddress& sender) const
{
    if (item.bFromDestination)
    {
        sender = m_toAddress;
        return;
    }
    sender = CRNSocketAddress(RN_SOCKET_KIND_UDP, nullptr, 0);
    sender.SetAddressBytes(item.abHost);
    sender.SetPort(item.nPort);
}

void CRNFuzzSock::waitRecv(CRNSocket* pSocket, RNMDSOCK_WAIT& wait)
{
    if (IsStopped())
        throw new ERNStopFunctionException(RN_MODULE_MDSOCK, __FILE__, __LINE__);
    CRNFuzzSockFeed& feed = RNFuzzSockFeed();
    CRNFuzzSockFeed::Item item;
    // Once the datagrams are spent the reader is stopped, or on a single socket its waits run
    // out; the multi path's own wait would run out only by the clock, so it is stopped too.
    if (!feed.Next(item))
    {
        // What was queued already is there to take.
        if (pSocket == nullptr && QueuedCount() > 0)
            return;
        if (feed.eEnd == CRNFuzzSockFeed::END_TIMEOUT && pSocket != nullptr)
            throw new ERNTimeoutException(RN_MODULE_STD, "RNSocket", __LINE__, false);
        throw new ERNStopFunctionException(RN_MODULE_MDSOCK, __FILE__, __LINE__);
    }
    if (pSocket != nullptr)
    {
        if (item.eKind == CRNFuzzSockFeed::KIND_QUIET)
            throw new ERNTimeoutException(RN_MODULE_STD, "RNSocket", __LINE__, false);
        wait.bQuiet = item.bQuiet;
        m_pending = item;
        return;
    }
    // The receive thread's part: what its socket takes in is queued, empty datagrams too; a
    // datagram longer than its buffer and a passing failure cost only themselves, a failed
    // socket ends the thread.
    if (item.eKind == CRNFuzzSockFeed::KIND_SOCKET_FAILURE)
        m_bThreadFailed = true;
    if (item.eKind != CRNFuzzSockFeed::KIND_DATAGRAM || m_bThreadFailed ||
        item.bytes.size() > static_cast<size_t>(m_nThreadBuffer))
        return;
    RNMDSOCK_RECV_PACKET packet;
    senderOf(item, packet.m_fromAddress);
    packet.m_pSocket = m_listSockets.empty() ? nullptr : m_listSockets.front();
    packet.m_data.Alloc(static_cast<RN_SIZE_T>(m_nThreadBuffer > 0 ? m_nThreadBuffer : 1));
    if (!item.bytes.empty())
        packet.m_data.Append(item.bytes.data(), static_cast<RN_SIZE_T>(item.bytes.size()));
    feed.delivered.push_back({item.bytes, packet.m_fromAddress.GetHost().GetBuffer(), packet.m_fromAddress.GetPort()});
    pushPacket(packet);
    // The reader's wait takes the count that the datagram brought.
    m_semPacket.Wait(0);
}

int CRNFuzzSock::recvFrom(CRNSocket& socket, char* pBuffer, int nSize, CRNSocketAddress* pSender)
{
    const CRNFuzzSockFeed::Item item = m_pending;
    m_pending = CRNFuzzSockFeed::Item();
    CRNSocketAddress sender;
    senderOf(item, sender);
    switch (item.eKind)
    {
    case CRNFuzzSockFeed::KIND_PASSING_FAILURE:
        throw new ERNCommunicationException(RN_MODULE_STD, "RNSocket", __LINE__, RN_WSAECONNRESET, nullptr, false);
    case CRNFuzzSockFeed::KIND_SOCKET_FAILURE:
        throw new ERNCommunicationException(RN_MODULE_STD, "RNSocket", __LINE__, RN_WSAENOTSOCK, nullptr, false);
    default:
        break;
    }
    // As recvfrom: the sender is known also of an empty or an oversized datagram.
    if (pSender != nullptr)
        *pSender = sender;
    RNFuzzSockFeed().delivered.push_back({item.bytes, sender.GetHost().GetBuffer(), sender.GetPort()});
    if (item.bytes.size() > static_cast<size_t>(nSize))
        throw new ERNCommunicationException(RN_MODULE_STD, "RNSocket", __LINE__, RN_WSAEMSGSIZE, nullptr, false);
    if (item.bytes.empty())
        throw new ERNOpenException(RN_MODULE_STD, "RNSocket", __LINE__, nullptr, 0);
    memcpy(pBuffer, item.bytes.data(), item.bytes.size());
    return static_cast<int>(item.bytes.size());
}

void CRNFuzzSock::startRecvThreads(RN_SIZE_T nBufferSize, RNMDSOCK_SOCKET_LIST& listSockets)
{
    m_nThreadBuffer = nBufferSize;
    m_bThreadFailed = false;
    UseMultiPath();
}

IRNModInstanceIF* CRNFuzzSockLibrary::onNew()
{
    return new CRNFuzzSock();
}
