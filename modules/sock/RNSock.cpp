// CRNSock: settings, opening, sending, receiving and closing of the socket module instance.
#include "RNSock.h"

#include "RNCatch.h"
#include "RNException.h"
#include "RNLog.h"
#include "RNModInstanceInfo.h"
#include "RNModuleController.h"
#include "RNModuleInstance.h"
#include "RNModuleParamCollection.h"
#include "RNProperty.h"
#include "RNScriptParams.h"
#include "RNSleep.h"
#include "RNSockRecvThread.h"
#include "RNStopWatch.h"
#include "RNTarget.h"
#include "RNTargetLock.h"
#include "RNThreadLock.h"
#include "RNWinsockErrors.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>

// Carries one stream over one or several sockets and moves addresses between it and the target's
// properties. Open takes the configuration, then the call parameters, and makes one socket or one
// per local address. Write sends on each valid socket; Read waits on a single socket itself or
// takes datagrams from a queue that receive threads fill. A reply's sender stays provisional in
// the target until SetLastPacketStatus, the next Write or a Read that delivers nothing settles it.
// Separate locks guard sockets, threads and queue, and the target's lock is taken with none of
// them held.
#define RN_THIS_FILE "RNSock"

namespace
{
// The trace gets these texts as the function's name, so the entry and exit lines of one method
// must pass the same constant to pair up.
const char* const kSigOpen = "void CRNSock::Open(RN_OPEN_MODE eMode)";
const char* const kSigWrite = "void CRNSock::Write(const RN_BYTE* pBuffer, RN_SIZE_T nBufferSize)";
const char* const kSigClose = "void CRNSock::Close()";
const char* const kSigSetBindAddress =
    "void CRNSock::setBindAddress(const CRNSocketAddress& bindAddress) const";
const char* const kSigCreateInstance =
    "void CRNSock::CreateInstance( CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)";
const char* const kSigDestroyInstance =
    "void CRNSock::DestroyInstance( CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)";
const char* const kSigCallMethod =
    "void CRNSock::CallMethod( CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)";
const char* const kSigStop =
    "void CRNSock::Stop( CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)";
const char* const kSigSetLastPacketStatus = "void CRNSock::SetLastPacketStatus(RNCM_PACKET_STATUS eStatus)";
const char* const kSigRead = "RN_SIZE_T CRNSock::Read(RN_BYTE* pBuffer, RN_SIZE_T nBufferSize)";
const char* const kSigReadSingle =
    "RN_SIZE_T CRNSock::readSingle(RN_BYTE* pBuffer, RN_SIZE_T nBufferSize, CRNSocket* pSocket)";
const char* const kSigReadMulti = "RN_SIZE_T CRNSock::readMulti(RN_BYTE* pBuffer, RN_SIZE_T nBufferSize, "
                                  "RNMDSOCK_SOCKET_LIST& listSockets)";
const char* const kSigWaitRecv = "void CRNSock::waitRecv(CRNSocket* pSocket)";
const char* const kSigFlush = "void CRNSock::Flush()";
const char* const kSigSeek = "void CRNSock::Seek(RN_SIZE_T nPosition)";
const char* const kSigClear = "void CRNSock::Clear()";
const char* const kSigDestroy = "void CRNSock::Destroy()";

// How long Close waits at most for a Read to leave the sockets, and how often it looks; a
// Read looks for the end of its stream at least once per receive interval.
const RN_LONG kReadingWaitLimit = 5000;
// With these values Close looks at the reading flag some 83 times at most (5000 / 60) before it
// goes on regardless.
const RN_LONG kReadingPoll = 60;
const RN_LONG kDefaultRecvInterval = 100;
// A retry wait is this many sleeps of the retry interval with a look for a stop after each: 5
// sleeps of 200 make 1000 by default.
const RN_LONG kRetryWaitSteps = 5;
// The length field of UDP has 16 bits, so no single datagram exceeds 65535 bytes and this size
// holds any of them.
const RN_SIZE_T kUdpRecvBuffer = 65536;

// Broadcasts and multicasts are answered by whoever hears them, and a stream without a
// destination has no request to match; a unicast UDP stream takes only its destination's.
bool acceptsAnySender(RNMDSOCK_PROTOCOL eProtocol, RNMDSOCK_CAST_TYPE eCastType, const CRNSocketAddress& destination)
{
    // TCP data comes from the connected peer and needs no look at the sender; protocols other than
    // UDP all pass here.
    if (eProtocol != RNMDSOCK_PROTOCOL_UDP || eCastType != RNMDSOCK_CAST_TYPE_UNICAST)
        return true;
    const CRNString& strHost = destination.GetHost();
    return strHost.GetLength() == 0 || strHost.CompareText("0.0.0.0") == 0;
}

// Receive failures that concern one datagram or the network, after which the socket
// still works: an ICMP report of an earlier send, a full buffer, an oversized datagram.
bool isPassingRecvError(RN_LONG nCode)
{
    // True lets a read go on, while a code not listed ends it with its exception. RN_WSAEMSGSIZE
    // counts as passing too, but RNMDSockRecvDatagram treats it apart, as a dropped datagram and
    // not as a failure.
    switch (nCode)
    {
        case RN_WSAEMSGSIZE:
        case RN_WSAECONNRESET:
        case RN_WSAECONNREFUSED:
        case RN_WSAENETRESET:
        case RN_WSAENETUNREACH:
        case RN_WSAEHOSTUNREACH:
        case RN_WSAEHOSTDOWN:
        case RN_WSAENETDOWN:
        case RN_WSAENOBUFS:
        case RN_WSAETIMEDOUT:
        case RN_WSAEINTR:
        case RN_WSAEWOULDBLOCK:
            return true;
        default:
            return false;
    }
}

unsigned int pointerBits(const void* p)
{
    // On a 64-bit system only the low 32 bits remain. That is enough to tell instances apart in a
    // trace printed with %08x, but the value cannot be turned back into a pointer.
    return static_cast<unsigned int>(reinterpret_cast<uintptr_t>(p));
}

bool isEmpty(const CRNString& strText)
{
    return strText.GetLength() == 0;
}

// The receives of a read that have failed in a row: the exception of the latest, and how
// long they have lasted.
class CFailedReceives
{
public:
    explicit CFailedReceives(RN_LONG nTimeout) : m_nTimeout(nTimeout), m_watch(nTimeout), m_pLatest(nullptr) {}
    ~CFailedReceives() { Clear(); }
    // One more failure, whose exception it keeps; true once they have lasted the time-out.
    bool Add(ERNCommunicationException* pFailure)
    {
        // The time runs from the first failure of the row, not from the start of the read. With a
        // time-out of 1000 and failures at 0, 400 and 1100, the first two return false and the
        // third true. Each new failure destroys the exception kept before it, so one at most is
        // owned here.
        if (m_pLatest == nullptr)
            m_watch.Start();
        else
            m_pLatest->Destroy();
        m_pLatest = pFailure;
        m_watch.Lap();
        return m_watch.IsTimeout();
    }
    void Clear()
    {
        if (m_pLatest != nullptr)
            m_pLatest->Destroy();
        m_pLatest = nullptr;
        // The full time is set again, and the null pointer above makes the next failure start the
        // watch as the first of a new row.
        m_watch.SetTime(m_nTimeout);
    }
    // The latest failure's exception, now the caller's.
    ERNCommunicationException* Take()
    {
        ERNCommunicationException* pLatest = m_pLatest;
        // Without this the destructor's Clear would destroy the exception that the caller is about
        // to throw.
        m_pLatest = nullptr;
        return pLatest;
    }

    CFailedReceives(const CFailedReceives&) = delete;
    CFailedReceives& operator=(const CFailedReceives&) = delete;

private:
    const RN_LONG m_nTimeout;
    CRNStopWatch m_watch;
    ERNCommunicationException* m_pLatest;
};

// Clears the reading flag however a Read ends.
class CReadingGuard
{
public:
    // Borrows the flag without setting it: Read sets it later, under the instance lock and only
    // when there is a valid socket.
    explicit CReadingGuard(std::atomic<bool>& bReading) : m_bReading(bReading) {}
    ~CReadingGuard() { m_bReading = false; }

private:
    std::atomic<bool>& m_bReading;
};
} // namespace

