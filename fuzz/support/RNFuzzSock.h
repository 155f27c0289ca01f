// CRNFuzzSock, a socket module instance whose waits and receives are answered by an input's datagrams, and its module library.
#pragma once

#include "RNMDSock.h"
#include "RNSock.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

class CRNFuzzInput;

// The datagrams of one input for the socket module instances that run meanwhile, one after
// the other, and what the instances did with them.
class CRNFuzzSockFeed
{
public:
    enum KIND
    {
        KIND_DATAGRAM = 0,
        // The wait ends without a datagram: the socket layer's time-out on a single socket.
        KIND_QUIET = 1,
        // A receive failure that concerns the network, after which the socket goes on.
        KIND_PASSING_FAILURE = 2,
        // A receive failure of the socket itself.
        KIND_SOCKET_FAILURE = 3,
    };
    // What a wait meets once the datagrams are spent.
    enum END
    {
        END_STOP,
        END_TIMEOUT,
    };
    struct Item
    {
        KIND eKind = KIND_DATAGRAM;
        // From the destination of the stream that reads it, else from abHost:nPort.
        bool bFromDestination = true;
        // The wait before it found the socket quiet for a while.
        bool bQuiet = false;
        // Takes what it answers of the request (see CRNFuzzSockFeed::fill).
        bool bEcho = false;
        RN_BYTE abHost[4] = {10, 0, 0, 1};
        uint16_t nPort = 0;
        std::vector<RN_BYTE> bytes;
    };
    struct Delivered
    {
        std::vector<RN_BYTE> bytes;
        std::string strHost;
        RN_LONG nPort;
    };

    // Items of the input: a byte of kind (bits 0-1), from the destination (bit 2 clear),
    // quiet (bit 3) and echo (bit 4), then, from another sender, its address and port, then a
    // 16-bit length and the bytes.
    void ReadItems(CRNFuzzInput& input);
    void Reset();
    bool Next(Item& item);

    std::deque<Item> items;
    END eEnd = END_STOP;
    // Fills in what the datagram takes from the request it answers (an id, say).
    std::function<void(Item&, const std::vector<RN_BYTE>&)> fill;
    // A device that answers the requests: once the items are spent, each wait takes its next
    // datagram, until it has none.
    std::function<bool(Item&)> device;
    // Every datagram the instances wrote, and every one handed to the socket layer.
    std::vector<std::vector<RN_BYTE>> requests;
    std::vector<Delivered> delivered;
    std::vector<RNCM_PACKET_STATUS> statuses;
};

// The feed of the running input.
CRNFuzzSockFeed& RNFuzzSockFeed();

// The socket module instance over the feed. Its sockets are real and write to where their
// settings say (a test points them at loopback); what they receive comes from the feed:
// the single path's wait and receive, and on the multi path the receive threads' queueing.
class CRNFuzzSock : public CRNSock
{
public:
    void Write(const RN_BYTE* pBuffer, RN_SIZE_T nBufferSize) override;
    void SetLastPacketStatus(RNCM_PACKET_STATUS eStatus) override;
    // Takes the multi path from the first read on, with its one socket or more.
    void UseMultiPath();
    // The datagrams queued and not read yet.
    size_t QueuedCount();

protected:
    void waitRecv(CRNSocket* pSocket, RNMDSOCK_WAIT& wait) override;
    int recvFrom(CRNSocket& socket, char* pBuffer, int nSize, CRNSocketAddress* pSender) override;
    void startRecvThreads(RN_SIZE_T nBufferSize, RNMDSOCK_SOCKET_LIST& listSockets) override;

private:
    void senderOf(const CRNFuzzSockFeed::Item& item, CRNSocketAddress& sender) const;

    CRNFuzzSockFeed::Item m_pending;
    RN_SIZE_T m_nThreadBuffer = 0;
    bool m_bThreadFailed = false;
};

// "RNMDSock" for the fuzz targets: makes CRNFuzzSock instances.
class CRNFuzzSockLibrary : public CRNMDSock
{
public:
    IRNModInstanceIF* onNew() override;
};
