// CRNSNMP: life cycle, settings, the session record and the engine's host callbacks.
#include "RNSNMP.h"

#include "RNCatch.h"
#include "RNLog.h"
#include "RNModInstanceInfo.h"
#include "RNModuleController.h"
#include "RNModuleInstance.h"
#include "RNModuleParamCollection.h"
#include "RNProperty.h"
#include "RNSNMPPDU.h"
#include "RNTarget.h"
#include "RNTargetLock.h"

#include <cstdint>
#include <new>

// Runs one SNMP module instance on top of the engine in m_manager. Settings come in layers:
// constructor defaults, then define constants from readDefineParams, then call parameters and
// target properties from readCallParams, so these must run in that order. createSnmpOperation and
// setupSnmpOperation build the session record from the result, and sendRequest uses it to run one
// exchange. During the exchange the engine calls back into the static functions here, which
// recover the instance from the context pointer, forward to its members and, for sending and
// receiving, turn certain exceptions into result codes. Stop ends the work by flag, semaphore and
// engine abort.
#define RN_THIS_FILE "RNSNMP"

namespace
{
const char* const kSigCreateInstance =
    "void CRNSNMP::CreateInstance( CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)";
const char* const kSigDestroyInstance =
    "void CRNSNMP::DestroyInstance( CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)";
const char* const kSigStop = "void CRNSNMP::Stop( CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)";

// The text settings: each value's own name, then the name of its property path.
const char* const kTextNames[] = {"user",         "userPath",         "auth",        "authPath",
                                  "authPassword", "authPasswordPath", "priv",        "privPath",
                                  "privPassword", "privPasswordPath", "contextName", "contextNamePath",
                                  "community",    "communityPath"};
// Places in both kTextNames and m_astrText. The values sit at even places with their path right
// after: kAuth is 2 for "auth", and 3 holds "authPath". A new setting needs its pair of names
// added together and kTextCount raised by 2, as the loops run up to that count.
enum
{
    kUser = 0,
    kAuth = 2,
    kAuthPassword = 4,
    kPriv = 6,
    kContextName = 10,
    kCommunity = 12,
    kTextCount = 14
};

// Takes GetLength() units from the buffer as bytes, with no terminator added. The text settings
// passed in have already gone through utf8().
VorlBytes bytesOf(const CRNString& strText)
{
    VorlBytes bytes;
    bytes.SetBytes(reinterpret_cast<const unsigned char*>(strText.GetBuffer()), strText.GetLength());
    return bytes;
}

// Sets the encoding on a copy, so the caller's string object is left as it was.
CRNString utf8(const CRNString& strText)
{
    CRNString strCopy(strText);
    strCopy.SetEncoding(RN_ENCODING_UTF8);
    return strCopy;
}
} // namespace

CRNSNMP::CRNSNMP(CRNMDSNMP* pModule)
    : m_nTimeout(10000), m_nRetry(1), m_nOperationInterval(1000), m_pModule(pModule), m_pSession(nullptr),
      m_pRetry(new VorlRetryParam(10000, 1)), m_bReport(false), m_nSnmpVersion(0),
      m_strDestinationHost(RN_ENCODING_UTF8), m_nDestinationPort(0), m_strFromAddressPath(RN_ENCODING_UTF8),
      m_strFromPortPath(RN_ENCODING_UTF8), m_bStopped(false)
{
    for (CRNString& strText : m_astrText)
        strText.SetEncoding(RN_ENCODING_UTF8);
    // Starts at 0, so a wait blocks until Stop releases it. The maximum is the largest 32-bit
    // signed value, which leaves room for repeated Stop calls.
    m_semStop.Create(2147483647, 0);
}

CRNSNMP::~CRNSNMP()
{
    delete m_pRetry;
    // The session may still be null here; deleteSnmpOperation accepts that.
    deleteSnmpOperation(m_pSession);
}