// The settings exist in pairs: the m_nDefault members hold what the configuration says, and the
// plain ones what the current call uses. Both start with the same values, so an instance without
// any configuration works as a unicast UDP stream on one socket.
CRNSock::CRNSock()
    : m_pController(nullptr), m_pInstance(nullptr), m_pParams(nullptr), m_bOpen(false),
      m_eProtocol(RNMDSOCK_PROTOCOL_UDP), m_eCastType(RNMDSOCK_CAST_TYPE_UNICAST),
      m_eSocketMode(RNMDSOCK_SOCKET_MODE_SINGLE), m_nDefaultTTL(128), m_nTTL(128),
      m_strBindAddressPath(RN_ENCODING_UTF8), m_strBindAddress(RN_ENCODING_UTF8),
      m_strToAddressPath(RN_ENCODING_UTF8), m_strToAddress(RN_ENCODING_UTF8),
      m_strToPortPath(RN_ENCODING_UTF8), m_nToPort(0), m_nDefaultToPort(0),
      m_strFromAddressPath(RN_ENCODING_UTF8), m_strFromPortPath(RN_ENCODING_UTF8), m_nPort(0),
      m_nTimeout(10000), m_nRetry(1), m_nDefaultTimeout(10000), m_nDefaultRetry(1),
      m_nRecvInterval(kDefaultRecvInterval), m_nQueuedBytes(0), m_nQueuedForeign(0), m_bQueueFiltered(false),
      m_bRecvThreadsStarted(false), m_pLastPacketSocket(nullptr),
      m_bReading(false), m_bStopped(false), m_nError65RetryCount(5), m_nError65RetryInterval(200),
      m_nDefaultError65RetryCount(5), m_nDefaultError65RetryInterval(200)
{
    // The semaphore counts queued datagrams. It starts with none, so a multi-path wait blocks
    // until pushPacket or Close releases it, and its ceiling is the largest signed 32-bit number.
    m_semPacket.Create(2147483647, 0);
}

CRNSock::~CRNSock()
{
    // The framework closes the stream first (DestroyInstance); an instance deleted while
    // open must not leave threads that still use it.
    if (m_bOpen || !m_listRecvThreads.empty())
    {
        try
        {
            Close();
        }
        catch (ERNException* pException)
        {
            // A destructor must not let an exception out. Framework exceptions are thrown as
            // pointers, so whoever swallows one has to destroy it.
            pException->Destroy();
        }
    }
}

// The module instance interface

void CRNSock::CreateInstance(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)
{
    RNLogFunctionIn(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__, kSigCreateInstance);
    try
    {
        // These pointers are borrowed, and Open, Write and Read take the call's values from
        // m_pParams each time, so they have to stay valid as long as the instance is used. Without
        // parameters there is no controller either: loadConfig then changes nothing and askRetry
        // answers no.
        m_pInstance = pInstance;
        m_pParams = pParams;
        m_pController = pParams != nullptr ? pParams->GetController() : nullptr;
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDSOCK)
    RNLogFunctionOut(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__, kSigCreateInstance);
}

void CRNSock::DestroyInstance(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)
{
    RNLogFunctionIn(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__, kSigDestroyInstance);
    try
    {
        Close();
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDSOCK)
    RNLogFunctionOut(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__, kSigDestroyInstance);
}

IRNStream* CRNSock::GetSendStream()
{
    // Both directions share this object and its sockets, so closing the stream through one of them
    // closes the other as well.
    return this;
}

IRNStream* CRNSock::GetRecvStream()
{
    return this;
}

void CRNSock::CallMethod(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)
{
    RNLogFunctionIn(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__, kSigCallMethod);
    try
    {
        // Sockets have no methods to call by name, so this always throws and no exit line is
        // traced.
        throw new ERNUnsupportedException(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__, kSigCallMethod);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDSOCK)
}

void CRNSock::Stop(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)
{
    RNLogFunctionIn(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__, kSigStop);
    try
    {
        RNLogParam(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__, kSigStop, "Instance=%08x, MethodName=%s",
                   pointerBits(pInstance != nullptr ? pInstance->GetModInstanceIF() : nullptr),
                   RNTraceMethodName(pParams));
        // Set before Close, which may have to wait for the instance lock: a Write or an Open that
        // holds the lock during its retry waits sees the flag after at most one sleep and lets go.
        // Nothing here clears it again, so a stopped instance stays stopped.
        m_bStopped = true;
        Close();
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDSOCK)
    RNLogFunctionOut(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__, kSigStop);
}

void CRNSock::SetLastPacketStatus(RNCM_PACKET_STATUS eStatus)
{
    RNLogFunctionIn(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__, kSigSetLastPacketStatus);
    try
    {
        RNLogParam(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__, kSigSetLastPacketStatus, "eStatus=%d",
                   static_cast<int>(eStatus));
        // Only a datagram taken as a reply leaves its sender in the target. Another status
        // (RNPC's 2: another device's reply, or the awaited one's that ends its loop
        // quietly) leaves the sender pending, as a datagram without a status does.
        if (eStatus == RNCM_PACKET_STATUS_ACCEPTED)
            m_bSenderUnconfirmed = false;
        else if (eStatus == RNCM_PACKET_STATUS_REJECTED)
            putBackSenders();
        // In multiSelect mode the first accepted reply narrows the stream to the socket it came in
        // on. This goes in three steps, because ending threads and storing the address must both
        // happen without the instance lock: choose under the lock, end the threads, then look
        // again and close.
        CRNSocket* pKeep = nullptr;
        RNMDSOCK_SOCKET_LIST listOthers;
        if (m_eSocketMode == RNMDSOCK_SOCKET_MODE_MULTISELECT && eStatus == RNCM_PACKET_STATUS_ACCEPTED)
        {
            CRNThreadLock lock(&m_syncObject);
            lock.Lock();
            // Null when the stream is closed or no datagram has named its socket; nothing is
            // narrowed then.
            pKeep = m_bOpen ? m_pLastPacketSocket : nullptr;
            for (CRNSocket* pSocket : m_listSockets)
            {
                if (pSocket != pKeep)
                    listOthers.push_back(pSocket);
            }
        }
        if (pKeep != nullptr)
        {
            // The receive threads of the sockets to close end first, so that none of them
            // waits on a handle that is gone.
            endRecvThreads(&listOthers);
            bool bKept = false;
            CRNSocketAddress kept;
            {
                CRNThreadLock lock(&m_syncObject);
                lock.Lock();
                // The lock was free while the threads ended, so a Close may have deleted the
                // sockets or another Read may have changed the last one. In that case the choice
                // is void and nothing is closed.
                if (m_bOpen && m_pLastPacketSocket == pKeep)
                {
                    for (CRNSocket* pSocket : m_listSockets)
                    {
                        // The closed sockets stay in the list until the stream closes. Write and
                        // Read pass over them, because both ask IsValid first.
                        if (pSocket != pKeep)
                            pSocket->Close();
                    }
                    kept = pKeep->GetLocalAddress();
                    bKept = true;
                }
            }
            // Outside the instance lock, which a stop through the target wants while it holds the target's.
            if (bKept)
            {
                try
                {
                    setBindAddress(kept);
                }
                catch (ERNException* pException)
                {
                    // The narrowing is already done and stands even if the target cannot take the
                    // address.
                    pException->Destroy();
                }
            }
        }
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDSOCK)
    RNLogFunctionOut(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__, kSigSetLastPacketStatus);
}

bool CRNSock::IsStopped()
{
    return m_bStopped;
}

// Settings

