// VorlTestHost: the callbacks of the test host.
#include "VorlTestHost.h"

#include <cstring>

namespace
{
// Plays the engine's host for tests through static callbacks, each getting its VorlTestHost back
// from the context pointer that the constructor registers with the manager. A request goes out
// through onSend, which records it and lets the test's m_onSend script queue answers with Reply;
// onRecv then hands those to the engine in order. With nothing queued, onRecv reports a timeout
// and advances the simulated clock, so no test really waits. The hash, cipher and digest callbacks
// work on fake::testHmac, and the counters and forced results in the host let a test observe or
// fail them.
VorlTestHost* hostOf(void* pContext)
{
    return static_cast<VorlTestHost*>(pContext);
}

fake::Bytes bytesOf(const VorlBytes& b)
{
    return fake::Bytes(b.GetData(), b.GetData() + b.GetLength());
}

int32_t onSend(void* pContext, void* pRecord)
{
    VorlTestHost* pHost = hostOf(pContext);
    VorlSendPacket* p = static_cast<VorlSendPacket*>(pRecord);
    // Open passes the host itself as the session handle, so another value here means the engine
    // mixed up its handles; such a packet is refused and not recorded.
    if (p->hHost != pHost)
        return -1;
    VorlTestHost::Packet packet{p->strDestination, bytesOf(p->packet)};
    // Recorded before the script runs, so m_onSend already finds this packet in m_sent. The script
    // gets the local copy, which stays valid even if m_sent grows meanwhile.
    pHost->m_sent.push_back(packet);
    if (pHost->m_onSend)
        pHost->m_onSend(packet);
    return 0;
}

int32_t onRecv(void* pContext, void* pRecord)
{
    VorlTestHost* pHost = hostOf(pContext);
    VorlRecvPacket* p = static_cast<VorlRecvPacket*>(pRecord);
    // Counts timeouts as well as delivered packets.
    ++pHost->m_nReceives;
    if (pHost->m_inbox.empty())
    {
        // The wait runs out at once; the simulated clock moves on by it.
        pHost->m_nTick += static_cast<uint32_t>(*p->pWait > 0 ? *p->pWait : 1);
        *p->pWait = 0;
        // With a wait of 100 the tick goes from 1000000 to 1000100. A zero or negative wait still
        // adds 1, so a loop that watches the clock makes progress.
        return VORL_RECV_TIMEOUT;
    }
    VorlTestHost::Packet packet = pHost->m_inbox.front();
    pHost->m_inbox.pop_front();
    p->packet.SetBytes(packet.bytes.data(), static_cast<int32_t>(packet.bytes.size()));
    p->strSource = packet.strAddress;
    return 0;
}

// The record's data is both input and output: the message goes in and its hash replaces it. A
// nonzero m_nHmacResult is returned instead and leaves the data untouched, though the call is
// still counted.
int32_t onHmac(void* pContext, void* pRecord)
{
    VorlTestHost* pHost = hostOf(pContext);
    VorlHmacParam* p = static_cast<VorlHmacParam*>(pRecord);
    ++pHost->m_nHmacs;
    if (pHost->m_nHmacResult != 0)
        return pHost->m_nHmacResult;
    fake::Bytes hmac = fake::testHmac(bytesOf(p->key), bytesOf(p->data));
    p->data.SetBytes(hmac.data(), static_cast<int32_t>(hmac.size()));
    return 0;
}

// Serves both the encrypt and the decrypt slot, since testCipher undoes itself when run again with
// the same key and iv.
int32_t onCrypt(void* pContext, void* pRecord)
{
    VorlTestHost* pHost = hostOf(pContext);
    VorlCryptParam* p = static_cast<VorlCryptParam*>(pRecord);
    if (pHost->m_nCryptResult != 0)
        return pHost->m_nCryptResult;
    fake::Bytes out = testCipher(bytesOf(p->key), bytesOf(p->iv), bytesOf(p->input));
    p->output.SetBytes(out.data(), static_cast<int32_t>(out.size()));
    return 0;
}

// The test digest: the test hash of everything fed, keyed by nothing.
struct Digest
{
    fake::Bytes fed;
};

// The new Digest travels through the engine as an opaque pointer: init, update and final get it
// back as pContext, and onDigestFree deletes it.
int32_t onDigestCreate(void*, void* pRecord)
{
    VorlDigestCreate* p = static_cast<VorlDigestCreate*>(pRecord);
    *p->ppContext = new Digest();
    return 0;
}

int32_t onDigestFree(void* pContext, void* pRecord)
{
    ++hostOf(pContext)->m_nDigestFrees;
    VorlDigestCreate* p = static_cast<VorlDigestCreate*>(pRecord);
    delete static_cast<Digest*>(*p->ppContext);
    return 0;
}

int32_t onDigestInit(void*, void* pRecord)
{
    static_cast<Digest*>(static_cast<VorlDigestInit*>(pRecord)->pContext)->fed.clear();
    return 0;
}

int32_t onDigestUpdate(void*, void* pRecord)
{
    VorlDigestUpdate* p = static_cast<VorlDigestUpdate*>(pRecord);
    Digest* pDigest = static_cast<Digest*>(p->pContext);
    // Only a summary is kept of the megabyte: its length and a running hash.
    fake::Bytes chunk(p->pData, p->pData + p->nLength);
    // The state is replaced by a hash of the old state and the chunk, so the chunk boundaries
    // matter too: the same bytes fed in other pieces take other steps.
    pDigest->fed = fake::testHmac(pDigest->fed, chunk);
    return 0;
}

int32_t onDigestFinal(void*, void* pRecord)
{
    VorlDigestFinal* p = static_cast<VorlDigestFinal*>(pRecord);
    Digest* pDigest = static_cast<Digest*>(p->pContext);
    fake::Bytes out = fake::testHmac(fake::Bytes(), pDigest->fed);
    // Writes 16 bytes for MD5 and 20 for any other algorithm; pOutput needs that much room. The
    // state is not reset here, that is left to onDigestInit.
    std::memcpy(p->pOutput, out.data(), p->nAlgorithm == VORL_AUTH_HMAC_MD5 ? 16 : 20);
    return 0;
}

int32_t onTraceEnter(void* pContext, void*)
{
    ++hostOf(pContext)->m_nTraceEnter;
    return 0;
}

int32_t onTraceLeave(void* pContext, void*)
{
    ++hostOf(pContext)->m_nTraceLeave;
    return 0;
}

int32_t onLog(void* pContext, void* pRecord)
{
    hostOf(pContext)->m_logs.push_back(*static_cast<VorlLogRecord*>(pRecord));
    return 0;
}

// Moves on when onRecv times out or a test sets m_nTick; the calendar below is not advanced by
// onRecv.
uint32_t tick(void* pContext)
{
    return hostOf(pContext)->m_nTick;
}

int64_t calendar(void* pContext)
{
    return hostOf(pContext)->m_nCalendar;
}
}