void CRNSNMP::CreateInstance(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)
{
    RNLogFunctionIn(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, kSigCreateInstance);
    try
    {
        IRNModInstanceIF::CreateInstance(pInstance, pParams);
        // Pairs each engine slot with its handler. All are registered with this as context, and
        // the handlers cast that pointer straight back to CRNSNMP, so nothing else may be
        // registered with them.
        const struct
        {
            int32_t nSlot;
            VorlCallbackFunc pFunction;
        } callbacks[] = {{VORL_CB_SEND, onSendCallback},
                         {VORL_CB_RECV, onRecvCallback},
                         {VORL_CB_HMAC, onHmacCallback},
                         {VORL_CB_ENCRYPT, unsupportedCallback},
                         {VORL_CB_DECRYPT, unsupportedCallback},
                         {VORL_CB_DIGEST_INIT, unsupportedCallback},
                         {VORL_CB_DIGEST_UPDATE, unsupportedCallback},
                         {VORL_CB_DIGEST_FINAL, unsupportedCallback},
                         {VORL_CB_LOG, onLogCallback},
                         {VORL_CB_TRACE_ENTER, onTraceEnterCallback},
                         {VORL_CB_TRACE_LEAVE, onTraceLeaveCallback}};
        for (const auto& entry : callbacks)
            m_manager.RegistCallbackFunc(entry.nSlot, entry.pFunction, this);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDSNMP)
    RNLogFunctionOut(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, kSigCreateInstance);
}

void CRNSNMP::DestroyInstance(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)
{
    RNLogFunctionIn(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, kSigDestroyInstance);
    RNLogFunctionOut(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, kSigDestroyInstance);
}

void CRNSNMP::Stop(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)
{
    RNLogFunctionIn(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, kSigStop);
    try
    {
        RNLogParam(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, kSigStop, "Instance=%08x, MethodName=%s",
                   static_cast<unsigned>(reinterpret_cast<uintptr_t>(pInstance)), RNTraceMethodName(pParams));
        // The flag is set before the semaphore is released, so a thread woken by the release
        // already finds the instance marked as stopped. The abort then reaches an exchange that is
        // running inside the engine.
        m_bStopped = true;
        m_semStop.Release();
        m_manager.Abort();
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDSNMP)
    RNLogFunctionOut(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, kSigStop);
}

RN_LONG CRNSNMP::GetRetry()
{
    return m_nRetry;
}

RN_LONG CRNSNMP::GetTimeout()
{
    return m_nTimeout;
}

// Keeps two copies in step: the member that GetTimeout reports and the retry record that
// sendRequest copies for each exchange. Writing m_nTimeout alone would change the reported value
// but not the behaviour; setRetry follows the same rule.
void CRNSNMP::setTimeout(RN_LONG nTimeout)
{
    m_nTimeout = nTimeout;
    m_pRetry->SetTimeout(nTimeout);
}

void CRNSNMP::setRetry(RN_LONG nRetry)
{
    m_nRetry = nRetry;
    m_pRetry->SetRetries(nRetry);
}

void CRNSNMP::readDefineParams(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams)
{
    try
    {
        CRNModuleController* pController = pParams != nullptr ? pParams->GetController() : nullptr;
        CRNModInstanceInfo* pInfo = pInstance != nullptr ? pInstance->GetInfo() : nullptr;
        // Without a controller or instance info there is nothing to look up, and all settings keep
        // their present values.
        if (pController == nullptr || pInfo == nullptr)
            return;
        const CRNString strModule(*pInfo->GetModuleName());
        const CRNString strInstance(*pInfo->GetName());
        CRNString strValue(RN_ENCODING_UTF8);
        // Every look-up writes into the same strValue, so a result has to be used before the next
        // call. The conditional expressions below do so: the look-up finishes before ToInt reads
        // the text.
        auto constant = [&](const char* szName) {
            return pController->GetConst(szName, &strValue, strModule.GetBuffer(), strInstance.GetBuffer());
        };
        // An absent constant resets the number to its default instead of keeping an earlier value.
        // The texts and the report flag differ: they change only when their constant exists.
        setRetry(constant("retry") ? strValue.ToInt(1) : 1);
        setTimeout(constant("timeout") ? strValue.ToInt(10000) : 10000);
        m_nOperationInterval = constant("operationInterval") ? strValue.ToInt(1000) : 1000;
        for (int i = 0; i < kTextCount; ++i)
            if (constant(kTextNames[i]))
                m_astrText[i] = utf8(strValue);
        if (constant("report"))
            m_bReport = strValue.ToBool(false);
        m_nSnmpVersion = constant("snmpVersion") ? strValue.ToInt(0) : 0;
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDSNMP)
}