void CRNSock::loadConfig(CRNModuleController* pController, CRNModuleInstance* pInstance)
{
    // Without a controller or the instance's info there is nowhere to look, and the members keep
    // the values they have.
    if (pController == nullptr || pInstance == nullptr || pInstance->GetInfo() == nullptr)
        return;
    CRNModInstanceInfo* pInfo = pInstance->GetInfo();
    // The names of the module and the instance go with each lookup below. The lambdas share
    // strValue, which is valid only directly after a get that returned true.
    const CRNString strModule = *pInfo->GetModuleName();
    const CRNString strInstance = *pInfo->GetName();
    CRNString strValue(RN_ENCODING_UTF8);
    auto get = [&](const char* szKey)
    { return pController->GetConst(szKey, &strValue, strModule.GetBuffer(), strInstance.GetBuffer()); };
    auto getLong = [&](const char* szKey, RN_LONG& nMember)
    {
        if (get(szKey))
            nMember = strValue.ToInt(0);
    };
    auto getText = [&](const char* szKey, CRNString& strMember)
    {
        if (get(szKey))
            strMember = strValue;
    };
    // A text that names none of the choices leaves the setting as it was.
    auto choose = [&](const char* szKey, const char* const* aszChoices, int nCount, int& nMember)
    {
        // The index of the matching text becomes the setting, so each list of texts below must
        // keep the order of its enumeration. Case does not matter: "MULTISELECT" gives index 2.
        if (!get(szKey))
            return;
        for (int i = 0; i < nCount; ++i)
        {
            if (strValue.CompareNoCaseText(aszChoices[i]) == 0)
            {
                nMember = i;
                return;
            }
        }
    };
    static const char* const kModes[] = {"single", "multi", "multiSelect"};
    static const char* const kProtocols[] = {"udp", "tcp", "ipx"};
    static const char* const kCastTypes[] = {"unicast", "broadcast", "multicast"};
    // The lambda works on an int, so each enumeration passes through nChoice. Loading the present
    // value first keeps it when the key is missing or names no choice.
    int nChoice = m_eSocketMode;
    choose("socketMode", kModes, 3, nChoice);
    m_eSocketMode = static_cast<RNMDSOCK_SOCKET_MODE>(nChoice);
    getLong("recvInterval", m_nRecvInterval);
    nChoice = m_eProtocol;
    choose("protocol", kProtocols, 3, nChoice);
    m_eProtocol = static_cast<RNMDSOCK_PROTOCOL>(nChoice);
    nChoice = m_eCastType;
    choose("castType", kCastTypes, 3, nChoice);
    m_eCastType = static_cast<RNMDSOCK_CAST_TYPE>(nChoice);
    // The lifetime and the two Error_65 values go back to their built-in numbers before the
    // lookup, so a key that is absent does not leave a value from an earlier Open. The other
    // settings keep what they had.
    m_nDefaultTTL = 128;
    // Which key is read depends on the cast type, so "castType" has to be read before this.
    getLong(m_eCastType == RNMDSOCK_CAST_TYPE_MULTICAST ? "TTL_MULTI" : "TTL", m_nDefaultTTL);
    m_nDefaultError65RetryCount = 5;
    getLong("Error_65_RetryCount", m_nDefaultError65RetryCount);
    m_nDefaultError65RetryInterval = 200;
    getLong("Error_65_RetryInterval", m_nDefaultError65RetryInterval);
    getText("bindAddress", m_strBindAddress);
    getText("bindAddressPath", m_strBindAddressPath);
    getText("toAddressPath", m_strToAddressPath);
    getText("toPortPath", m_strToPortPath);
    getText("toAddress", m_strToAddress);
    getLong("toPort", m_nDefaultToPort);
    getText("fromAddressPath", m_strFromAddressPath);
    getText("fromPortPath", m_strFromPortPath);
    getLong("port", m_nPort);
    getLong("timeout", m_nDefaultTimeout);
    getLong("retry", m_nDefaultRetry);
}

void CRNSock::applyCallParams(CRNModuleParamCollection* pParams)
{
    try
    {
        // The members are left alone, and the stream goes on with the values of the configuration
        // or of the call before.
        if (pParams == nullptr)
            return;
        CRNTarget* pTarget = pParams->GetTarget();
        auto number = [&](const char* szKey, RN_LONG nDefault)
        {
            // Looked up without creating it, so asking for a parameter does not add an empty one
            // to the caller's collection.
            CRNModuleParam* pParam = pParams->Find(szKey);
            return pParam != nullptr ? pParam->AsLong(nDefault) : nDefault;
        };
        auto text = [&](const char* szKey)
        {
            CRNModuleParam* pParam = pParams->Find(szKey);
            return pParam != nullptr ? pParam->AsString() : CRNString(RN_ENCODING_UTF8);
        };
        // The property at a path of the target's tree, looked up without creating it.
        auto property = [&](const CRNString& strPath) -> CRNProperty*
        {
            if (isEmpty(strPath) || pTarget == nullptr)
                return nullptr;
            return pTarget->GetProperties()->FindByPath(strPath.GetBuffer(), false);
        };
        // Each number starts again from its configured default, so a value given for one call does
        // not carry over to the next that omits it.
        m_nTimeout = number("timeout", m_nDefaultTimeout);
        m_nRetry = number("retry", m_nDefaultRetry);
        m_nError65RetryCount = number("Error_65_RetryCount", m_nDefaultError65RetryCount);
        m_nError65RetryInterval = number("Error_65_RetryInterval", m_nDefaultError65RetryInterval);
        m_nTTL = number(m_eCastType == RNMDSOCK_CAST_TYPE_MULTICAST ? "TTL_MULTI" : "TTL", m_nDefaultTTL);
        m_nToPort = number("toPort", m_nDefaultToPort);
        CRNString strBind = text("bindAddress");
        CRNString strHost = text("toAddress");
        if (pTarget != nullptr)
        {
            // One lock spans all the property reads, so port and host belong to the same state of
            // the target. It ends with this block, before the queue's lock is taken below.
            CRNTargetLock lock(pTarget);
            // For the port the target's property wins over the parameter and the default. For the
            // two addresses it is the other way round: a parameter comes first, and the property
            // is asked only when the parameter is empty. With toPort=5000 as parameter and 5001 in
            // the property, 5001 is used.
            if (CRNProperty* pPort = property(m_strToPortPath))
                m_nToPort = pPort->AsLong(0);
            if (isEmpty(strBind))
            {
                if (CRNProperty* pBind = property(m_strBindAddressPath))
                    strBind = pBind->AsString();
            }
            if (isEmpty(strHost))
            {
                if (CRNProperty* pTo = property(m_strToAddressPath))
                    strHost = pTo->AsString();
            }
        }
        // A bind address found for this call replaces the member and stays there for later ones,
        // though it takes effect only when sockets are opened. The destination is built afresh
        // each time, with the configured host as the last choice.
        if (!isEmpty(strBind))
            m_strBindAddress = strBind;
        if (isEmpty(strHost))
            strHost = m_strToAddress;
        m_toAddress.SetAddress(m_eProtocol, strHost.GetBuffer(), m_nToPort);
        // The receive threads mark what a Read will not return, which a full queue drops first.
        CRNThreadLock queue(&m_syncPackets);
        queue.Lock();
        m_bQueueFiltered = !acceptsAnySender(m_eProtocol, m_eCastType, m_toAddress);
        m_queueSender = m_toAddress;
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDSOCK)
}

void CRNSock::setBindAddress(const CRNSocketAddress& bindAddress) const
{
    RNLogFunctionIn(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__, kSigSetBindAddress);
    try
    {
        // Without a path or a target there is nothing to tell, and the call ends quietly.
        CRNTarget* pTarget = m_pParams != nullptr ? m_pParams->GetTarget() : nullptr;
        if (!isEmpty(m_strBindAddressPath) && pTarget != nullptr)
        {
            CRNTargetLock lock(pTarget);
            // The path is created when it does not exist, unlike the lookups in applyCallParams.
            CRNProperty* pProperty =
                pTarget->GetProperties()->FindByPath(m_strBindAddressPath.GetBuffer(), true);
            if (pProperty != nullptr)
                pProperty->SetSocketAddress(bindAddress);
        }
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDSOCK)
    RNLogFunctionOut(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__, kSigSetBindAddress);
}

