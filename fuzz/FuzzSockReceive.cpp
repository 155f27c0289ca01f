// libFuzzer target for the socket module's receive path: loopback datagrams from the destination and from other senders, through the real waits, receives and receive threads of a protocol instance's socket, on one socket and on two.
#include "RNCMApi.h"
#include "RNFuzzDelivery.h"
#include "RNFuzzFramework.h"
#include "RNFuzzInput.h"
#include "RNMDSock.h"
#include "RNModuleController.h"
#include "RNModuleInstance.h"
#include "RNModuleParamCollection.h"
#include "RNProperty.h"
#include "RNSockTypes.h"
#include "RNSocket.h"
#include "RNStream.h"
#include "RNTarget.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace
{

// The shipped device commands' socket instances: to the NIF's address, and by broadcast.
const char* const kFunctions[] = {"IOData_RNPC_Unicast", "IOData_RNPC_Broadcast"};
const char* const kSockNames[] = {"IOData_RNPC_Unicast.RNPC.Sock", "IOData_RNPC_Broadcast.RNPC.Sock"};
const char* const kAddressPath = "Sender.Address";
const char* const kPortPath = "Sender.Port";
const RN_SIZE_T kBufferSizes[] = {0, 1, 14, 20, 64, 512, 1400, 8192};
// A read that a datagram waits for gets long enough to hold with every core busy, and returns
// as soon as the datagram is there; one that nothing waits for is over soon.
const RN_LONG kDeliveryWait = 4000;
const RN_LONG kQuietWait = 50;
const int kQuietReads = 3;
const size_t kOpsLimit = 32;

enum OP
{
    OP_WRITE = 1,
    OP_ACCEPTED = 2,
    OP_REJECTED = 3,
    OP_OTHER_STATUS = 4,
    OP_SEND = 5,
};

// The destination's socket (the framework's sink, where the instances write) is the device;
// the others send from another port and another address of loopback.
struct CPeers
{
    CRNSocket* apSenders[3] = {};
    // Where each one's datagrams come from.
    CRNSocketAddress addresses[3];
    CRNSocket others[2];

    explicit CPeers(CRNSocket& sink)
    {
        apSenders[0] = &sink;
        addresses[0] = CRNSocketAddress(RN_SOCKET_KIND_UDP, "127.0.0.1",
                                        sink.GetLocalAddress().GetPort());
        const char* const aszHosts[] = {"127.0.0.1", "127.0.0.4"};
        for (int i = 0; i < 2; ++i)
        {
            others[i].Create(RN_SOCKET_KIND_UDP, 0, 0);
            CRNSocketAddress local(RN_SOCKET_KIND_UDP, aszHosts[i], 0);
            others[i].Bind(&local);
            apSenders[i + 1] = &others[i];
            // The system chose the port: the sink sees it.
            others[i].SendTo("?", 1, addresses[0]);
            char cByte = 0;
            sink.WaitReadable(static_cast<int>(kDeliveryWait));
            sink.RecvFrom(&cByte, 1, &addresses[i + 1]);
        }
    }
};

CRNFuzzFramework& framework()
{
    static CRNFuzzFramework* s_pFramework = nullptr;
    if (s_pFramework == nullptr)
    {
        RNFuzzReplaceModule("RNMDSock", [] { return static_cast<CRNModule*>(new CRNMDSock()); });
        s_pFramework = new CRNFuzzFramework();
        for (const char* szSock : kSockNames)
        {
            // The sender goes where the target can follow it; a receive thread ends soon after Close.
            s_pFramework->api.SetConst("fromAddressPath", kAddressPath, "RNMDSock", szSock);
            s_pFramework->api.SetConst("fromPortPath", kPortPath, "RNMDSock", szSock);
            s_pFramework->api.SetConst("recvInterval", "20", "RNMDSock", szSock);
        }
    }
    return *s_pFramework;
}

CPeers& peers()
{
    static CPeers* s_pPeers = new CPeers(framework().sink);
    return *s_pPeers;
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

struct CDatagram
{
    std::vector<RN_BYTE> bytes;
    CRNSocketAddress sender;
    // From a sender whose datagrams the instance returns.
    bool bExpected;
};

// Per socket of the stream, the datagrams sent to it that no read has taken yet.
typedef std::vector<std::deque<CDatagram>> Pending;

// One input's run: the instance's stream, its sockets as the destination saw them, and what
// they hold. The receive threads queue the datagrams of two sockets in the order they come,
// so a read that returns one that both sockets hold at their heads, alike, may have taken
// either: the run keeps each way it may be (in all of them the same datagrams, held by one
// socket or the other).
class CRun
{
public:
    CRun(CRNFuzzFramework& fw, CPeers& peers, bool bBroadcast, bool bMulti, CRNTarget* pTarget,
         CRNModuleInstance* pSock)
        : m_fw(fw), m_peers(peers), m_bBroadcast(bBroadcast), m_bMulti(bMulti), m_pTarget(pTarget),
          m_pSock(pSock), m_pStream(pSock->GetRecvStream()),
          m_destination(RN_SOCKET_KIND_UDP, "127.0.0.1", fw.api.GetConst("RNPCPort", nullptr, nullptr).ToInt(0))
    {
    }

    CSenderModel model;

    // A request from every socket of the stream reaches the destination, which learns where they are.
    void Write()
    {
        try
        {
            static const RN_BYTE abRequest[] = {'r', 'e', 'q'};
            m_pStream->Write(abRequest, sizeof(abRequest));
        }
        catch (ERNException* e)
        {
            e->Destroy();
            RNFuzzFault("a write of an open stream on loopback failed");
        }
        model.Confirm();
        const size_t nSockets = m_bMulti ? 2 : 1;
        std::vector<CRNSocketAddress> sources;
        char abRequest[16];
        while (sources.size() < nSockets)
        {
            try
            {
                m_fw.sink.WaitReadable(static_cast<int>(kDeliveryWait));
                CRNSocketAddress source;
                m_fw.sink.RecvFrom(abRequest, sizeof(abRequest), &source);
                sources.push_back(source);
            }
            catch (ERNException* e)
            {
                e->Destroy();
                RNFuzzFault("a request that did not reach the destination");
            }
        }
        if (m_sockets.empty())
        {
            m_sockets = sources;
            m_states.assign(1, Pending(m_sockets.size()));
        }
    }

    // A datagram from one of the senders to one of the stream's sockets.
    void Send(size_t nSender, size_t nSocket, const std::vector<RN_BYTE>& bytes)
    {
        CRNSocket& socket = *m_peers.apSenders[nSender];
        nSocket %= m_sockets.size();
        CDatagram datagram{bytes, m_peers.addresses[nSender], false};
        datagram.bExpected = m_bBroadcast || datagram.sender.IsEqual(m_destination);
        socket.SendTo(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), m_sockets[nSocket]);
        for (Pending& state : m_states)
            state[nSocket].push_back(datagram);
    }

    // One Read, held against what was sent: the oldest datagram that the instance returns and
    // that fits comes out, once, whole (on the receive threads' path cut to the buffer).
    void Read(RN_SIZE_T nBuffer, bool bDrain = false)
    {
        if (m_bMulti && !m_bThreadsStarted)
        {
            // The first read starts the receive threads with a buffer of its size.
            m_bThreadsStarted = true;
            m_nThreadBuffer = nBuffer;
        }
        if (m_bMulti)
            dropTooLong();
        const bool bDeliverable = deliverable(nBuffer);
        if (!bDeliverable && !bDrain && m_nQuietReads++ >= kQuietReads)
            return;
        CRNModuleParamCollection* pParams = m_pSock->GetParams();
        pParams->GetParam("retry", true)->SetLong(1);
        pParams->GetParam("timeout", true)->SetLong(bDeliverable ? kDeliveryWait : kQuietWait);
        // Exactly the buffer's size, so that a byte past it is out of bounds.
        std::vector<RN_BYTE> buffer(static_cast<size_t>(nBuffer));
        RN_SIZE_T nRead = 0;
        bool bTimedOut = false;
        const auto start = std::chrono::steady_clock::now();
        try
        {
            nRead = m_pStream->Read(buffer.data(), nBuffer);
        }
        catch (ERNTimeoutException* e)
        {
            e->Destroy();
            bTimedOut = true;
        }
        catch (ERNException* e)
        {
            fprintf(stderr, "%s\n", e->GetMessage().GetBuffer());
            e->Destroy();
            RNFuzzFault("a read on loopback failed");
        }
        if (nRead < 0 || nRead > nBuffer)
            RNFuzzFault("a read past its buffer");
        const std::vector<RN_BYTE> read(buffer.begin(), buffer.begin() + nRead);
        if (!bDeliverable)
        {
            // Single path: the wait runs out; receive threads: the read answers nothing.
            if ((!m_bMulti && !bTimedOut) || nRead != 0)
                RNFuzzFault("a read that returned a datagram that no sender sent, or sent again");
            takeUndeliverable();
            model.PutBack();
            return;
        }
        // A read that waited its whole wait did not see what was there from the start.
        const auto waited = std::chrono::steady_clock::now() - start;
        if (bTimedOut || waited >= std::chrono::milliseconds(kDeliveryWait))
            RNFuzzFault("a datagram that came was not read");
        // A datagram cut to the buffer is told from another one by its sender too.
        const std::string strHost = valueAt(m_pTarget, kAddressPath);
        const std::string strPort = valueAt(m_pTarget, kPortPath);
        if (!take(read, nBuffer, strHost, strPort))
            RNFuzzFault(nRead == 0 ? "a datagram that came was not read"
                                   : "a read that returned another datagram, or another sender, than the oldest that came");
        model.Read(strHost, strPort);
    }

    // Reads until every datagram that must come out has come out; then nothing more does.
    void Drain()
    {
        while (deliverable(8192))
            Read(8192, true);
        Read(8192, true);
    }

    void CheckSenders() const
    {
        if (valueAt(m_pTarget, kAddressPath) != model.strHost || valueAt(m_pTarget, kPortPath) != model.strPort)
            RNFuzzFault("the sender properties do not follow the reads and verdicts");
    }

private:
    // On the threads' path the buffer that counts is theirs, which the first read sizes.
    bool fits(const CDatagram& d, RN_SIZE_T nBuffer) const
    {
        const RN_SIZE_T nLimit = m_bMulti && m_bThreadsStarted ? m_nThreadBuffer : nBuffer;
        return static_cast<RN_SIZE_T>(d.bytes.size()) <= nLimit;
    }

    // A receive thread drops what is longer than its buffer, whoever sent it.
    void dropTooLong()
    {
        for (Pending& state : m_states)
        {
            for (std::deque<CDatagram>& pending : state)
                pending.erase(std::remove_if(pending.begin(), pending.end(),
                                             [&](const CDatagram& d) { return !fits(d, m_nThreadBuffer); }),
                              pending.end());
        }
    }

    bool deliverable(RN_SIZE_T nBuffer) const
    {
        for (const std::deque<CDatagram>& pending : m_states.front())
        {
            for (const CDatagram& d : pending)
            {
                if (d.bExpected && fits(d, nBuffer))
                    return true;
            }
        }
        return false;
    }

    // A read that found nothing to return took every datagram of its socket (the threads'
    // path drops what it does not return whenever it meets it).
    void takeUndeliverable()
    {
        if (!m_bMulti)
            m_states.front()[0].clear();
    }

    // Takes the datagram the read returned: on one socket the first that is expected and
    // fits, the others before it dropped; over two, the first expected one of either socket
    // (the threads queue them as they come), cut to the buffer.
    bool take(const std::vector<RN_BYTE>& read, RN_SIZE_T nBuffer, const std::string& strHost,
              const std::string& strPort)
    {
        std::vector<Pending> next;
        for (const Pending& state : m_states)
        {
            for (size_t nSocket = 0; nSocket < state.size(); ++nSocket)
            {
                const std::deque<CDatagram>& pending = state[nSocket];
                auto it = std::find_if(pending.begin(), pending.end(),
                                       [&](const CDatagram& d) { return d.bExpected && fits(d, nBuffer); });
                if (it == pending.end())
                    continue;
                const size_t nLength = std::min(it->bytes.size(), static_cast<size_t>(nBuffer));
                if (read.size() != nLength || !std::equal(read.begin(), read.end(), it->bytes.begin()) ||
                    strHost != it->sender.GetHost().GetBuffer() || strPort != std::to_string(it->sender.GetPort()))
                    continue;
                Pending taken = state;
                taken[nSocket].erase(taken[nSocket].begin(), taken[nSocket].begin() + (it - pending.begin()) + 1);
                // Each socket loses a head of what was sent to it: its count tells the way.
                const bool bKnown = std::any_of(next.begin(), next.end(), [&](const Pending& other) {
                    return std::equal(other.begin(), other.end(), taken.begin(),
                                      [](const std::deque<CDatagram>& a, const std::deque<CDatagram>& b) {
                                          return a.size() == b.size();
                                      });
                });
                if (!bKnown)
                    next.push_back(taken);
            }
        }
        if (next.empty())
            return false;
        m_states.swap(next);
        return true;
    }

    CRNFuzzFramework& m_fw;
    CPeers& m_peers;
    const bool m_bBroadcast;
    const bool m_bMulti;
    CRNTarget* m_pTarget;
    CRNModuleInstance* m_pSock;
    IRNStream* m_pStream;
    const CRNSocketAddress m_destination;
    std::vector<CRNSocketAddress> m_sockets;
    std::vector<Pending> m_states;
    bool m_bThreadsStarted = false;
    RN_SIZE_T m_nThreadBuffer = 0;
    int m_nQuietReads = 0;
};

// What the sink still holds from an earlier input answers no request of this one.
void drainSink(CRNSocket& sink)
{
    char abBuffer[16];
    for (;;)
    {
        try
        {
            sink.WaitReadable(0);
            CRNSocketAddress source;
            sink.RecvFrom(abBuffer, sizeof(abBuffer), &source);
        }
        catch (ERNException* e)
        {
            e->Destroy();
            return;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    CRNFuzzFramework& fw = framework();
    CPeers& senders = peers();
    CRNFuzzInput input(pData, nSize);
    const uint8_t nMode = input.Byte();
    const bool bBroadcast = (nMode & 1) != 0;
    const bool bMulti = (nMode & 2) != 0;
    const bool bKnownSender = (nMode & 4) == 0;
    std::vector<uint8_t> ops = input.Bytes(input.Byte());
    if (ops.size() > kOpsLimit)
        ops.resize(kOpsLimit);
    drainSink(fw.sink);
    fw.api.SetConst("socketMode", bMulti ? "multi" : "single", "RNMDSock", kSockNames[bBroadcast]);

    CRNTarget* pTarget = fw.NewTarget();
    CRNProperty* pRoot = pTarget->GetProperties();
    pRoot->FindByPath("IPAddress", true)->SetString(CRNString("127.0.0.1"));
    if (bKnownSender)
    {
        pRoot->FindByPath(kAddressPath, true)->SetString(CRNString("10.9.9.9"));
        pRoot->FindByPath(kPortPath, true)->SetLong(9);
    }
    CRNModuleInstance* pFunction = fw.Controller()->CreateModuleInstance(pTarget, kFunctions[bBroadcast], nullptr);
    CRNModuleInstance* pProtocol = pFunction != nullptr ? RNFuzzChild(pFunction, "RNPC") : nullptr;
    CRNModuleInstance* pSock = pProtocol != nullptr ? RNFuzzChild(pProtocol, "Sock") : nullptr;
    if (pSock == nullptr)
        RNFuzzFault("the shipped device command has no socket instance");
    pSock->GetParams()->SetTarget(pTarget);
    IRNStream* pStream = pSock->GetRecvStream();
    pStream->Open(RN_OPEN_MODE_READWRITE_EMPTY);

    CRun run(fw, senders, bBroadcast, bMulti, pTarget, pSock);
    if (bKnownSender)
    {
        run.model.strHost = "10.9.9.9";
        run.model.strPort = "9";
    }
    // A protocol instance asks first; the answers go to where its request came from.
    run.Write();
    for (uint8_t nOp : ops)
    {
        switch (nOp & 7)
        {
        case OP_WRITE:
            run.Write();
            break;
        case OP_ACCEPTED:
            pSock->SetLastPacketStatus(RNCM_PACKET_STATUS_ACCEPTED);
            run.model.Confirm();
            break;
        case OP_REJECTED:
            pSock->SetLastPacketStatus(RNCM_PACKET_STATUS_REJECTED);
            run.model.PutBack();
            break;
        case OP_OTHER_STATUS:
            pSock->SetLastPacketStatus(2);
            break;
        case OP_SEND:
        {
            // Half of them from the destination, the rest from the other two senders.
            const size_t nSender = std::max((nOp >> 3) & 3, 1) - 1;
            run.Send(nSender, (nOp >> 5) & 1, input.Bytes(input.Word() & 0x0FFF));
            break;
        }
        default:
            run.Read(kBufferSizes[(nOp >> 3) & 7]);
            break;
        }
        run.CheckSenders();
    }
    run.Drain();
    run.CheckSenders();
    pStream->Close();
    fw.Controller()->DeleteModuleInstance(pFunction);
    pTarget->Release(false);
    return 0;
}