fake::Bytes testCipher(const fake::Bytes& key, const fake::Bytes& iv, const fake::Bytes& input)
{
    fake::Bytes stream = fake::testHmac(key, iv);
    fake::Bytes out(input);
    // The stream repeats for long input, with the block number added to each byte. If the stream
    // had 16 bytes, input byte 18 would be XORed with stream[2] + 1, cut to 8 bits.
    for (size_t i = 0; i < out.size(); ++i)
        out[i] ^= static_cast<uint8_t>(stream[i % stream.size()] + i / stream.size());
    return out;
}

// Every slot gets this as its context, so the host must stay at its address for as long as the
// manager may call back.
VorlTestHost::VorlTestHost(CVorlSnmpManager& manager) : m_manager(manager)
{
    manager.RegistCallbackFunc(VORL_CB_SEND, onSend, this);
    manager.RegistCallbackFunc(VORL_CB_RECV, onRecv, this);
    manager.RegistCallbackFunc(VORL_CB_HMAC, onHmac, this);
    manager.RegistCallbackFunc(VORL_CB_ENCRYPT, onCrypt, this);
    manager.RegistCallbackFunc(VORL_CB_DECRYPT, onCrypt, this);
    manager.RegistCallbackFunc(VORL_CB_DIGEST_CREATE, onDigestCreate, this);
    manager.RegistCallbackFunc(VORL_CB_DIGEST_FREE, onDigestFree, this);
    manager.RegistCallbackFunc(VORL_CB_DIGEST_INIT, onDigestInit, this);
    manager.RegistCallbackFunc(VORL_CB_DIGEST_UPDATE, onDigestUpdate, this);
    manager.RegistCallbackFunc(VORL_CB_DIGEST_FINAL, onDigestFinal, this);
    manager.RegistCallbackFunc(VORL_CB_TRACE_ENTER, onTraceEnter, this);
    manager.RegistCallbackFunc(VORL_CB_TRACE_LEAVE, onTraceLeave, this);
    manager.RegistCallbackFunc(VORL_CB_LOG, onLog, this);
    VorlTimeSource time;
    time.pfnTickMilliseconds = tick;
    time.pfnCalendarSeconds = calendar;
    time.pContext = this;
    manager.SetTimeSource(&time);
}

int32_t VorlTestHost::Open(int32_t nTimeout, int32_t nRetries, int32_t nMaxSize)
{
    VorlRetryParam retry(nTimeout, nRetries);
    return m_manager.OpenSession(this, nMaxSize, &retry);
}

void VorlTestHost::Reply(const std::string& strFrom, const fake::Bytes& bytes)
{
    m_inbox.push_back(Packet{strFrom, bytes});
}

// Matches the whole message text, not a part of it.
bool VorlTestHost::Logged(const std::string& strMessage) const
{
    for (const VorlLogRecord& r : m_logs)
        if (r.strMessage == strMessage)
            return true;
    return false;
}

std::string VorlTestHost::LogText() const
{
    std::string out;
    for (const VorlLogRecord& r : m_logs)
        out += r.strFunction + ": " + r.strMessage + "\n";
    return out;
}