void CRNSock::storeSender(const CRNSocketAddress& sender)
{
    // Set before the early returns: Read takes the flag as "this read gave data", which holds for
    // TCP and for a target without sender paths too. Were it set later, Read would undo the sender
    // of an earlier datagram after a successful read.
    m_bDelivered = true;
    if (m_eProtocol != RNMDSOCK_PROTOCOL_UDP)
        return;
    CRNTarget* pTarget = m_pParams != nullptr ? m_pParams->GetTarget() : nullptr;
    if (pTarget == nullptr || (isEmpty(m_strFromAddressPath) && isEmpty(m_strFromPortPath)))
        return;
    // Both values are made before the target is locked, and the lock then covers both stores, so
    // that no one holding it sees the new host with the old port.
    CRNVariant host;
    host.SetString(sender.GetHost());
    CRNVariant port;
    port.SetLong(sender.GetPort());
    CRNTargetLock lock(pTarget);
    CRNProperty* pRoot = pTarget->GetProperties();
    // The values before the first sender that no status has confirmed are the ones to put back.
    const bool bFirst = !m_bSenderUnconfirmed;
    storeUnconfirmed(pRoot, m_strFromAddressPath, host, m_priorHost, bFirst);
    storeUnconfirmed(pRoot, m_strFromPortPath, port, m_priorPort, bFirst);
    m_bSenderUnconfirmed = true;
}

void CRNSock::storeUnconfirmed(CRNProperty* pRoot, const CRNString& strPath, const CRNVariant& value,
                               RNMDSOCK_PRIOR_VALUE& prior, bool bFirst)
{
    // Host and port are configured separately, so one of the paths may be empty while the other is
    // in use.
    if (isEmpty(strPath))
        return;
    if (bFirst)
    {
        // Only the first unconfirmed sender saves the earlier value. If the port property held 0
        // and replies from ports 5000 and 5001 follow without a status, prior.before stays 0 and
        // prior.stored becomes 5001, so a rejection brings back 0 and not 5000.
        CRNProperty* pBefore = pRoot->FindByPath(strPath.GetBuffer(), false);
        prior.bExisted = pBefore != nullptr;
        prior.before.Reset();
        if (pBefore != nullptr)
            prior.before.Assign(*pBefore);
    }
    // Emptied before the write: if the property cannot be made or written, nothing counts as
    // stored and restoreUnconfirmed leaves it alone.
    prior.stored.Reset();
    if (CRNProperty* pProperty = pRoot->FindByPath(strPath.GetBuffer(), true))
    {
        if (value.GetType() == RN_VARIANT_STRING)
            pProperty->SetString(value.GetString());
        else
            pProperty->SetLong(value.GetLong());
        prior.stored.Assign(value);
    }
}

void CRNSock::putBackSenders()
{
    if (!m_bSenderUnconfirmed)
        return;
    // Cleared before the attempt, so a restore that fails is not tried again by the next read or
    // status.
    m_bSenderUnconfirmed = false;
    try
    {
        restoreSender();
    }
    catch (ERNException* pException)
    {
        // What the caller is told stays its own outcome.
        pException->Destroy();
    }
}

void CRNSock::restoreSender()
{
    CRNTarget* pTarget = m_pParams != nullptr ? m_pParams->GetTarget() : nullptr;
    if (pTarget == nullptr)
        return;
    CRNTargetLock lock(pTarget);
    CRNProperty* pRoot = pTarget->GetProperties();
    // The reverse of the order in storeSender. If both paths name one property, the port first
    // gives way to the host that it replaced, and the host then to the value from before.
    restoreUnconfirmed(pRoot, m_strFromPortPath, m_priorPort);
    restoreUnconfirmed(pRoot, m_strFromAddressPath, m_priorHost);
}

void CRNSock::restoreUnconfirmed(CRNProperty* pRoot, const CRNString& strPath, const RNMDSOCK_PRIOR_VALUE& prior)
{
    if (isEmpty(strPath))
        return;
    // Looked up without creating it; a property that has been removed since needs no undoing.
    CRNProperty* pProperty = pRoot->FindByPath(strPath.GetBuffer(), false);
    // A value that another writer has put there since stays.
    if (pProperty == nullptr || prior.stored.IsEmpty() || pProperty->GetType() != prior.stored.GetType() ||
        !pProperty->IsEqual(prior.stored))
        return;
    if (prior.bExisted)
    {
        // Assign copies the whole earlier value, so a property that had another type than the
        // stored one gets that type back.
        pProperty->Assign(prior.before);
        return;
    }
    // A property that the store made goes again; the nodes above it stay.
    const std::string strFull(strPath.GetBuffer());
    // Split at the last dot: "a.b.port" gives the parent "a.b" and the child "port". A path
    // without a dot is itself the child and hangs directly under the root.
    const size_t nDot = strFull.rfind('.');
    CRNProperty* pParent =
        nDot == std::string::npos ? pRoot : pRoot->FindByPath(strFull.substr(0, nDot).c_str(), false);
    if (pParent != nullptr)
        pParent->RemoveChild(strFull.substr(nDot == std::string::npos ? 0 : nDot + 1).c_str());
}

bool CRNSock::isExpectedSender(const CRNSocketAddress& sender) const
{
    // The destination is the one of the latest applyCallParams, so a reply still queued from an
    // earlier request is judged by the present destination.
    return acceptsAnySender(m_eProtocol, m_eCastType, m_toAddress) || m_toAddress.IsEqual(sender);
}

void CRNSock::raiseClosed(int nLine) const
{
    // Stop sets its flag before it closes, so a stream that a stop closed is never taken for one the user closed.
    if (m_bStopped)
        throw new ERNStopFunctionException(RN_MODULE_MDSOCK, RN_THIS_FILE, nLine);
    throw new ERNOpenException(RN_MODULE_MDSOCK, RN_THIS_FILE, nLine, "CRNSock", 0);
}

// Opening

void CRNSock::Open(RN_OPEN_MODE eMode)
{
    RNLogFunctionIn(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__, kSigOpen);
    try
    {
        // A stopped instance opens no sockets again.
        if (m_bStopped)
            throw new ERNStopFunctionException(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__);
        // Opening an open stream only takes over the call's parameters. The sockets stay, so a new
        // bind address does not move them.
        if (m_bOpen)
            applyCallParams(m_pParams);
        else
            openSockets();
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDSOCK)
    RNLogFunctionOut(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__, kSigOpen);
}

void CRNSock::openSockets()
{
    // The settings are taken before the instance lock: reading target properties takes
    // the target's lock, which a thread that stops the instance may hold while it waits
    // for the instance lock in Close.
    loadConfig(m_pController, m_pInstance);
    applyCallParams(m_pParams);
    CRNThreadLock lock(&m_syncObject);
    lock.Lock();
    // A stop that came while the settings were read finds nothing to close: it ends the Open.
    if (m_bStopped)
        throw new ERNStopFunctionException(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__);
    // Another thread may have opened the stream between the check in Open and this lock; its
    // sockets are used as they are.
    if (m_bOpen)
        return;
    m_bRecvThreadsStarted = false;
    RN_SOCKET_ADDRESS_LIST listLocal;
    if (m_eSocketMode == RNMDSOCK_SOCKET_MODE_SINGLE)
    {
        // "port" applies only to a socket bound to a named address.
        const bool bNamed = !isEmpty(m_strBindAddress);
        // Without a bind address the configured "port" is ignored and port 0 is passed, which lets
        // the system pick a free one.
        listLocal.push_back(CRNSocketAddress(m_eProtocol, bNamed ? m_strBindAddress.GetBuffer() : nullptr,
                                             bNamed ? m_nPort : 0));
    }
    else
    {
        // One socket per local address, so that a request leaves through each of them. The lookup
        // knows nothing of the stream's protocol, hence the loop that sets it in each address.
        RNGetLocalAddresses(listLocal);
        for (CRNSocketAddress& local : listLocal)
            local.SetSocketKind(m_eProtocol);
    }
    // Counts passes, not repeats: with 5, five passes are made with four waits between them, and
    // the fifth failure raises. A count of 1 or less allows a single pass.
    RN_LONG nCountdown = m_nError65RetryCount;
    try
    {
        for (;;)
        {
            // Set as soon as there are sockets, even if the pass is to be repeated: Close does
            // nothing on a stream that is not open, and the next pass would add its sockets to the
            // old ones.
            const bool bRetry = openPass(listLocal);
            if (!m_listSockets.empty())
                m_bOpen = true;
            if (!bRetry)
                break;
            if (--nCountdown <= 0)
                throw new ERNOpenException(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__, "CRNSock", 65);
            retryWait();
            // Empties the socket list for the next pass. Close takes the instance lock once more
            // on this thread, so that lock has to be reentrant.
            Close();
        }
    }
    catch (...)
    {
        // A failed Open leaves nothing open behind it.
        discardSockets();
        throw;
    }
}

