// CVorlSnmpManager: callbacks, configuration, sessions, ids, clocks, logging and transport.
#include "VorlSnmpManager.h"

#include <chrono>
#include <ctime>
#include <random>

#include "VorlOid.h"
#include "VorlTraceScope.h"

namespace
{
const char* const kFile = "CVorlSnmpManager";
// Ids run from 1 to 32766 and then start at 1 again.
const int32_t kIdLimit = 32767;

// Mixes the random device, two clocks and an object address, then runs the mix through a generator
// so that small differences in the input spread over the whole result.
uint64_t randomSeed(const void* pSelf)
{
    uint64_t nSeed = 0;
    try
    {
        std::random_device device;
        // The cast comes before the shift, because shifting a 32-bit value by 32 is undefined. The
        // two draws fill the upper and lower halves.
        nSeed = (static_cast<uint64_t>(device()) << 32) ^ device();
    }
    catch (...)
    {
        // A machine without a random device still gets ids that differ between runs.
    }
    nSeed ^= static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    nSeed ^= static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) << 17;
    nSeed ^= static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pSelf));
    // seed_seq works on 32-bit words, so the seed is handed over as two halves to keep its upper
    // bits.
    std::seed_seq seq{static_cast<uint32_t>(nSeed), static_cast<uint32_t>(nSeed >> 32)};
    std::mt19937_64 generator(seq);
    return generator();
}
}

CVorlSnmpManager::CVorlSnmpManager()
    : m_nNextSession(1), m_nNextRequestId(1), m_nNextMessageId(1), m_bAbort(false), m_nSalt(0)
{
    // Ids and the privacy salt start at random values, so that answers to an earlier run
    // or a guessing sender do not match by chance.
    uint64_t nRandom = randomSeed(this);
    // The remainder runs from 0 to 32765, so adding 1 gives a start within 1 to 32766. The first
    // id handed out is the one after it.
    m_nNextRequestId = 1 + static_cast<int32_t>(nRandom % (kIdLimit - 1));
    // Shifting by 16 takes other bits of the random value, so the message id does not simply start
    // equal to the request id.
    m_nNextMessageId = 1 + static_cast<int32_t>((nRandom >> 16) % (kIdLimit - 1));
    m_nSalt = randomSeed(&m_nSalt);
}

// The manager owns the retry parameters through raw pointers, so they are deleted before the
// vector that holds them is cleared.
CVorlSnmpManager::~CVorlSnmpManager()
{
    for (VorlRetryParam* p : m_retries)
        delete p;
    m_sessions.clear();
    m_hosts.clear();
    m_maxSizes.clear();
    m_retries.clear();
}

VorlResult CVorlSnmpManager::RegistCallbackFunc(int32_t nIndex, VorlCallbackFunc pFunction, void* pContext)
{
    VorlTraceScope trace(this, kFile, "RegistCallbackFunc", __LINE__);
    if (nIndex < 0 || nIndex >= VORL_CB_COUNT)
        return trace.Fail(VORL_BAD_PARAMETER, 1, __LINE__, VORL_TEXT_BAD_VALUE);
    // Refused only when both are null. A null function with a context is stored, and hasCallback
    // then reports the slot as empty.
    if (pFunction == nullptr && pContext == nullptr)
        return trace.Fail(VORL_BAD_PARAMETER, 1, __LINE__, VORL_TEXT_NULL);
    m_aCallbacks[nIndex].pFunction = pFunction;
    m_aCallbacks[nIndex].pContext = pContext;
    return VORL_OK;
}

VorlResult CVorlSnmpManager::SetConfig(const VorlConfig* pConfig)
{
    VorlTraceScope trace(this, kFile, "SetConfig", __LINE__);
    if (pConfig == nullptr)
        return trace.Fail(VORL_BAD_PARAMETER, 1, __LINE__, VORL_TEXT_NULL);
    m_config = *pConfig;
    return VORL_OK;
}

// Returns no result: with a null pointer the call is logged and nothing is written.
void CVorlSnmpManager::GetConfig(VorlConfig* pConfig)
{
    VorlTraceScope trace(this, kFile, "GetConfig", __LINE__);
    if (pConfig == nullptr)
    {
        trace.Log(1, __LINE__, VORL_TEXT_NULL);
        return;
    }
    *pConfig = m_config;
}