void CRNSNMP::readCallParams(CRNModuleParamCollection* pParams)
{
    try
    {
        if (pParams == nullptr)
            return;
        // A parameter that is present wins over the define constant, even when it converts to 0;
        // an absent one leaves the constant in force.
        if (CRNModuleParam* p = pParams->Find("timeout"))
            setTimeout(p->AsLong(0));
        if (CRNModuleParam* p = pParams->Find("retry"))
            setRetry(p->AsLong(0));
        CRNTarget* pTarget = pParams->GetTarget();
        // Each value text: the call's parameter, else the target's property at its path,
        // else the define constant read before.
        for (int i = 0; i < kTextCount; i += 2)
        {
            // A parameter that is present but empty still counts, and the property path is then
            // not consulted.
            if (CRNModuleParam* p = pParams->Find(kTextNames[i]))
            {
                m_astrText[i] = utf8(p->AsString());
                continue;
            }
            // The path comes from the define constants, as this loop steps by 2 and does not read
            // the path names from the call. With "userPath" set and no "user" parameter, i is 0
            // and the path is taken from place 1.
            const CRNString& strPath = m_astrText[i + 1];
            if (pTarget == nullptr || strPath.GetLength() == 0)
                continue;
            // Held to the end of this pass, so the property is found, read and copied under the
            // lock. It is taken anew for each setting, so two settings may reflect different
            // moments of the target.
            CRNTargetLock lock(pTarget);
            CRNProperty* pProperty = pTarget->GetProperties()->FindByPath(strPath.GetBuffer(), false);
            if (pProperty != nullptr)
                m_astrText[i] = utf8(pProperty->AsString());
        }
        if (CRNModuleParam* p = pParams->Find("report"))
            m_bReport = p->AsBool(false);
        if (CRNModuleParam* p = pParams->Find("snmpVersion"))
            m_nSnmpVersion = p->AsLong(0);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDSNMP)
}

// An unknown version gives null, which setupSnmpOperation answers with false; running out of
// memory throws instead. The caller owns the record and gives it back through deleteSnmpOperation.
CVorlSessionParam* CRNSNMP::createSnmpOperation(int32_t nSnmpVersion)
{
    if (nSnmpVersion != VORL_VERSION_1 && nSnmpVersion != VORL_VERSION_2C && nSnmpVersion != VORL_VERSION_3)
        return nullptr;
    CVorlSessionParam* pSession = new (std::nothrow) CVorlSessionParam(nSnmpVersion);
    if (pSession == nullptr)
        throw new ERNMemoryAllocException(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__);
    return pSession;
}

void CRNSNMP::deleteSnmpOperation(CVorlSessionParam* pSession)
{
    if (pSession == nullptr)
        return;
    const int32_t nVersion = pSession->GetVersion();
    if (nVersion == VORL_VERSION_1 || nVersion == VORL_VERSION_2C || nVersion == VORL_VERSION_3)
        delete pSession;
}