bool CRNSock::openPass(const RN_SOCKET_ADDRESS_LIST& listLocal)
{
    // One address that asks for a retry makes the whole pass count as failed, but the loop still
    // tries the rest. The caller then throws away all sockets of the pass, including the good
    // ones.
    bool bRetry = false;
    for (const CRNSocketAddress& local : listLocal)
    {
        CRNSocket* pSocket = new (std::nothrow) CRNSocket();
        if (pSocket == nullptr)
            throw new ERNMemoryAllocException(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__);
        try
        {
            // The list owns the socket from here on, before it is created, so each later failure
            // leaves it to discardSockets. Until the push has worked it is deleted by hand.
            m_listSockets.push_back(pSocket);
        }
        catch (...)
        {
            delete pSocket;
            throw;
        }
        bool bMade = false;
        try
        {
            pSocket->Create(m_eProtocol, m_eProtocol == RNMDSOCK_PROTOCOL_UDP ? kUdpRecvBuffer : 0, 0);
            pSocket->Bind(&local);
            // Separates a failure to make or bind the socket from one in the steps after it. On a
            // single-socket stream only the first kind ends the Open when no retry is wanted; with
            // several sockets a failure does not stop the others.
            bMade = true;
            if (m_eCastType == RNMDSOCK_CAST_TYPE_BROADCAST)
                pSocket->SetBroadcast(m_nTTL, true);
            else if (m_eCastType == RNMDSOCK_CAST_TYPE_MULTICAST)
                pSocket->SetMulticast(m_nTTL, nullptr);
            if (m_eProtocol == RNMDSOCK_PROTOCOL_TCP)
                pSocket->Connect(m_toAddress);
        }
        catch (ERNCommunicationException* pException)
        {
            if (askRetry("IsRetryForOpenError", pException->GetErrorCode()))
            {
                bRetry = true;
            }
            else if (m_eSocketMode == RNMDSOCK_SOCKET_MODE_SINGLE && !bMade)
            {
                // The one socket cannot be made: an open stream would send nothing.
                throw;
            }
            pException->Destroy();
        }
    }
    return bRetry;
}

bool CRNSock::askRetry(const char* szScript, RN_LONG nErrorCode)
{
    // The decision belongs to a script of the define data, which gets the error code as its one
    // argument. Without a controller the answer is no, so the failure is final.
    if (m_pController == nullptr)
        return false;
    CRNScriptParams arguments;
    arguments.AddNew()->SetLong(nErrorCode);
    return m_pController->ExecScript(szScript, m_pInstance, m_pParams, &arguments);
}

void CRNSock::retryWait()
{
    for (RN_LONG i = 0; i < kRetryWaitSteps; ++i)
    {
        // Sliced so that a stop is noticed after one interval: with 200 that is a fifth of the
        // whole wait. The callers hold the instance lock here, which the stopping thread needs for
        // its Close.
        RNSleep(m_nError65RetryInterval > 0 ? m_nError65RetryInterval : 0);
        if (m_bStopped)
            throw new ERNStopFunctionException(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__);
    }
}

// Sending

void CRNSock::Write(const RN_BYTE* pBuffer, RN_SIZE_T nBufferSize)
{
    RNLogFunctionIn(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__, kSigWrite);
    try
    {
        // An early look that spares the work below; the one under the lock decides, since the
        // stream may close in between.
        if (!m_bOpen)
            raiseClosed(__LINE__);
        if (nBufferSize < 0 || (pBuffer == nullptr && nBufferSize > 0))
            throw new ERNInvalidParamException(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__);
        // Before the instance lock, as in openSockets, because it takes the target's lock.
        applyCallParams(m_pParams);
        CRNThreadLock lock(&m_syncObject);
        lock.Lock();
        if (!m_bOpen)
            raiseClosed(__LINE__);
        bool bSent = false;
        // With several sockets the same bytes go out on each. An exception from one ends the loop,
        // and the sockets after it do not send; an invalid one is merely passed over.
        for (CRNSocket* pSocket : m_listSockets)
        {
            if (writeSocket(pSocket, pBuffer, nBufferSize))
                bSent = true;
        }
        // Reached when no socket in the list was valid.
        if (!bSent)
            throw new ERNCommunicationException(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__, RN_WSAENOTSOCK,
                                                m_toAddress.GetHost().GetBuffer(), true);
        // A new request: the datagrams read before it were taken for what they were.
        m_bSenderUnconfirmed = false;
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDSOCK)
    RNLogFunctionOut(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__, kSigWrite);
}

bool CRNSock::writeSocket(CRNSocket* pSocket, const RN_BYTE* pBuffer, RN_SIZE_T nBufferSize)
{
    if (!pSocket->IsValid())
        return false;
    const char* pBytes = reinterpret_cast<const char*>(pBuffer);
    const bool bTcp = m_eProtocol == RNMDSOCK_PROTOCOL_TCP;
    // Each socket has its own count. As in openSockets it counts attempts: 5 allows five sends
    // with four waits between them.
    RN_LONG nCountdown = m_nError65RetryCount;
    // A TCP send may take several calls; a retry goes on with the bytes not yet sent.
    RN_SIZE_T nDone = 0;
    for (;;)
    {
        try
        {
            if (bTcp)
            {
                // Of 1000 bytes, a first call may take 600 and the next fail; nDone is then 600
                // and the retry sends only the last 400. An empty TCP write makes no call at all
                // and still counts as sent, whereas UDP sends an empty datagram.
                while (nDone < nBufferSize)
                {
                    const int nSent = pSocket->Send(pBytes + nDone, nBufferSize - nDone);
                    // Thrown inside the try block, so a send that takes nothing goes through the
                    // same retry decision as an error of the socket. It also keeps the loop from
                    // turning forever.
                    if (nSent <= 0)
                        throw new ERNCommunicationException(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__,
                                                            RN_WSAECONNABORTED,
                                                            m_toAddress.GetHost().GetBuffer(), false);
                    nDone += nSent;
                }
            }
            else
            {
                pSocket->SendTo(pBytes, nBufferSize, m_toAddress);
            }
            RNLogMessage(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__, 1,
                         bTcp ? "Send:IP address=%s Port=%ld" : "SendTo:IP address=%s Port=%ld",
                         m_toAddress.GetHost().GetBuffer(), static_cast<long>(m_toAddress.GetPort()));
            // Payloads may carry passwords: the trace gets their length only.
            RNLogMessage(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__, 1, "Sent length=%ld",
                         static_cast<long>(nBufferSize));
            return true;
        }
        catch (ERNCommunicationException* pException)
        {
            // A stop comes before the retry question: the caller learns that it was stopped, and
            // the script is not asked.
            if (m_bStopped)
            {
                pException->Destroy();
                throw new ERNStopFunctionException(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__);
            }
            // The script is asked first, also on the last attempt, and a no ends the sending at
            // once whatever the count says.
            if (!askRetry("IsRetryForWriteError", pException->GetErrorCode()) || --nCountdown <= 0)
            {
                RNLogException(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__, pException);
                throw;
            }
            pException->Destroy();
            // nDone stays as it is across the wait, while the instance lock remains with Write.
            retryWait();
        }
    }
}

// Closing

void CRNSock::Close()
{
    RNLogFunctionIn(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__, kSigClose);
    try
    {
        // Taken and cleared under the lock, so of two threads that close at once only one does the
        // work below; for the other, and for a stream that was never open, Close is a no-op. The
        // false flag is also what waiting reads and startRecvThreads look for.
        bool bWasOpen = false;
        {
            CRNThreadLock lock(&m_syncObject);
            lock.Lock();
            bWasOpen = m_bOpen;
            m_pLastPacketSocket = nullptr;
            m_bOpen = false;
        }
        if (bWasOpen)
        {
            // Ends the wait of a multi-path Read; a single-path Read sees the closed stream
            // within one receive interval.
            m_semPacket.Release();
            // The instance lock is not held by this block: a multi-path Read needs it to note its
            // socket before it can clear the flag. After the limit Close goes on even if the flag
            // is still set.
            CRNStopWatch watch(kReadingWaitLimit);
            watch.Start();
            while (m_bReading && !watch.IsTimeout())
            {
                RNSleep(kReadingPoll);
                watch.Lap();
            }
            // Threads end before their sockets are closed and deleted, and before the queue is
            // emptied, so none of them adds a packet afterwards.
            stopRecvThreads();
            CRNThreadLock lock(&m_syncObject);
            lock.Lock();
            discardSockets();
        }
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDSOCK)
    RNLogFunctionOut(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__, kSigClose);
}