// Only raises an atomic flag, which is why another thread may call it. The flag stays up until
// takeAbort reads it, so an abort raised while nothing waits is seen by the next caller of
// takeAbort.
VorlResult CVorlSnmpManager::Abort()
{
    m_bAbort.store(true);
    return VORL_OK;
}

// A session is one index across four parallel vectors: id, host handle, maximum size and retry
// parameters. They must grow and shrink together. Ids start at 1, which leaves 0 free to mean that
// no session was opened.
int32_t CVorlSnmpManager::OpenSession(void* hHost, int32_t nMaxMessageSize, const VorlRetryParam* pRetry)
{
    VorlTraceScope trace(this, kFile, "OpenSession", __LINE__);
    if (hHost == nullptr || pRetry == nullptr)
    {
        trace.Log(1, __LINE__, VORL_TEXT_NULL);
        return 0;
    }
    for (void* h : m_hosts)
        if (h == hHost)
        {
            trace.Log(2, __LINE__, "Handle is already used.");
            return 0;
        }
    m_sessions.push_back(m_nNextSession);
    m_hosts.push_back(hHost);
    m_maxSizes.push_back(nMaxMessageSize);
    // Copies the configured timeout and retries, not the running values, so the session starts
    // with its full number of retries. The caller keeps its own object.
    m_retries.push_back(new VorlRetryParam(pRetry->GetTimeout(), pRetry->GetRetries()));
    return m_nNextSession++;
}

// An unknown session is ignored. Closing shifts later sessions down by one index, so an index from
// findSession must not be kept across this call, and a pointer from sessionRetryParam for this
// session is dead afterwards.
void CVorlSnmpManager::CloseSession(int32_t nSession)
{
    VorlTraceScope trace(this, kFile, "CloseSession", __LINE__);
    int32_t i = findSession(nSession);
    if (i < 0)
        return;
    // Deleted while the vector still holds the pointer; erasing the element alone would leak the
    // object.
    delete m_retries[static_cast<size_t>(i)];
    m_sessions.erase(m_sessions.begin() + i);
    m_hosts.erase(m_hosts.begin() + i);
    m_maxSizes.erase(m_maxSizes.begin() + i);
    m_retries.erase(m_retries.begin() + i);
}

// The structure is copied, so the caller's own may go away, but whatever its pContext points to
// must live as long as the functions use it.
void CVorlSnmpManager::SetTimeSource(const VorlTimeSource* pSource)
{
    m_time = pSource != nullptr ? *pSource : VorlTimeSource();
}

int32_t CVorlSnmpManager::nextRequestId()
{
    // Increments first, then wraps: after 32766 the counter reaches 32767 and becomes 1, so 0 is
    // not handed out on wrapping.
    if (++m_nNextRequestId >= kIdLimit)
        m_nNextRequestId = 1;
    return m_nNextRequestId;
}

// Runs through the same range as nextRequestId but on its own counter, so the two ids advance
// independently.
int32_t CVorlSnmpManager::nextMessageId()
{
    if (++m_nNextMessageId >= kIdLimit)
        m_nNextMessageId = 1;
    return m_nNextMessageId;
}

void CVorlSnmpManager::setIdCounters(int32_t nRequestId, int32_t nMessageId)
{
    m_nNextRequestId = nRequestId;
    m_nNextMessageId = nMessageId;
}

// Counts up from the random start, so successive messages get different salts until the 64-bit
// counter has gone all the way round.
uint64_t CVorlSnmpManager::nextSalt()
{
    return ++m_nSalt;
}

// The tick is 32 bits of milliseconds, so the result falls from 4294967.295 back to 0 after about
// 49.7 days. Code that subtracts two readings has to allow for that. Dividing by 1000.0 keeps the
// milliseconds: 1500 gives 1.5.
double CVorlSnmpManager::nowSeconds()
{
    uint32_t nTick;
    if (m_time.pfnTickMilliseconds != nullptr)
        nTick = m_time.pfnTickMilliseconds(m_time.pContext);
    else
        nTick = static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
    return nTick / 1000.0;
}