// Fills the record according to its version: a community for versions 1 and 2c, a USM user for
// version 3. False means there was no PDU or record, or the version is unknown.
bool CRNSNMP::setupSnmpOperation(CRNSNMPPDU* pPDU, CVorlSessionParam* pSession)
{
    if (pPDU == nullptr || pSession == nullptr)
        return false;
    const int32_t nVersion = pSession->GetVersion();
    if (nVersion == VORL_VERSION_1 || nVersion == VORL_VERSION_2C)
    {
        // The PDU's community is the define data's default; a setting replaces it.
        const CRNString& strCommunity =
            m_astrText[kCommunity].GetLength() > 0 ? m_astrText[kCommunity] : pPDU->GetCommunity();
        const VorlBytes community = bytesOf(strCommunity);
        pSession->SetCommunity(&community);
        return true;
    }
    if (nVersion != VORL_VERSION_3)
        return false;
    const bool bAuth = m_astrText[kAuth].GetLength() > 0;
    const bool bPriv = m_astrText[kPriv].GetLength() > 0;
    // SNMPv3 has no security level with privacy but without authentication, so that combination is
    // refused before a level is chosen.
    if (bPriv && !bAuth)
        throw new ERNInvalidParamException(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__);
    // The level follows from which names are set, not from the passwords: "auth" filled and "priv"
    // empty gives VORL_LEVEL_AUTH_NOPRIV, and both empty gives VORL_LEVEL_NOAUTH_NOPRIV.
    const int32_t nLevel = bPriv ? VORL_LEVEL_AUTH_PRIV : (bAuth ? VORL_LEVEL_AUTH_NOPRIV : VORL_LEVEL_NOAUTH_NOPRIV);
    const VorlBytes user = bytesOf(m_astrText[kUser]);
    const VorlBytes empty;
    const VorlBytes context = bytesOf(m_astrText[kContextName]);
    // A refused user name leaves the record's name empty; the exchange still runs.
    pSession->SetUsm(&user, -1, &empty, -1, &empty, 3, nLevel, m_bReport ? 1 : 0, &context);
    return true;
}

// Needs m_pSession to be set, as it is read without a null check. Engine failures come back as the
// result, while a PDU type other than the three below throws.
VorlResult CRNSNMP::sendRequest(CRNModuleInstance* pChild, CRNSNMPPDU* pPDU, int32_t nSession,
                                CMibObj_CollectionT* pCollection)
{
    VorlRetryParam retry;
    // Works on a copy, so the engine is not handed the instance's own retry record.
    retry.CopyFrom(m_pRetry);
    const std::string strDestination = m_strDestination;
    if (m_pSession->GetVersion() == VORL_VERSION_3)
    {
        // Version 3 messages carry the agent's engine id and clock, so both steps precede the
        // request. They share m_peer and m_pSession with it, and a failure in either ends the call
        // before the request is sent.
        VorlResult nResult = m_manager.EngineSearch(nSession, &strDestination, &m_peer, m_pSession, &retry);
        if (nResult != VORL_OK)
            return nResult;
        nResult = m_manager.TimeStampSyncronize(nSession, &strDestination, &m_peer, m_pSession, &retry);
        if (nResult != VORL_OK)
            return nResult;
        const VorlBytes password = bytesOf(m_astrText[kAuthPassword]);
        m_pSession->SetAuth(1, &password);
    }
    switch (pPDU->GetType())
    {
    case RNSNMP_GET_REQUEST:
        return m_manager.Get(nSession, &strDestination, &m_peer, m_pSession, pCollection, 0, -1, &retry);
    case RNSNMP_GETNEXT_REQUEST:
        return m_manager.GetNext(nSession, &strDestination, &m_peer, m_pSession, pCollection, 0, -1, &retry);
    case RNSNMP_SET_REQUEST:
        return m_manager.Set(nSession, &strDestination, &m_peer, m_pSession, pCollection, 0, -1, &retry);
    default:
        // For version 3 this point is reached after the engine search and time exchange have
        // already taken place.
        throw new ERNErrorResultException(RN_MODULE_MDSNMP, RN_THIS_FILE, __LINE__, RN_SNMP_PROTOCOL, 1001);
    }
}

