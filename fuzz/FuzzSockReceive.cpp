// libFuzzer target for the socket module's receive path: reads, writes and verdicts of a protocol instance over any datagrams, on the single path and over the receive threads' queue.
#include "RNCMApi.h"
#include "RNFuzzFramework.h"
#include "RNFuzzInput.h"
#include "RNFuzzSock.h"
#include "RNModuleController.h"
#include "RNModuleInstance.h"
#include "RNModuleParamCollection.h"
#include "RNProperty.h"
#include "RNTarget.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

[[noreturn]] void fault(const char* szWhat)
{
    fprintf(stderr, "property failed: %s\n", szWhat);
    abort();
}

// The shipped device commands' socket instances: to the NIF's address, and by broadcast.
const char* const kFunctions[] = {"IOData_RNPC_Unicast", "IOData_RNPC_Broadcast"};
const char* const kSockNames[] = {"IOData_RNPC_Unicast.RNPC.Sock", "IOData_RNPC_Broadcast.RNPC.Sock"};
const char* const kAddressPath = "Sender.Address";
const char* const kPortPath = "Sender.Port";
const RN_SIZE_T kBufferSizes[] = {0, 1, 14, 20, 64, 512, 1400, 8192};
const int kBulkLimit = 1;

enum OP
{
    OP_WRITE = 1,
    OP_ACCEPTED = 2,
    OP_REJECTED = 3,
    OP_OTHER_STATUS = 4,
    OP_BULK = 5,
};

CRNFuzzFramework& framework()
{
    static CRNFuzzFramework* s_pFramework = nullptr;
    if (s_pFramework == nullptr)
    {
        s_pFramework = new CRNFuzzFramework();
        // The sender goes where the target can follow it, for both instances.
        for (const char* szSock : kSockNames)
        {
            s_pFramework->api.SetConst("fromAddressPath", kAddressPath, "RNMDSock", szSock);
            s_pFramework->api.SetConst("fromPortPath", kPortPath, "RNMDSock", szSock);
        }
    }
    return *s_pFramework;
}

std::string valueAt(CRNTarget* pTarget, const char* szPath)
{
    CRNProperty* pProperty = pTarget->GetProperties()->FindByPath(szPath, false);
    return pProperty != nullptr ? std::string(pProperty->AsString().GetBuffer()) : std::string();
}

// What the target's sender properties must hold: the sender of the last datagram read,
// until a verdict of rejection, or a read without a datagram, puts back what was there
// before the first read that no acceptance or write confirmed.
struct CSenderModel
{
    std::string strHost;
    std::string strPort;
    bool bUnconfirmed = false;
    std::string strHostBefore;
    std::string strPortBefore;

    void Read(const std::string& strNewHost, const std::string& strNewPort)
    {
        if (!bUnconfirmed)
        {
            strHostBefore = strHost;
            strPortBefore = strPort;
            bUnconfirmed = true;
        }
        strHost = strNewHost;
        strPort = strNewPort;
    }
    void PutBack()
    {
        if (bUnconfirmed)
        {
            strHost = strHostBefore;
            strPort = strPortBefore;
        }
        bUnconfirmed = false;
    }
    void Confirm() { bUnconfirmed = false; }
};

// A datagram handed to the socket layer from that sender whose first bytes the read returned:
// all of it, or on the queue's path as much as the buffer held.
bool readOneDelivered(const CRNFuzzSockFeed& feed, const std::string& strHost, const std::string& strPort,
                      const RN_BYTE* pRead, size_t nRead, size_t nBuffer, bool bMulti)
{
    for (const CRNFuzzSockFeed::Delivered& d : feed.delivered)
    {
        if (d.strHost != strHost || std::to_string(d.nPort) != strPort)
            continue;
        const size_t nExpected = bMulti ? std::min(d.bytes.size(), nBuffer) : d.bytes.size();
        if (nRead == nExpected && (nRead == 0 || memcmp(pRead, d.bytes.data(), nRead) == 0))
            return true;
    }
    return false;
}

// The queue's bounds hold, and its byte count is what it holds.
void checkQueue(CRNFuzzSock& sock)
{
    RN_SIZE_T nBytes = 0;
    for (const RNMDSOCK_RECV_PACKET& packet : sock.Queue())
        nBytes += packet.m_data.GetLength();
    if (sock.QueuedCount() > CRNSock::kQueueLimit || sock.QueuedBytes() > CRNSock::kQueueByteLimit ||
        nBytes != sock.QueuedBytes())
        fault("the packet queue past its bounds or miscounted");
}