// Calendar time may jump when the system clock is set, unlike the steady clock behind nowSeconds.
int64_t CVorlSnmpManager::nowCalendar()
{
    if (m_time.pfnCalendarSeconds != nullptr)
        return m_time.pfnCalendarSeconds(m_time.pContext);
    return static_cast<int64_t>(std::time(nullptr));
}

int32_t CVorlSnmpManager::callLogCallback(int32_t nSlot, CVorlSnmpManager* pContext, int32_t nLevel,
                                          const char* szFile, int32_t nLine, const char* szFunction,
                                          const char* szMessage)
{
    // Static with an explicit context, so code without a manager can call it too: a null context
    // or an empty slot gives -1 and nothing is logged.
    if (pContext == nullptr || nSlot < 0 || nSlot >= VORL_CB_COUNT || !pContext->hasCallback(nSlot))
        return -1;
    VorlLogRecord record;
    record.nLevel = nLevel;
    record.strModule = "SnmpApi";
    // Null texts are replaced by empty ones before they reach the record. The record is a local,
    // so the host must not keep the pointer it receives after the callback returns.
    record.strFile = szFile != nullptr ? szFile : "";
    record.strFunction = szFunction != nullptr ? szFunction : "";
    record.nLine = nLine;
    record.strMessage = szMessage != nullptr ? szMessage : "";
    return pContext->callCallback(nSlot, &record);
}

void CVorlSnmpManager::countStatistic(CVorlSnmpManager* pContext, int32_t nGroup, int32_t nCounter)
{
    if (pContext != nullptr)
        pContext->m_statistics.Count(nGroup, nCounter);
}

bool CVorlSnmpManager::hasCallback(int32_t nSlot) const
{
    // The range tests come first and short-circuit, so an index outside the array never reaches
    // it.
    return nSlot >= 0 && nSlot < VORL_CB_COUNT && m_aCallbacks[nSlot].pFunction != nullptr;
}

// Returns the callback's own value, or -1 for an empty slot. A callback may return -1 as well, so
// sendTo and recvFrom test hasCallback first to tell the two apart.
int32_t CVorlSnmpManager::callCallback(int32_t nSlot, void* pRecord)
{
    if (!hasCallback(nSlot))
        return -1;
    return m_aCallbacks[nSlot].pFunction(m_aCallbacks[nSlot].pContext, pRecord);
}

bool CVorlSnmpManager::hasTransport() const
{
    return hasCallback(VORL_CB_SEND) && hasCallback(VORL_CB_RECV);
}

// Reads and clears the flag in one atomic step. With a separate load and store, an Abort arriving
// between them would be lost. One abort therefore ends one wait, not the next as well.
bool CVorlSnmpManager::takeAbort()
{
    return m_bAbort.exchange(false);
}

// Gives the index shared by the four session vectors, or -1. The index holds until a session is
// closed.
int32_t CVorlSnmpManager::findSession(int32_t nSession) const
{
    for (size_t i = 0; i < m_sessions.size(); ++i)
        if (m_sessions[i] == nSession)
            return static_cast<int32_t>(i);
    return -1;
}

// An unknown session gives 0, which cannot be told from a session opened with a size of 0.
int32_t CVorlSnmpManager::sessionMaxSize(int32_t nSession) const
{
    int32_t i = findSession(nSession);
    return i < 0 ? 0 : m_maxSizes[static_cast<size_t>(i)];
}

// Hands out the manager's own object, not a copy: changes, including used-up retries, stay with
// the session. The caller must not delete it.
VorlRetryParam* CVorlSnmpManager::sessionRetryParam(int32_t nSession)
{
    int32_t i = findSession(nSession);
    return i < 0 ? nullptr : m_retries[static_cast<size_t>(i)];
}