// The engine expects a result code, so a communication failure is destroyed here and becomes -1.
// Exceptions of other types pass through to the engine's caller.
int32_t CRNSNMP::onSendCallback(void* pContext, void* pRecord)
{
    try
    {
        return static_cast<CRNSNMP*>(pContext)->sendToStream(static_cast<VorlSendPacket*>(pRecord));
    }
    catch (ERNCommunicationException* e)
    {
        e->Destroy();
        return -1;
    }
}

// Keeps two failures apart for the engine: a broken connection gives -1, while an expired wait
// gives VORL_RECV_TIMEOUT. The exceptions are caught by pointer and must be destroyed here, since
// nobody else sees them afterwards.
int32_t CRNSNMP::onRecvCallback(void* pContext, void* pRecord)
{
    try
    {
        return static_cast<CRNSNMP*>(pContext)->recvFromStream(static_cast<VorlRecvPacket*>(pRecord));
    }
    catch (ERNCommunicationException* e)
    {
        e->Destroy();
        return -1;
    }
    catch (ERNTimeoutException* e)
    {
        e->Destroy();
        return VORL_RECV_TIMEOUT;
    }
}

int32_t CRNSNMP::onHmacCallback(void* pContext, void* pRecord)
{
    try
    {
        return static_cast<CRNSNMP*>(pContext)->hmacHandler(static_cast<VorlHmacParam*>(pRecord));
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDSNMP)
}

int32_t CRNSNMP::unsupportedCallback(void* pContext, void* pRecord)
{
    return -1;
}

int32_t CRNSNMP::onTraceEnterCallback(void* pContext, void* pRecord)
{
    try
    {
        return static_cast<CRNSNMP*>(pContext)->traceEnter(static_cast<VorlLogRecord*>(pRecord));
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDSNMP)
}

int32_t CRNSNMP::onTraceLeaveCallback(void* pContext, void* pRecord)
{
    try
    {
        return static_cast<CRNSNMP*>(pContext)->traceLeave(static_cast<VorlLogRecord*>(pRecord));
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDSNMP)
}

int32_t CRNSNMP::onLogCallback(void* pContext, void* pRecord)
{
    try
    {
        return static_cast<CRNSNMP*>(pContext)->logSnmpApiInfo(static_cast<VorlLogRecord*>(pRecord));
    }
    RN_CATCH_TRANSLATE(RN_MODULE_MDSNMP)
}

int CRNSNMP::hmacHandler(VorlHmacParam* pRecord)
{
    return -1;
}

// Logs under the module, file, line and function named in the record, so the entry points to the
// place in the engine and not to this callback. The message is passed as an argument, so percent
// signs in it are not read as formats.
int CRNSNMP::logSnmpApiInfo(VorlLogRecord* pRecord)
{
    if (pRecord == nullptr)
        return -1;
    RNLogParam(pRecord->strModule.c_str(), pRecord->strFile.c_str(), pRecord->nLine, pRecord->strFunction.c_str(),
               "snmpapi info = %s", pRecord->strMessage.c_str());
    return 0;
}

// Together with traceLeave, puts the engine's function entries and exits into the same trace as
// the module's own. A null record gives -1 and logs nothing.
int CRNSNMP::traceEnter(VorlLogRecord* pRecord)
{
    if (pRecord == nullptr)
        return -1;
    RNLogFunctionIn(pRecord->strModule.c_str(), pRecord->strFile.c_str(), pRecord->nLine,
                    pRecord->strFunction.c_str());
    return 0;
}

int CRNSNMP::traceLeave(VorlLogRecord* pRecord)
{
    if (pRecord == nullptr)
        return -1;
    RNLogFunctionOut(pRecord->strModule.c_str(), pRecord->strFile.c_str(), pRecord->nLine,
                     pRecord->strFunction.c_str());
    return 0;
}