void CRNSock::discardSockets()
{
    // The order matters: queued packets point to the sockets, so the queue is emptied before the
    // objects are deleted. The callers hold the instance lock, and no receive thread may be
    // running.
    for (CRNSocket* pSocket : m_listSockets)
        pSocket->Close();
    // Datagrams of a closed stream answer no request of a later one.
    discardPackets();
    for (CRNSocket* pSocket : m_listSockets)
        delete pSocket;
    m_listSockets.clear();
    m_bOpen = false;
    m_bRecvThreadsStarted = false;
    m_pLastPacketSocket = nullptr;
}

void CRNSock::startRecvThreads(RN_SIZE_T nBufferSize, RNMDSOCK_SOCKET_LIST& listSockets)
{
    try
    {
        CRNThreadLock lock(&m_syncRecvThreads);
        lock.Lock();
        // A Close that has begun ends the threads it finds; none may start after it.
        if (!m_bOpen)
            return;
        // An interval of 0 or less from the configuration would leave no pause between looks, so
        // the default stands in.
        const RN_LONG nRecvInterval = m_nRecvInterval > 0 ? m_nRecvInterval : kDefaultRecvInterval;
        // A short time-out shortens the threads' interval: 50 against 100 gives 50, while a
        // time-out of 0 or -1 keeps 100.
        const RN_LONG nInterval = m_nTimeout > 0 && m_nTimeout < nRecvInterval ? m_nTimeout : nRecvInterval;
        for (CRNSocket* pSocket : listSockets)
        {
            // Buffer size and destination are those of the Read that starts the threads; later
            // reads do not pass new ones on.
            CRNSockRecvThread* pThread =
                new (std::nothrow) CRNSockRecvThread(this, pSocket, nInterval, nBufferSize, m_toAddress);
            if (pThread == nullptr)
                throw new ERNMemoryAllocException(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__);
            try
            {
                // Listed before it is started, so a running thread can always be found and ended
                // by endRecvThreads.
                m_listRecvThreads.push_back(pThread);
            }
            catch (...)
            {
                delete pThread;
                throw;
            }
            pThread->StartDefault(nullptr);
        }
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDSOCK)
}

void CRNSock::stopRecvThreads()
{
    try
    {
        endRecvThreads(nullptr);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDSOCK)
}

void CRNSock::endRecvThreads(const RNMDSOCK_SOCKET_LIST* pListSockets)
{
    CRNThreadLock lock(&m_syncRecvThreads);
    lock.Lock();
    auto selected = [&](CRNSockRecvThread* pThread)
    {
        // A null list selects each thread; otherwise only those whose socket is in the list. The
        // sockets are compared as pointers.
        return pListSockets == nullptr || std::find(pListSockets->begin(), pListSockets->end(),
                                                    pThread->GetSocket()) != pListSockets->end();
    };
    // Every end request first, so that the threads wind down together.
    for (CRNSockRecvThread* pThread : m_listRecvThreads)
    {
        if (selected(pThread))
            pThread->SetRequestEnd(true);
    }
    for (CRNSockRecvThread* pThread : m_listRecvThreads)
    {
        // A thread ended for a narrowed stream stays listed, so End reaches it a second time when
        // the stream closes.
        if (selected(pThread))
            pThread->End();
    }
    // Ended threads of a narrowed stream stay listed, so that its reads keep to the multi path.
    if (pListSockets == nullptr)
    {
        for (CRNSockRecvThread* pThread : m_listRecvThreads)
            delete pThread;
        m_listRecvThreads.clear();
    }
}

// The packet queue

void CRNSock::discardPackets()
{
    CRNThreadLock queue(&m_syncPackets);
    queue.Lock();
    // Packets, byte sum, foreign count and semaphore are reset under one hold of the queue's lock,
    // because pushPacket and popPacket rely on their agreeing. A leftover count would wake the
    // first read of the next Open for nothing.
    m_listPackets.clear();
    m_nQueuedBytes = 0;
    m_nQueuedForeign = 0;
    // No reader waits: every count left, Close's own included, goes with the queue.
    while (m_semPacket.Wait(0) == 0)
    {
    }
}

int RNMDSockRecvDatagram(const std::function<int()>& receive, CRNSocketAddress& sender,
                         ERNCommunicationException** ppFailure)
{
    try
    {
        // Gives the length of a datagram, 0 for an empty one, or one of the two codes for none.
        // readSingle tells them apart by the sign, so both codes have to stay negative.
        const int nReceived = receive();
        RNLogMessage(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__, 1, "RecvFrom:IP address=%s Port=%ld",
                     sender.GetHost().GetBuffer(), static_cast<long>(sender.GetPort()));
        return nReceived;
    }
    catch (ERNOpenException* pException)
    {
        // An empty datagram: the socket layer names its sender too.
        pException->Destroy();
        RNLogMessage(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__, 1, "RecvFrom:IP address=%s Port=%ld (empty)",
                     sender.GetHost().GetBuffer(), static_cast<long>(sender.GetPort()));
        return 0;
    }
    catch (ERNCommunicationException* pException)
    {
        const RN_LONG nCode = pException->GetErrorCode();
        // Any other error means that the socket itself no longer works, and it goes on to the
        // caller as it came.
        if (!isPassingRecvError(nCode))
            throw;
        RNLogException(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__, pException);
        if (nCode == RN_WSAEMSGSIZE)
        {
            // The datagram was longer than the buffer and its rest is lost. The socket delivered
            // something, so this does not add to a row of failures.
            pException->Destroy();
            return RNMDSOCK_RECV_DROPPED;
        }
        // The exception becomes the caller's, who has to destroy or throw it. With a null
        // ppFailure only the code tells of the failure.
        if (ppFailure != nullptr)
            *ppFailure = pException;
        else
            pException->Destroy();
        return RNMDSOCK_RECV_FAILED;
    }
}

void CRNSock::pushPacket(const RNMDSOCK_RECV_PACKET& packet)
{
    // The copy holds the datagram's bytes, not the whole receive buffer.
    RNMDSOCK_RECV_PACKET queued;
    // Filled before the queue is locked, so the copying of the bytes holds up neither a reader nor
    // another receive thread.
    queued.m_fromAddress = packet.m_fromAddress;
    queued.m_pSocket = packet.m_pSocket;
    const RN_SIZE_T nLength = packet.m_data.GetLength();
    if (nLength > 0)
    {
        queued.m_data.Alloc(nLength);
        queued.m_data.Append(packet.m_data.GetData(), nLength);
    }
    CRNThreadLock queue(&m_syncPackets);
    queue.Lock();
    // Marked by the destination valid at this moment. The mark only decides what a full queue
    // drops; whether a read takes the datagram is asked again with isExpectedSender.
    queued.m_bForeign = m_bQueueFiltered && !m_queueSender.IsEqual(packet.m_fromAddress);
    // A full queue makes room, another sender's datagrams first, then the oldest; their
    // semaphore counts stay for the new one, and a count left over ends a wait that then
    // finds the queue empty and waits on.
    bool bReplaced = false;
    while (!m_listPackets.empty() &&
           (m_listPackets.size() >= kQueueLimit || m_nQueuedBytes + nLength > kQueueByteLimit))
    {
        // An empty queue ends the loop, so a datagram bigger than the byte limit still gets in
        // alone. The search for a foreign one has no end check: it relies on m_nQueuedForeign
        // being the number of marked packets in the list.
        auto it = m_listPackets.begin();
        if (m_nQueuedForeign > 0)
        {
            while (!it->m_bForeign)
                ++it;
            --m_nQueuedForeign;
        }
        // Subtracted while the entry still exists, since erase destroys it along with its length.
        m_nQueuedBytes -= it->m_data.GetLength();
        m_listPackets.erase(it);
        bReplaced = true;
    }
    m_listPackets.push_back(queued);
    m_nQueuedBytes += nLength;
    if (queued.m_bForeign)
        ++m_nQueuedForeign;
    // The new datagram uses the count of the one it replaced. If two small ones made room for a
    // large one, the semaphore is one ahead of the list; readMulti copes with the empty pop that
    // follows.
    if (!bReplaced)
        m_semPacket.Release();
}