// Checks run from arguments to session to callback, so a closed session is reported as such even
// when no send callback is registered. Both of those give 4001 and differ in the logged text.
VorlResult CVorlSnmpManager::sendTo(int32_t nSession, const std::string* pDestination, const VorlBytes* pPacket)
{
    VorlTraceScope trace(this, kFile, "sendTo", __LINE__);
    if (pDestination == nullptr || pPacket == nullptr)
        return trace.Fail(VORL_INTERNAL_ERROR, 1, __LINE__, VORL_TEXT_NULL);
    int32_t i = findSession(nSession);
    if (i < 0)
        return trace.Fail(VORL_NOT_READY, 2, __LINE__, VORL_TEXT_NOT_OPEN);
    if (!hasCallback(VORL_CB_SEND))
        return trace.Fail(VORL_NOT_READY, 1, __LINE__, VORL_TEXT_NO_CALLBACK);
    VorlSendPacket record;
    record.hHost = m_hosts[static_cast<size_t>(i)];
    // The record gets its own packet, and a failed assignment ends the call before the host sees
    // anything.
    if (record.packet.Assign(*pPacket) != VORL_OK)
        return trace.Fail(VORL_NO_RESOURCE, 1, __LINE__, VORL_TEXT_RESOURCE);
    record.strDestination = *pDestination;
    // Zero is the one value that counts as sent; anything else becomes 2001, and the statistic is
    // left alone.
    if (callCallback(VORL_CB_SEND, &record) != 0)
        return trace.Fail(VORL_SEND_FAILED, 3, __LINE__, " Return function error.:Packet send callback");
    m_statistics.Count(1, 2);
    return VORL_OK;
}

// Makes one call of the receive callback and sorts its value three ways: 0 is a packet,
// VORL_RECV_TIMEOUT becomes 1000 and anything else 2001's counterpart, 2000. The caller's source
// and packet are written only in the first case.
VorlResult CVorlSnmpManager::recvFrom(int32_t nSession, std::string* pSource, VorlBytes* pPacket, int32_t* pWait)
{
    VorlTraceScope trace(this, kFile, "recvFrom", __LINE__);
    if (pSource == nullptr || pPacket == nullptr)
        return trace.Fail(VORL_INTERNAL_ERROR, 1, __LINE__, VORL_TEXT_NULL);
    int32_t i = findSession(nSession);
    if (i < 0)
        return trace.Fail(VORL_NOT_READY, 2, __LINE__, VORL_TEXT_NOT_OPEN);
    if (!hasCallback(VORL_CB_RECV))
        return trace.Fail(VORL_NOT_READY, 1, __LINE__, VORL_TEXT_NO_CALLBACK);
    VorlRecvPacket record;
    record.hHost = m_hosts[static_cast<size_t>(i)];
    // The caller's pointer is passed on as it is, null included, so whatever the callback writes
    // through it reaches the caller directly.
    record.pWait = pWait;
    int32_t nResult = callCallback(VORL_CB_RECV, &record);
    if (nResult == 0)
    {
        // The packet is moved out of the local record, which spares a copy where the type supports
        // moving.
        m_statistics.Count(1, 1);
        *pPacket = std::move(record.packet);
        *pSource = record.strSource;
        return VORL_OK;
    }
    if (nResult == VORL_RECV_TIMEOUT)
    {
        // A timeout has a statistic and a result of its own, so a caller can tell silence from a
        // broken transport.
        m_statistics.Count(2, 1);
        return trace.Fail(VORL_TIMEOUT, 3, __LINE__, "Receive timeout.");
    }
    return trace.Fail(VORL_RECV_FAILED, 3, __LINE__, " Return function error.:Packet receive callback");
}

bool CVorlSnmpManager::checkOidHighLow(const std::string& strRoot, const std::string& strOid)
{
    // Tested here because ArcCount gives 1 for an empty text, which would otherwise take part as a
    // single arc of 0.
    if (strRoot.empty() || strOid.empty())
        return false;
    // Sizing each vector with ArcCount meets the capacity check of FromString exactly, so both
    // texts are expanded in full.
    std::vector<uint32_t> root(static_cast<size_t>(CVorlOid::ArcCount(strRoot.c_str())));
    std::vector<uint32_t> oid(static_cast<size_t>(CVorlOid::ArcCount(strOid.c_str())));
    CVorlOid::FromString(strRoot.c_str(), root.data(), static_cast<int32_t>(root.size()));
    CVorlOid::FromString(strOid.c_str(), oid.data(), static_cast<int32_t>(oid.size()));
    size_t n = root.size() < oid.size() ? root.size() : oid.size();
    for (size_t i = 0; i < n; ++i)
        if (oid[i] > root[i])
            return true;
    return false;
}