// Datagrams as a receive thread queues them, many small ones or a few large ones, from the
// destination or from elsewhere; datagram n holds the byte n (mod 256) throughout.
void pushBulk(CRNFuzzSock& sock, uint8_t nOp, const CRNSocketAddress& destination, CRNFuzzSockFeed& feed)
{
    const bool bLarge = (nOp & 8) != 0;
    const size_t nCount = bLarge ? 3 : CRNSock::kQueueLimit + 4;
    const size_t nLength = bLarge ? CRNSock::kQueueByteLimit / 8 * 3 : 1;
    RNMDSOCK_RECV_PACKET packet;
    if ((nOp & 16) != 0)
        packet.m_fromAddress = destination;
    else
        packet.m_fromAddress.SetAddress(RN_SOCKET_KIND_UDP, "10.0.0.7", 161);
    for (size_t n = 0; n < nCount; ++n)
    {
        std::vector<RN_BYTE> bytes(nLength, static_cast<RN_BYTE>(n));
        packet.m_data.Clear();
        packet.m_data.Append(bytes.data(), static_cast<RN_SIZE_T>(nLength));
        sock.pushPacket(packet);
        if (n < 256)
            feed.delivered.push_back({bytes, packet.m_fromAddress.GetHost().GetBuffer(), packet.m_fromAddress.GetPort()});
        if (n % 512 == 0 || n + 1 == nCount)
            checkQueue(sock);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    CRNFuzzFramework& fw = framework();
    CRNFuzzInput input(pData, nSize);
    const uint8_t nMode = input.Byte();
    const bool bBroadcast = (nMode & 1) != 0;
    const bool bMulti = (nMode & 2) != 0;
    const bool bKnownSender = (nMode & 4) == 0;
    const std::vector<uint8_t> ops = input.Bytes(input.Byte());
    CRNFuzzSockFeed& feed = RNFuzzSockFeed();
    feed.Reset();
    feed.ReadItems(input);
    feed.eEnd = (nMode & 8) != 0 ? CRNFuzzSockFeed::END_TIMEOUT : CRNFuzzSockFeed::END_STOP;

    CRNTarget* pTarget = fw.NewTarget();
    CRNProperty* pRoot = pTarget->GetProperties();
    pRoot->FindByPath("IPAddress", true)->SetString(CRNString("127.0.0.1"));
    CSenderModel model;
    if (bKnownSender)
    {
        pRoot->FindByPath(kAddressPath, true)->SetString(CRNString("10.9.9.9"));
        pRoot->FindByPath(kPortPath, true)->SetLong(9);
        model.strHost = "10.9.9.9";
        model.strPort = "9";
    }
    CRNModuleInstance* pFunction = fw.Controller()->CreateModuleInstance(pTarget, kFunctions[bBroadcast], nullptr);
    CRNModuleInstance* pProtocol = pFunction != nullptr ? RNFuzzChild(pFunction, "RNPC") : nullptr;
    CRNModuleInstance* pSock = pProtocol != nullptr ? RNFuzzChild(pProtocol, "Sock") : nullptr;
    CRNFuzzSock* pFuzzSock = pSock != nullptr ? dynamic_cast<CRNFuzzSock*>(pSock->GetModInstanceIF()) : nullptr;
    if (pFuzzSock == nullptr)
        fault("the shipped device command has no socket instance");
    pSock->GetParams()->SetTarget(pTarget);
    IRNStream* pStream = pSock->GetRecvStream();
    pStream->Open(RN_OPEN_MODE_READWRITE_EMPTY);
    if (bMulti)
        pFuzzSock->UseMultiPath();
    CRNSocketAddress destination(RN_SOCKET_KIND_UDP, "127.0.0.1",
                                 fw.api.GetConst("RNPCPort", nullptr, nullptr).ToInt(0));

    int nBulk = 0;
    for (uint8_t nOp : ops)
    {
        switch (nOp & 7)
        {
        case OP_WRITE:
            try
            {
                static const RN_BYTE abRequest[] = {'r', 'e', 'q'};
                pStream->Write(abRequest, sizeof(abRequest));
                model.Confirm();
            }
            catch (ERNException* e)
            {
                e->Destroy();
            }
            break;
        case OP_ACCEPTED:
            pSock->SetLastPacketStatus(RNCM_PACKET_STATUS_ACCEPTED);
            model.Confirm();
            break;
        case OP_REJECTED:
            pSock->SetLastPacketStatus(RNCM_PACKET_STATUS_REJECTED);
            model.PutBack();
            break;
        case OP_OTHER_STATUS:
            pSock->SetLastPacketStatus(2);
            break;
        case OP_BULK:
            if (bMulti && nBulk++ < kBulkLimit)
                pushBulk(*pFuzzSock, nOp, destination, feed);
            break;
        default:
        {
            const RN_SIZE_T nBuffer = kBufferSizes[(nOp >> 3) & 7];
            // Exactly the buffer's size, so that a byte past it is out of bounds.
            std::vector<RN_BYTE> buffer(static_cast<size_t>(nBuffer));
            RN_SIZE_T nRead = 0;
            try
            {
                nRead = pStream->Read(buffer.data(), nBuffer);
            }
            catch (ERNException* e)
            {
                e->Destroy();
                model.PutBack();
                break;
            }
            if (nRead < 0 || nRead > nBuffer)
                fault("a read past its buffer");
            const std::string strHost = valueAt(pTarget, kAddressPath);
            const std::string strPort = valueAt(pTarget, kPortPath);
            if (!bBroadcast && (strHost != "127.0.0.1" || strPort != std::to_string(destination.GetPort())))
                fault("a unicast read of another sender's datagram");
            if (!readOneDelivered(feed, strHost, strPort, buffer.data(), static_cast<size_t>(nRead),
                                  static_cast<size_t>(nBuffer), bMulti))
                fault("a read that returned no datagram of its sender");
            model.Read(strHost, strPort);
            break;
        }
        }
        if (bMulti)
            checkQueue(*pFuzzSock);
        if (valueAt(pTarget, kAddressPath) != model.strHost || valueAt(pTarget, kPortPath) != model.strPort)
            fault("the sender properties do not follow the reads and verdicts");
    }
    pStream->Close();
    fw.Controller()->DeleteModuleInstance(pFunction);
    pTarget->Release(false);
    return 0;
}