bool CRNSock::popPacket(RNMDSOCK_RECV_PACKET& packet)
{
    CRNThreadLock queue(&m_syncPackets);
    queue.Lock();
    // Possible after a wait that succeeded, so callers must not read the packet without looking at
    // the result.
    if (m_listPackets.empty())
        return false;
    RNMDSOCK_RECV_PACKET& oldest = m_listPackets.front();
    packet.m_fromAddress = oldest.m_fromAddress;
    packet.m_pSocket = oldest.m_pSocket;
    packet.m_data = oldest.m_data;
    // The totals shrink by what is taken, read from the entry before pop_front destroys it.
    m_nQueuedBytes -= oldest.m_data.GetLength();
    if (oldest.m_bForeign)
        --m_nQueuedForeign;
    m_listPackets.pop_front();
    return true;
}

// Receiving

RN_SIZE_T CRNSock::Read(RN_BYTE* pBuffer, RN_SIZE_T nBufferSize)
{
    RNLogFunctionIn(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__, kSigRead);
    RN_SIZE_T nResult = 0;
    try
    {
        if (!m_bOpen)
            raiseClosed(__LINE__);
        if (nBufferSize < 0 || (pBuffer == nullptr && nBufferSize > 0))
            throw new ERNInvalidParamException(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__);
        // Taken before the reading flag is set, so a Close does not wait for a Read that itself
        // waits for the target's lock.
        applyCallParams(m_pParams);
        // Declared before the flag is set, so that it is cleared on each way out of this block.
        CReadingGuard reading(m_bReading);
        RNMDSOCK_SOCKET_LIST listValid;
        CRNSocket first;
        {
            // The reading flag is set together with the look at the sockets: a Close that
            // comes after sees it and waits for this Read.
            CRNThreadLock lock(&m_syncObject);
            lock.Lock();
            if (m_bOpen)
            {
                for (CRNSocket* pSocket : m_listSockets)
                {
                    if (pSocket->IsValid())
                        listValid.push_back(pSocket);
                }
            }
            if (!listValid.empty())
            {
                // readSingle works with this copy, taken while the lock keeps the list and its
                // sockets in place. Without a valid socket the flag stays clear and the call ends
                // below.
                first = *listValid.front();
                m_bReading = true;
            }
        }
        size_t nThreads = 0;
        {
            CRNThreadLock lock(&m_syncRecvThreads);
            lock.Lock();
            // Taken under the threads' own lock, which is not nested in the instance lock here.
            nThreads = m_listRecvThreads.size();
        }
        if (listValid.empty())
            raiseClosed(__LINE__);
        m_bDelivered = false;
        try
        {
            // Listed threads force the multi path even when one socket is left: the kept socket's
            // thread goes on receiving, and replies already queued would be missed by a direct
            // receive. A multi stream on a host with one address has no threads and reads
            // directly.
            if (listValid.size() == 1 && nThreads == 0)
                nResult = readSingle(pBuffer, nBufferSize, &first);
            else
                nResult = readMulti(pBuffer, nBufferSize, listValid);
        }
        catch (...)
        {
            // Outside every lock of ours and with the reading flag clear, as for storing.
            m_bReading = false;
            putBackSenders();
            throw;
        }
        // The multi path reports a time-out by returning 0 without an exception. A sender that an
        // earlier read left unconfirmed is then put back, as after a failed read.
        if (!m_bDelivered)
        {
            m_bReading = false;
            putBackSenders();
        }
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDSOCK)
    RNLogFunctionOut(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__, kSigRead);
    return nResult;
}

RN_SIZE_T CRNSock::readSingle(RN_BYTE* pBuffer, RN_SIZE_T nBufferSize, CRNSocket* pSocket)
{
    RNLogFunctionIn(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__, kSigReadSingle);
    CRNSocket socket(*pSocket);
    char* pBytes = reinterpret_cast<char*>(pBuffer);
    const int nSize = static_cast<int>(nBufferSize);
    const bool bTcp = m_eProtocol == RNMDSOCK_PROTOCOL_TCP;
    // State carried from wait to wait: the whole waits left, the time left in the present one, and
    // whether a slice passed without data. A retry of 0 means waits without end; 3 with a time-out
    // of 1000 gives up after 3000 of silence.
    RNMDSOCK_WAIT wait = {m_nRetry, m_nTimeout, false};
    CFailedReceives failures(m_nTimeout);
    // The time since the last wait ended, which the receives and the dropping take.
    CRNStopWatch sinceWait(0);
    CRNSocketAddress sender(m_eProtocol, nullptr, 0);
    int nReceived = 0;
    for (;;)
    {
        try
        {
            waitRecv(&socket, wait);
            sinceWait.Start();
            // A quiet wait shows the socket working: the failures before it were passing ones.
            if (wait.bQuiet)
                failures.Clear();
            if (bTcp)
            {
                // No sender is asked for: the peer is the connected destination, and the data is
                // accepted below without comparison.
                nReceived = socket.Recv(pBytes, nSize);
                RNLogMessage(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__, 1, "Recv:IP address=%s Port=%ld",
                             m_toAddress.GetHost().GetBuffer(), static_cast<long>(m_toAddress.GetPort()));
            }
            else
            {
                ERNCommunicationException* pFailure = nullptr;
                // The receive is passed in as a function, so that its exceptions are sorted in one
                // place into datagram, drop and failure.
                nReceived = RNMDSockRecvDatagram([&] { return recvFrom(socket, pBytes, nSize, &sender); }, sender,
                                                 &pFailure);
                if (nReceived == RNMDSOCK_RECV_FAILED)
                {
                    // A socket whose every receive fails ends the read with its error once the
                    // failures have lasted a time-out, or the read's waits are used up.
                    if (failures.Add(pFailure) || waitUsedUp(wait, sinceWait))
                        throw failures.Take();
                    continue;
                }
                failures.Clear();
            }
        }
        catch (ERNCommunicationException* pException)
        {
            // Cleared before the exception leaves, because Read puts the senders back next and
            // needs the target's lock for it.
            m_bReading = false;
            if (m_bStopped)
            {
                pException->Destroy();
                throw new ERNStopFunctionException(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__);
            }
            RNLogException(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__, pException);
            throw;
        }
        catch (...)
        {
            m_bReading = false;
            throw;
        }
        // An empty datagram from the expected sender is a valid result of 0 bytes. Negative codes
        // and strangers' datagrams fall through to the time check.
        if (nReceived >= 0 && (bTcp || isExpectedSender(sender)))
            break;
        if (nReceived >= 0)
            RNLogMessage(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__, 1,
                         "Dropped foreign datagram:IP address=%s Port=%ld", sender.GetHost().GetBuffer(),
                         static_cast<long>(sender.GetPort()));
        // Datagrams that keep coming and are dropped do not stretch the read beyond its waits.
        if (waitUsedUp(wait, sinceWait))
        {
            m_bReading = false;
            throw new ERNTimeoutException(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__, false);
        }
    }
    // Before the target's lock: a stop through the target holds it while Close waits for this flag.
    m_bReading = false;
    storeSender(sender);
    RNLogMessage(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__, 1, "Received length=%ld",
                 static_cast<long>(nReceived));
    RNLogFunctionOut(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__, kSigReadSingle);
    return nReceived;
}

int CRNSock::recvFrom(CRNSocket& socket, char* pBuffer, int nSize, CRNSocketAddress* pSender)
{
    return socket.RecvFrom(pBuffer, nSize, pSender);
}

bool CRNSock::waitUsedUp(RNMDSOCK_WAIT& wait, CRNStopWatch& sinceWait) const
{
    // waitRecv has already charged the waiting itself; this charges the time since. With 1000 per
    // wait, a datagram after 300 leaves 700, and 5 spent on dropping it leave 695 for the next
    // wait.
    sinceWait.Lap();
    wait.nRemaining = std::max<RN_LONG>(wait.nRemaining - sinceWait.GetElapsed(), 0);
    if (wait.nRemaining > 0)
        return false;
    // A wait whose time went on datagrams that were dropped has passed like a quiet one.
    if (m_nRetry != 0 && --wait.nWaitsLeft <= 0)
        return true;
    // A new whole wait begins with the full time. With a retry of 0 this goes on without limit.
    wait.nRemaining = m_nTimeout;
    return false;
}

RN_SIZE_T CRNSock::readMulti(RN_BYTE* pBuffer, RN_SIZE_T nBufferSize, RNMDSOCK_SOCKET_LIST& listSockets)
{
    RNLogFunctionIn(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__, kSigReadMulti);
    RN_SIZE_T nResult = 0;
    try
    {
        // Threads are started by the first read on this path, not by Open, because the buffer size
        // is known only here. They then run until the stream is closed or narrowed.
        if (!m_bRecvThreadsStarted)
        {
            m_bRecvThreadsStarted = true;
            startRecvThreads(nBufferSize, listSockets);
        }
        // Unlike the single path, one time-out limits the whole read whatever the retry count is:
        // with 1000 and a foreign datagram at 400, the next wait gets 600 and the read then
        // returns 0.
        RNMDSOCK_WAIT wait = {m_nRetry, m_nTimeout, false};
        CRNStopWatch watch(m_nTimeout);
        watch.Start();
        for (;;)
        {
            // Its return does not tell a datagram from a time-out; the pop after it does.
            waitRecv(nullptr, wait);
            RNMDSOCK_RECV_PACKET packet;
            const bool bPopped = popPacket(packet);
            if (bPopped && isExpectedSender(packet.m_fromAddress))
            {
                const RN_SIZE_T nLength = packet.m_data.GetLength();
                // A datagram longer than the buffer is cut, and the rest is lost with the packet.
                nResult = nLength < nBufferSize ? nLength : nBufferSize;
                if (nResult > 0)
                    packet.m_data.Read(0, pBuffer, nResult);
                if (nResult < nLength)
                    RNLogMessage(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__, 1,
                                 "Datagram of %ld bytes cut to the buffer of %ld bytes",
                                 static_cast<long>(nLength), static_cast<long>(nBufferSize));
                {
                    CRNThreadLock lock(&m_syncObject);
                    lock.Lock();
                    // The packet's pointer is only compared with the list, not followed, so that
                    // SetLastPacketStatus keeps none but a socket of this stream.
                    const bool bKnown = std::find(m_listSockets.begin(), m_listSockets.end(),
                                                  packet.m_pSocket) != m_listSockets.end();
                    m_pLastPacketSocket = bKnown ? packet.m_pSocket : nullptr;
                }
                // Outside every lock of ours, and with the reading flag clear: storing takes the target's
                // lock.
                m_bReading = false;
                storeSender(packet.m_fromAddress);
                RNLogMessage(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__, 1, "Received length=%ld",
                             static_cast<long>(nResult));
                break;
            }
            // When nothing was popped, a closed stream ends the read with 0 bytes, since Close
            // wakes the wait without adding a packet. A time-out below -1 ends it on the first
            // empty pop as well.
            if (bPopped)
                RNLogMessage(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__, 1,
                             "Dropped foreign datagram:IP address=%s Port=%ld",
                             packet.m_fromAddress.GetHost().GetBuffer(),
                             static_cast<long>(packet.m_fromAddress.GetPort()));
            else if (!m_bOpen || m_nTimeout < -1)
                break;
            // A count without a datagram (its datagram made room in the full queue) waits on.
            if (m_nTimeout >= 0)
            {
                watch.Lap();
                if (watch.IsTimeout())
                    break;
                // Only the rest of the time is waited for, so foreign datagrams and empty counts
                // do not prolong the read. With -1 this block is skipped, and the read lasts until
                // a datagram, a close or a stop.
                wait.nRemaining = watch.GetRemaining();
            }
        }
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDSOCK)
    RNLogFunctionOut(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__, kSigReadMulti);
    return nResult;
}

void CRNSock::waitRecv(CRNSocket* pSocket, RNMDSOCK_WAIT& wait)
{
    RNLogFunctionIn(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__, kSigWaitRecv);
    try
    {
        if (pSocket == nullptr)
        {
            // pushPacket and Close both release this semaphore. No slices are needed, as Close
            // ends the wait at once.
            m_semPacket.Wait(wait.nRemaining);
        }
        else
        {
            // The wait goes in slices of the receive interval, after each of which it looks
            // whether the stream was stopped or closed meanwhile.
            const RN_LONG nSlice = m_nRecvInterval > 0 ? m_nRecvInterval : kDefaultRecvInterval;
            CRNStopWatch watch(wait.nRemaining);
            watch.Start();
            wait.bQuiet = false;
            for (;;)
            {
                // With 250 left and slices of 100 the waits are 100, 100 and 50, so the last slice
                // does not overrun the time.
                RN_LONG nWait = std::min(watch.GetRemaining(), nSlice);
                try
                {
                    pSocket->WaitReadable(nWait > 0 ? nWait : 0, nullptr);
                    watch.Lap();
                    // Kept for the next call: if readSingle drops the datagram, it goes on with
                    // what is left of this wait and not with a full one.
                    wait.nRemaining = watch.GetRemaining();
                    break;
                }
                catch (ERNTimeoutException* pTimeout)
                {
                    // Noted for readSingle: had a receive error still been pending, the socket
                    // would have become readable and not stayed silent for a slice.
                    wait.bQuiet = true;
                    if (m_bStopped || !m_bOpen)
                    {
                        pTimeout->Destroy();
                        // Leaves the loop so that the checks below raise the closed or stopped
                        // exception in place of the time-out.
                        break;
                    }
                    watch.Lap();
                    if (!watch.IsTimeout())
                    {
                        pTimeout->Destroy();
                        continue;
                    }
                    // One whole wait has passed.
                    if (m_nRetry != 0 && --wait.nWaitsLeft <= 0)
                    {
                        wait.nRemaining = 0;
                        // The last whole wait is over, so the time-out exception itself goes on to
                        // the reader. It is not destroyed here because it is still in use.
                        throw;
                    }
                    pTimeout->Destroy();
                    // The next whole wait starts with the full time-out, whatever rest the first
                    // one began with.
                    watch.SetTime(m_nTimeout);
                }
            }
            // Checked even when data arrived, so that a stream closed meanwhile is not received
            // from.
            if (!m_bOpen)
                raiseClosed(__LINE__);
        }
        // Serves both branches: a multi-path read woken by a stop ends with this exception and not
        // with 0 bytes.
        if (m_bStopped)
            throw new ERNStopFunctionException(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDSOCK)
    RNLogFunctionOut(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__, kSigWaitRecv);
}

// Trace-only stream operations

CRNString CRNSock::GetClassName() const
{
    return CRNString("CRNSock", RN_ENCODING_UTF8);
}

bool CRNSock::IsOpen() const
{
    return m_bOpen;
}

RN_SIZE_T CRNSock::GetSize()
{
    // How much a socket will still deliver is not known, so the size is 0 whatever may be queued.
    return 0;
}

const char* CRNSock::GetTypeName() const
{
    return "Socket";
}

void CRNSock::Flush()
{
    // Write hands its bytes to the sockets before it returns, so nothing is held back here that a
    // flush could send.
    RNLogFunctionIn(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__, kSigFlush);
    RNLogFunctionOut(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__, kSigFlush);
}

void CRNSock::Seek(RN_SIZE_T nPosition)
{
    RNLogFunctionIn(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__, kSigSeek);
    RNLogFunctionOut(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__, kSigSeek);
}

void CRNSock::Clear()
{
    // Queued datagrams stay: only discardPackets empties the queue, when the sockets are
    // discarded.
    RNLogFunctionIn(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__, kSigClear);
    RNLogFunctionOut(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__, kSigClear);
}

void CRNSock::Destroy()
{
    // Neither closes the stream nor frees the object; DestroyInstance does the first and
    // CRNMDSock::onDelete the second.
    RNLogFunctionIn(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__, kSigDestroy);
    RNLogFunctionOut(RN_MODULE_MDSOCK, RN_THIS_FILE, __LINE__, kSigDestroy);
}
