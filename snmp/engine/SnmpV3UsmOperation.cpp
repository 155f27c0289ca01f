// CSnmpV3UsmOperation: SNMPv3 USM requests, and the checks of answers and reports.
#include "SnmpV3UsmOperation.h"

#include <cstring>

#include "VorlLib.h"
#include "VorlSnmpManager.h"
#include "VorlTraceScope.h"

namespace
{
// Builds SNMPv3 requests and checks the messages that come back. The request methods hand their
// PDU tag to request, and createPDU wraps the PDU, encrypts it if a privacy protocol is in force
// and computes the HMAC last. In the other direction vorlExpandV3Pdu checks message ID and level,
// then HMAC, time window and decryption, before it acts on the PDU. Both directions share the
// session's localized keys, made on demand by ensureKey, and the peer's engine ID, boots and time,
// which incoming messages can update for the next request.
const char* const kFile = "CSnmpV3UsmOperation";
// How far, in seconds, an answer's time may lie from the time expected of the agent.
const int64_t kTimeWindow = 150;
// The boots of an agent that must be given new keys before it is trusted again.
const int32_t kLatestBoots = 2147483647;

// Universal tag 4 is OCTET STRING, the type of engine IDs, names, flags and encrypted data in the
// message.
Asn1 octets(const VorlBytes& bytes)
{
    return Asn1(bytes.GetData(), bytes.GetLength(), 4, Asn1::kUniversal);
}

Asn1 octets(const unsigned char* pBytes, int32_t nCount)
{
    return Asn1(pBytes, nCount, 4, Asn1::kUniversal);
}

// Universal tag 16 is SEQUENCE. The order of the AddElement calls that follow is the order of the
// fields in the message, and the parser reads them back by index.
Asn1 sequence()
{
    return Asn1(16, Asn1::kUniversal, 1);
}

// The boots and time to send: what the peer had when learnt, advanced by the time since.
void estimatedTime(CVorlSnmpManager* pContext, const CSnmpAgentImp& peer, int32_t& nBoots, int32_t& nTime)
{
    // A zero time stamp means nothing has been learnt of the agent's clock, so the request goes
    // out with boots 0 and time 0. timely reads the same zero as leave to take the first authentic
    // values.
    nBoots = 0;
    nTime = 0;
    if (peer.GetTimeStamp() == 0)
        return;
    nBoots = peer.GetBoots();
    // Without a context there is no clock to ask, and the learnt time is sent unchanged.
    int64_t nElapsed = pContext != nullptr ? pContext->nowCalendar() - peer.GetTimeStamp() : 0;
    // Added as unsigned, where an overflow wraps instead of being undefined. For example, time
    // 1000 learnt at clock 5000 and sent at clock 5030 gives 1030.
    nTime = static_cast<int32_t>(static_cast<uint32_t>(peer.GetTime()) + static_cast<uint32_t>(nElapsed));
}

// The field order is fixed by USM: engine ID 0, boots 1, time 2, user 3, authentication parameters
// 4, privacy parameters 5. vorlExpandV3Pdu and vorlDecryptPdu read by these indexes, and authentic
// steps over four fields to reach the fifth.
Asn1 usmParameters(const VorlBytes& engineId, int32_t nBoots, int32_t nTime, const VorlBytes& user,
                   const Binary& authParams, const Binary& privParams)
{
    Asn1 usm = sequence();
    usm.AddElement(octets(engineId));
    usm.AddElement(Asn1(nBoots));
    usm.AddElement(Asn1(nTime));
    usm.AddElement(octets(user));
    usm.AddElement(Asn1(authParams, 4, Asn1::kUniversal, 0));
    usm.AddElement(Asn1(privParams, 4, Asn1::kUniversal, 0));
    return usm;
}

// Cuts the text at the first zero byte. If there is none, find returns npos and substr keeps
// everything.
std::string bytesText(const Binary& bytes)
{
    std::string text(reinterpret_cast<const char*>(bytes.GetData()), static_cast<size_t>(bytes.GetLength()));
    return text.substr(0, text.find('\0'));
}

std::string bytesText(const VorlBytes& bytes)
{
    std::string text;
    bytes.ToString(&text);
    return text;
}

// Ties the counter OID that a report carries to the result returned to the caller and the text to
// trace.
struct ReportRow
{
    const char* szOid;
    VorlResult nResult;
    // May be null, in which case vorlExpandV3Pdu returns the result without a trace line of its
    // own.
    const char* szText;
};

// The OIDs are full instances with the final .0, because findReport compares whole strings. Two
// results also change the peer in vorlExpandV3Pdu: VORL_NOT_IN_TIME_WINDOWS sets its clock and
// VORL_UNKNOWN_ENGINE_ID its engine ID.
const ReportRow kReports[] = {
    {"1.3.6.1.6.3.15.1.1.1.0", VORL_UNSUPPORTED_SEC_LEVEL, "UnsupportedSecLevls report."},
    {"1.3.6.1.6.3.15.1.1.2.0", VORL_NOT_IN_TIME_WINDOWS, "NotInImteWindows report."},
    {"1.3.6.1.6.3.15.1.1.3.0", VORL_UNKNOWN_USER_NAME, "UnknownUserName report."},
    {"1.3.6.1.6.3.15.1.1.4.0", VORL_UNKNOWN_ENGINE_ID, "UnknownEngineID report."},
    {"1.3.6.1.6.3.15.1.1.5.0", VORL_WRONG_DIGESTS, "WrongDigests report."},
    {"1.3.6.1.6.3.15.1.1.6.0", VORL_DECRYPTION_ERRORS, nullptr},
};

// Returns a pointer into the static table, so it stays valid and must not be freed; null means the
// OID is none of the six.
const ReportRow* findReport(const std::string& strOid)
{
    for (const ReportRow& row : kReports)
        if (strOid == row.szOid)
            return &row;
    return nullptr;
}

// The report a plain scoped PDU carries, if it is one.
const ReportRow* plainReport(const Asn1& scopedPdu)
{
    // In a scoped PDU the context engine ID and context name come first, so the PDU is element 2.
    Asn1 pdu = scopedPdu.GetElement(2);
    if (!CVorlLib::isPdu(pdu, 8))
        return nullptr;
    // Element 3 of the PDU is the variable-binding list; its first binding's first element is the
    // name, which identifies the report.
    return findReport(pdu.GetElement(3).GetElement(0).GetElement(0).OidToText());
}
}

// Assembles the message locally and adds it to pOut only when createPDU succeeds, so a failed key,
// encryption or HMAC leaves pOut as it was.
VorlResult CSnmpV3UsmOperation::request(int32_t nTagNumber, int32_t nRequestId, int32_t nMessageId, int32_t nFirst,
                                        int32_t nSecond, CSnmpAgentImp* pPeer, CVorlSessionParam* pSession,
                                        Asn1* pVarbinds, Asn1* pOut)
{
    if (pPeer == nullptr || pSession == nullptr || pVarbinds == nullptr || pOut == nullptr)
        return VORL_BAD_PARAMETER;
    Asn1 pdu = CVorlLib::buildPdu(nTagNumber, nRequestId, nFirst, nSecond, *pVarbinds);
    Asn1 message = sequence();
    // The version must be in place before createPDU runs: that method appends the other three
    // fields behind it and includes it in the HMAC.
    message.AddElement(Asn1(pSession->GetVersion()));
    VorlResult nResult = createPDU(&pdu, nMessageId, pPeer, pSession, &message);
    if (nResult == VORL_OK)
        pOut->AddElement(message);
    return nResult;
}

// Tag 0 is GetRequest. The two zeros fill error-status and error-index, which mean nothing in a
// request.
VorlResult CSnmpV3UsmOperation::Get(int32_t nRequestId, int32_t nMessageId, CSnmpAgentImp* pPeer,
                                    CVorlSessionParam* pSession, Asn1* pVarbinds, Asn1* pOut)
{
    return request(0, nRequestId, nMessageId, 0, 0, pPeer, pSession, pVarbinds, pOut);
}

VorlResult CSnmpV3UsmOperation::GetNext(int32_t nRequestId, int32_t nMessageId, CSnmpAgentImp* pPeer,
                                        CVorlSessionParam* pSession, Asn1* pVarbinds, Asn1* pOut)
{
    return request(1, nRequestId, nMessageId, 0, 0, pPeer, pSession, pVarbinds, pOut);
}

// Tag 5 is GetBulkRequest, whose two counts take the places where other requests carry
// error-status and error-index.
VorlResult CSnmpV3UsmOperation::GetBulk(int32_t nRequestId, int32_t nMessageId, CSnmpAgentImp* pPeer,
                                        CVorlSessionParam* pSession, Asn1* pVarbinds, int32_t nNonRepeaters,
                                        int32_t nMaxRepetitions, Asn1* pOut)
{
    return request(5, nRequestId, nMessageId, nNonRepeaters, nMaxRepetitions, pPeer, pSession, pVarbinds, pOut);
}

VorlResult CSnmpV3UsmOperation::Set(int32_t nRequestId, int32_t nMessageId, CSnmpAgentImp* pPeer,
                                    CVorlSessionParam* pSession, Asn1* pVarbinds, Asn1* pOut)
{
    return request(3, nRequestId, nMessageId, 0, 0, pPeer, pSession, pVarbinds, pOut);
}

// Checks its pointers and leaves pOut unchanged.
VorlResult CSnmpV3UsmOperation::ReservedRequest(int32_t nRequestId, int32_t nMessageId, CSnmpAgentImp* pPeer,
                                                CVorlSessionParam* pSession, Asn1* pVarbinds, Asn1* pOut)
{
    if (pPeer == nullptr || pSession == nullptr || pVarbinds == nullptr || pOut == nullptr)
        return VORL_BAD_PARAMETER;
    return VORL_OK;
}

// Results go into pRecord; pOut is only checked for null. The session comes from the record, and
// vorlExpandV3Pdu refuses a null one.
VorlResult CSnmpV3UsmOperation::ExpandResponse(CVorlMibObjCollection* pRecord, Asn1* pMessage, Asn1* pOut)
{
    if (pRecord == nullptr || pMessage == nullptr || pOut == nullptr)
        return VORL_BAD_PARAMETER;
    return vorlExpandV3Pdu(pMessage, pRecord, pRecord->GetSession());
}

// A key that is already present is kept whatever engineId says. createPDU therefore calls KeysFor
// before it comes here, so that keys follow a change of engine ID.
VorlResult CSnmpV3UsmOperation::ensureKey(CVorlSessionParam* pSession, bool bPrivacy, const VorlBytes& engineId)
{
    VorlBytes& key = bPrivacy ? pSession->LocalizedPrivKey() : pSession->LocalizedAuthKey();
    const VorlBytes& password = bPrivacy ? pSession->GetPrivPassword() : pSession->GetAuthPassword();
    // An empty password is no error here: the key stays empty and VORL_OK is returned. For privacy
    // the missing key is caught later, where fewer than 16 bytes are refused.
    if (key.GetLength() > 0 || password.IsEmpty())
        return VORL_OK;
    VorlBytes made;
    // The privacy key is also derived with the authentication protocol, because USM localizes both
    // keys with the digest of that protocol.
    VorlResult nResult =
        CVorlLib::createLocalKey(m_pContext, pSession->effectiveAuthProtocol(), &password, &engineId, &made);
    if (nResult != VORL_OK)
    {
        VorlTraceScope trace(m_pContext, kFile, "createLocalKey", __LINE__);
        trace.Log(3, __LINE__,
                  bPrivacy ? VORL_TEXT_LEV2 "Lev2 :createLocalKey(privkey)" : VORL_TEXT_LEV2 "Lev2 :createLocalKey(authkey)");
        return nResult;
    }
    // key refers to the session's own field, so this stores the result for later messages. After a
    // failure the field is still empty and the next call tries again.
    key = std::move(made);
    pSession->SetKeyEngineId(engineId);
    return VORL_OK;
}

VorlResult CSnmpV3UsmOperation::createPDU(const Asn1* pPdu, int32_t nMessageId, CSnmpAgentImp* pPeer,
                                          CVorlSessionParam* pSession, Asn1* pMessage)
{
    VorlTraceScope trace(m_pContext, kFile, "createPDU", __LINE__);
    if (pPdu == nullptr || pPeer == nullptr || pSession == nullptr || pMessage == nullptr)
        return trace.Fail(VORL_BAD_PARAMETER, 1, __LINE__, VORL_TEXT_NULL);
    int32_t nAuth = pSession->effectiveAuthProtocol();
    int32_t nPriv = pSession->effectivePrivProtocol();
    unsigned char cFlags = pSession->messageFlags();
    int32_t nBoots = 0;
    int32_t nTime = 0;
    // Read once and used for the vector, the HMAC and the sent fields alike; these must agree or
    // the agent cannot decrypt or verify the message.
    estimatedTime(m_pContext, *pPeer, nBoots, nTime);
    const VorlBytes& engineId = pPeer->GetEngineId();
    // Keys made for an engine ID the agent no longer has are made again for its new one.
    pSession->KeysFor(engineId);

    Asn1 globalData = sequence();
    // The answer repeats this ID, and vorlExpandV3Pdu looks it up in the record with
    // FindMessageId.
    globalData.AddElement(Asn1(nMessageId));
    globalData.AddElement(Asn1(m_nMaxMessageSize));
    globalData.AddElement(octets(&cFlags, 1));
    // Security model 3 is USM; vorlExpandV3Pdu expects the same number in this place.
    globalData.AddElement(Asn1(3));

    Asn1 scoped = sequence();
    scoped.AddElement(octets(engineId));
    scoped.AddElement(octets(pSession->GetContextName()));
    scoped.AddElement(*pPdu);
    // Without privacy the data field is the scoped PDU itself, a SEQUENCE. Encryption replaces it
    // below with an OCTET STRING.
    Asn1 msgData = scoped;

    // Stays empty when nothing is encrypted, which gives a privacy parameters field of length
    // zero.
    Binary salt;
    if (nPriv != VORL_PRIV_NONE)
    {
        VorlResult nResult = ensureKey(pSession, true, engineId);
        if (nResult != VORL_OK)
            return nResult;
        if (m_pContext == nullptr)
            return trace.Fail(VORL_INTERNAL_ERROR, 1, __LINE__, VORL_TEXT_PROGRAMMING);
        if (!m_pContext->hasCallback(VORL_CB_ENCRYPT))
            return trace.Fail(VORL_NOT_READY, 1, __LINE__, VORL_TEXT_NO_CALLBACK);
        const VorlBytes& key = pSession->GetLocalizedPrivKey();
        // makeIv is handed the key from byte 8 on, so a shorter key would be read past its end.
        // With 16 bytes, 8 remain there.
        if (key.GetLength() < 16)
            return trace.Fail(VORL_BAD_PARAMETER, 1, __LINE__, VORL_TEXT_BAD_VALUE);
        unsigned char aSalt[8];
        unsigned char aVector[16];
        int32_t nVector = 0;
        // Each encryption asks for the next salt, since a vector must not be used again with the
        // same key.
        CVorlLib::makeSalt(m_pContext->nextSalt(), aSalt);
        // The receiver rebuilds this vector from the salt, boots and time it finds in the message,
        // as vorlDecryptPdu does.
        CVorlLib::makeIv(nPriv, key.GetData() + 8, aSalt, nBoots, nTime, &nVector, aVector);
        salt = Binary(aSalt, 8);
        VorlCryptParam crypt;
        crypt.nPrivProtocol = nPriv;
        crypt.nAuthProtocol = nAuth;
        crypt.key = key;
        crypt.iv.SetBytes(aVector, nVector);
        // The whole encoding goes in, header included, so that the decrypted bytes can be decoded
        // again as one element.
        crypt.input = CVorlLib::toBytes(scoped.Encode());
        if (m_pContext->callCallback(VORL_CB_ENCRYPT, &crypt) != 0)
            return trace.Fail(VORL_ENCRYPT_FAILED, 2, __LINE__, VORL_TEXT_LEV2 "Lev2 :Encrypt callback func.");
        msgData = octets(crypt.output);
    }

    Asn1 usm;
    if (nAuth == VORL_AUTH_NONE)
        usm = usmParameters(engineId, nBoots, nTime, pSession->GetUserName(), Binary(), Binary());
    else
    {
        VorlResult nResult = ensureKey(pSession, false, engineId);
        if (nResult != VORL_OK)
            return nResult;
        // The HMAC is computed over a message whose authentication field holds 12 zero bytes. The
        // real value has the same length, so no length octet changes when it is put in.
        usm = usmParameters(engineId, nBoots, nTime, pSession->GetUserName(), Binary(12, 0), salt);
        // The trial message is put together in whole, because pMessage must still hold just the
        // version when the final fields are added.
        Asn1 whole(*pMessage);
        whole.AddElement(globalData);
        // The USM sequence is encoded first and then carried as the content of an OCTET STRING, so
        // readers must decode that content a second time.
        whole.AddElement(Asn1(usm.Encode(), 4, Asn1::kUniversal, 0));
        whole.AddElement(msgData);
        VorlBytes data = CVorlLib::toBytes(whole.Encode());
        VorlBytes hmac;
        nResult = CVorlLib::GenerateHMAC(m_pContext, nAuth, &data, &pSession->GetLocalizedAuthKey(), &hmac);
        if (nResult != VORL_OK)
            return nResult;
        // Only the first 12 bytes of the HMAC are sent, the length that authentic demands of an
        // answer.
        usm = usmParameters(engineId, nBoots, nTime, pSession->GetUserName(), Binary(hmac.GetData(), 12), salt);
    }
    // These three fields must match the ones signed above in order and content, apart from the 12
    // authentication bytes, or the agent's own HMAC will differ.
    pMessage->AddElement(globalData);
    pMessage->AddElement(Asn1(usm.Encode(), 4, Asn1::kUniversal, 0));
    pMessage->AddElement(msgData);
    return VORL_OK;
}

bool CSnmpV3UsmOperation::timely(CSnmpv3UsmAgent& notion, int32_t nBoots, int32_t nTime)
{
    // RFC 3414 3.2 step 7b: an authentic message with later boots, or with the same boots
    // and a later time, is the agent's newer clock and becomes the notion of it; so does
    // the first one when there is no notion yet (a new agent, or a new engine ID).
    int64_t nNow = m_pContext != nullptr ? m_pContext->nowCalendar() : 1;
    // With boots 4 and time 1000 held, a message with boots 4 and time 1010 is taken, and so is
    // one with boots 5 and time 3, but boots 4 and time 990 leaves the notion alone. This must run
    // only after authentic has succeeded, or a forged message could move the clock.
    if (notion.GetTimeStamp() == 0 || nBoots > notion.GetBoots() ||
        (nBoots == notion.GetBoots() && nTime > notion.GetTime()))
        notion.SetBootsTimeStamp(nBoots, nTime, nNow);
    // Refused: boots that can count no further, lower boots (an older message), or a time
    // more than the window before the one expected now.
    int64_t nElapsed = m_pContext != nullptr ? nNow - notion.GetTimeStamp() : 0;
    // Computed in 64 bits so that the sum cannot overflow the 32-bit time.
    int64_t nExpected = static_cast<int64_t>(notion.GetTime()) + nElapsed;
    // Example: time 1000 learnt 100 seconds ago gives 1100 expected and 950 as the limit, so 960
    // passes and 940 is refused. No upper limit is tested, because a later time has just become
    // the notion itself.
    return notion.GetBoots() != kLatestBoots && nBoots == notion.GetBoots() &&
           static_cast<int64_t>(nTime) >= nExpected - kTimeWindow;
}

bool CSnmpV3UsmOperation::authentic(const Asn1& message, const CVorlSessionParam& session, const Binary& authParams)
{
    // The final comparison reads exactly 12 bytes of authParams, so any other length is refused
    // first.
    if (authParams.GetLength() != 12 || m_pContext == nullptr)
        return false;
    // The HMAC covers the whole message as it came, with only its authentication parameters
    // zeroed: the received octets, when they are those of this message.
    const Binary& contents = message.ValueRef();
    Asn1::Header outer;
    // The kept datagram is used only if its outer element has the same content as the message. One
    // left from another message fails this test, and the message is encoded anew instead.
    bool bReceived = m_pReceived != nullptr && Asn1::ReadHeaderAt(m_pReceived, m_nReceived, 0, outer) &&
                     outer.nContentLength == contents.GetLength() &&
                     (contents.GetLength() == 0 ||
                      std::memcmp(m_pReceived + outer.nContentStart, contents.GetData(),
                                  static_cast<size_t>(contents.GetLength())) == 0);
    VorlBytes data;
    // data is a working copy, so zeroing the field below does not alter the caller's datagram.
    // Stopping at outer.nEnd leaves out any octets after the message.
    if (bReceived)
        data.SetBytes(m_pReceived, outer.nEnd);
    else
        data = CVorlLib::toBytes(message.Encode());
    unsigned char* p = data.GetData();
    int32_t nPos = 0;
    int32_t n = 0;
    int32_t nContent = 0;
    int32_t nEnd = 0;
    // Enters the outer SEQUENCE: nPos becomes the start of its content and n its end, the limit
    // for the reads at this level.
    if (!Asn1::ReadHeaderAt(p, data.GetLength(), 0, &nPos, &n))
        return false;
    // Steps over the version and the global data by jumping from the end of each element to the
    // next.
    for (int i = 0; i < 2; ++i)
    {
        if (!Asn1::ReadHeaderAt(p, n, nPos, &nContent, &nEnd))
            return false;
        nPos = nEnd;
    }
    // msgSecurityParameters: an OCTET STRING holding the USM sequence.
    if (!Asn1::ReadHeaderAt(p, n, nPos, &nContent, &nEnd) || !Asn1::ReadHeaderAt(p, nEnd, nContent, &nPos, &nEnd))
        return false;
    // Steps over engine ID, boots, time and user. The end of each element is written to nPos,
    // while nEnd remains the end of the USM sequence.
    for (int i = 0; i < 4; ++i)
    {
        if (!Asn1::ReadHeaderAt(p, nEnd, nPos, &nContent, &nPos))
            return false;
    }
    int32_t nAuthEnd = 0;
    // The field must be exactly 12 bytes in the encoded message too, because that many are
    // overwritten next.
    if (!Asn1::ReadHeaderAt(p, nEnd, nPos, &nContent, &nAuthEnd) || nAuthEnd - nContent != 12)
        return false;
    std::memset(p + nContent, 0, 12);
    VorlBytes hmac;
    if (CVorlLib::GenerateHMAC(m_pContext, session.effectiveAuthProtocol(), &data, &session.GetLocalizedAuthKey(),
                               &hmac) != VORL_OK)
        return false;
    // Compared in full, so that the time taken tells nothing of where a forgery differs.
    unsigned char cDiff = 0;
    // Each XOR gives 0 for equal bytes, and the OR keeps any bit that was ever set: 0x5A against
    // 0x5A adds 0, 0x5A against 0x5B adds 1, and cDiff can then no longer return to 0.
    for (int32_t i = 0; i < 12; ++i)
        cDiff = static_cast<unsigned char>(cDiff | (hmac.GetData()[i] ^ authParams.GetAt(i)));
    return cDiff == 0;
}

// Decrypts the data field into pScopedPdu with the boots, time and salt of the message itself,
// since its sender made the vector from those. vorlExpandV3Pdu refuses privacy without
// authentication, so there the HMAC has been checked before this call.
VorlResult CSnmpV3UsmOperation::vorlDecryptPdu(Asn1* pMessage, CVorlSessionParam* pSession,
                                               CVorlMibObjCollection* pRecord, Asn1* pScopedPdu)
{
    VorlTraceScope trace(m_pContext, kFile, "vorlDecryptPdu", __LINE__);
    if (pMessage == nullptr || pSession == nullptr || pRecord == nullptr || pScopedPdu == nullptr)
        return trace.Fail(VORL_BAD_PARAMETER, 1, __LINE__, VORL_TEXT_NULL);
    Asn1 usm(pMessage->GetElement(2).GetValue());
    int32_t nBoots = usm.GetElement(1).ToInt();
    int32_t nTime = usm.GetElement(2).ToInt();
    Binary salt = usm.GetElement(5).GetValue();
    const VorlBytes& key = pSession->GetLocalizedPrivKey();
    int32_t nPriv = pSession->effectivePrivProtocol();
    // makeIv gets bare pointers to the salt and to byte 8 of the key, so both lengths must be
    // settled before it is called.
    if (salt.GetLength() != 8 || key.GetLength() < 16)
        return trace.Fail(VORL_DECRYPTION_FAILED, 3, __LINE__, VORL_TEXT_LEV2 "Lev2 :Decrypt callback func.");
    unsigned char aVector[16];
    int32_t nVector = 0;
    CVorlLib::makeIv(nPriv, key.GetData() + 8, salt.GetData(), nBoots, nTime, &nVector, aVector);
    if (m_pContext == nullptr)
        return trace.Fail(VORL_INTERNAL_ERROR, 1, __LINE__, VORL_TEXT_PROGRAMMING);
    if (!m_pContext->hasCallback(VORL_CB_DECRYPT))
        return trace.Fail(VORL_NOT_READY, 1, __LINE__, VORL_TEXT_NO_CALLBACK);
    VorlCryptParam crypt;
    crypt.nPrivProtocol = nPriv;
    crypt.nAuthProtocol = pSession->effectiveAuthProtocol();
    crypt.key = key;
    crypt.iv.SetBytes(aVector, nVector);
    // Only the content of the OCTET STRING is ciphertext; its header must stay out of the input.
    crypt.input = CVorlLib::toBytes(pMessage->GetElement(3).GetValue());
    if (m_pContext->callCallback(VORL_CB_DECRYPT, &crypt) != 0)
        return trace.Fail(VORL_DECRYPTION_FAILED, 2, __LINE__, VORL_TEXT_LEV2 "Lev2 :Decrypt callback func.");
    // Whether the decrypted bytes form a scoped PDU is left to the caller, which runs
    // scopedPduWellFormed on the result.
    pScopedPdu->Decode(crypt.output.GetData(), crypt.output.GetLength());
    return VORL_OK;
}

// Works through the message from the outside in and returns at the first check that fails. A
// response is expanded into pRecord, while a report returns the result listed for it in kReports,
// so the caller can tell which one came.
VorlResult CSnmpV3UsmOperation::vorlExpandV3Pdu(Asn1* pMessage, CVorlMibObjCollection* pRecord,
                                                CVorlSessionParam* pSession)
{
    VorlTraceScope trace(m_pContext, kFile, "vorlExpandV3Pdu", __LINE__);
    if (pMessage == nullptr || pRecord == nullptr || pSession == nullptr || pRecord->GetPeer() == nullptr)
        return trace.Fail(VORL_BAD_PARAMETER, 1, __LINE__, VORL_TEXT_NULL);
    // Shared ending for refused messages: counts, traces and returns VORL_ILLEGAL_MESSAGE. The
    // line is passed in so that the trace points to the check that failed and not to this lambda.
    auto illegal = [&](int32_t nLine, const char* szText) {
        CVorlSnmpManager::countStatistic(m_pContext, 1, 40);
        return trace.Fail(VORL_ILLEGAL_MESSAGE, 3, nLine, szText);
    };
    if (pMessage->GetElement(0).ToInt() != 3 || pSession->GetVersion() != VORL_VERSION_3)
        return trace.Fail(VORL_INTERNAL_ERROR, 1, __LINE__, VORL_TEXT_PROGRAMMING);
    // The reads by index below depend on this check of the message's structure.
    if (!CVorlLib::v3MessageWellFormed(*pMessage))
        return CVorlLib::parseError(m_pContext, trace, __LINE__);
    Asn1 globalData = pMessage->GetElement(1);
    int32_t nMessageId = globalData.GetElement(0).ToInt();
    // Drops answers that belong to no message of this record before any work is spent on keys.
    if (pRecord->FindMessageId(nMessageId) < 0)
        return illegal(__LINE__, "Illegal message. :Unknown MsgID");
    Binary flags = globalData.GetElement(2).GetValue();
    // Bit 1 stands for authentication and bit 2 for privacy, so 2 alone is privacy without
    // authentication, which SNMPv3 forbids. Higher bits are ignored: 7 is treated as 3.
    if (flags.GetLength() != 1 || (flags.GetAt(0) & 3) == 2)
        return illegal(__LINE__, "Illegal message. :flags.");
    if (globalData.GetElement(3).ToInt() != 3)
        return trace.Fail(VORL_INTERNAL_ERROR, 1, __LINE__, VORL_TEXT_PROGRAMMING);

    int32_t nOperation = pRecord->Descriptor().nOperation;
    // The security level of the request: discovery goes out without authentication.
    int32_t nRequestLevel = nOperation == VORL_OP_ENGINE_SEARCH ? 0 : (pSession->messageFlags() & 3);
    // The levels order as numbers: 0 neither, 1 authenticated, 3 also encrypted. A request at 3
    // may thus get a report at 1, while a response must match exactly further down.
    int32_t nLevel = flags.GetAt(0) & 3;
    bool bAuthenticated = (nLevel & 1) != 0;
    // An answer above the request's level cannot be checked with its keys.
    if (nLevel > nRequestLevel)
        return illegal(__LINE__, "Illegal message. :securityLevel");

    Asn1 usm(pMessage->GetElement(2).GetValue());
    Binary engineId = usm.GetElement(0).GetValue();
    int32_t nBoots = usm.GetElement(1).ToInt();
    int32_t nTime = usm.GetElement(2).ToInt();
    Binary user = usm.GetElement(3).GetValue();
    Binary authParams = usm.GetElement(4).GetValue();
    // During engine search the user name is not compared. Otherwise it must equal the session's
    // name, and USM limits it to 32 bytes.
    if (nOperation != VORL_OP_ENGINE_SEARCH &&
        (user.GetLength() > 32 || !pSession->GetUserName().Equals(user.GetData(), user.GetLength())))
        return illegal(__LINE__, "Illegal message. :msgUser");

    Asn1 scoped;
    bool bPlain = (nLevel & 2) == 0;
    // An encrypted message leaves scoped empty until it is decrypted further down.
    if (bPlain)
        scoped = pMessage->GetElement(3);
    if (bAuthenticated)
    {
        // The key is localized for the engine ID in the message, but only if the session has none
        // yet; ensureKey keeps an existing one.
        VorlBytes messageEngine;
        if (engineId.GetLength() > 0)
            messageEngine.SetBytes(engineId.GetData(), engineId.GetLength());
        VorlResult nResult = ensureKey(pSession, false, messageEngine);
        if (nResult != VORL_OK)
            return nResult;
        // Authentication comes first: nothing of an unauthenticated message is trusted.
        if (!authentic(*pMessage, *pSession, authParams))
        {
            CVorlSnmpManager::countStatistic(m_pContext, 1, 37);
            return trace.Fail(VORL_AUTHENTICATION_FAILED, 3, __LINE__, "Illegal message. :Authentication failed.");
        }
        // A notInTimeWindows report carries the agent's time; it is never out of it.
        const ReportRow* pReport = bPlain ? plainReport(scoped) : nullptr;
        // An encrypted report is not recognised at this point, as its contents cannot be read yet,
        // so its time is checked like that of any other message.
        bool bTimeReport = pReport != nullptr && pReport->nResult == VORL_NOT_IN_TIME_WINDOWS;
        if (!bTimeReport && !timely(pRecord->GetPeer()->Usm(), nBoots, nTime))
        {
            CVorlSnmpManager::countStatistic(m_pContext, 1, 34);
            return trace.Fail(VORL_OUT_OF_WINDOW, 3, __LINE__, "Illegal message. :Out of Window.");
        }
    }
    // Reached only once HMAC and time have been accepted, so the decrypt callback sees no data
    // from a message that failed either check.
    if (!bPlain)
    {
        VorlBytes messageEngine;
        if (engineId.GetLength() > 0)
            messageEngine.SetBytes(engineId.GetData(), engineId.GetLength());
        VorlResult nResult = ensureKey(pSession, true, messageEngine);
        if (nResult == VORL_OK)
            nResult = vorlDecryptPdu(pMessage, pSession, pRecord, &scoped);
        // A failed key, a bad salt and a failed callback all count as decryption failures, but
        // each returns its own result.
        if (nResult != VORL_OK)
        {
            CVorlSnmpManager::countStatistic(m_pContext, 1, 38);
            trace.Log(3, __LINE__, "Illegal message. :Decryption failed.");
            return nResult;
        }
        // The earlier structure check ran while this part was still ciphertext, so the decrypted
        // PDU needs a check of its own.
        if (!CVorlLib::scopedPduWellFormed(scoped))
            return CVorlLib::parseError(m_pContext, trace, __LINE__);
    }

    Binary contextEngine = scoped.GetElement(0).GetValue();
    Binary contextName = scoped.GetElement(1).GetValue();
    Asn1 pdu = scoped.GetElement(2);
    // Anything that is not a PDU becomes -1, matches neither type below and ends in the refusal at
    // the bottom.
    int32_t nType = CVorlLib::isPdu(pdu) ? pdu.GetTagNumber() : -1;
    if (nType == 2)
    {
        // An answer comes at the request's own security level.
        if (nLevel != nRequestLevel)
            return illegal(__LINE__, "Illegal message. :securityLevel");
        if (!pRecord->GetPeer()->GetEngineId().Equals(contextEngine.GetData(), contextEngine.GetLength()))
            return illegal(__LINE__, "Illegal message. :contextEngineID");
        // Both names are compared as text up to their first zero byte, so bytes after it make no
        // difference.
        if (bytesText(contextName) != bytesText(pSession->GetContextName()))
            return illegal(__LINE__, "Illegal message. :contextName");
        int32_t nRequestId = pdu.GetElement(0).ToInt();
        // Gives the index of the first variable sent under this request ID, or a negative value if
        // the record has none.
        int32_t nStart = pRecord->FindRequestId(nRequestId);
        if (nStart < 0)
            return illegal(__LINE__, "Illegal message. :request-id");
        int32_t nErrorStatus = pdu.GetElement(1).ToInt();
        // Error-status 1 is tooBig: the response is not expanded. The request is marked as
        // answered, its variables get status 1 and its split count goes up.
        if (nErrorStatus == 1)
        {
            pRecord->SetAnsweredOfRequest(nRequestId, 1);
            // Variables of one request lie next to each other. With request IDs 7, 7, 8 and a
            // start at 0, the loop marks indexes 0 and 1 and stops at 2.
            for (int32_t i = nStart; i < pRecord->GetIdCount() && pRecord->RequestIdAt(i) == nRequestId; ++i)
                pRecord->GetVariable(i)->SetStatus(1);
            CVorlSnmpManager::countStatistic(m_pContext, 1, 8);
            pRecord->IncrementSplitCount(nRequestId);
            return VORL_TOO_BIG;
        }
        VorlResult nResult = CVorlLib::vorlExpandPdu(m_pContext, &pdu, pRecord, nStart);
        // Status 2 counts as statistic 9 and status 5 as 12, continuing from the 8 used for status
        // 1. The count does not affect the result, which is that of the expansion.
        if (nErrorStatus >= 2 && nErrorStatus <= 5)
            CVorlSnmpManager::countStatistic(m_pContext, 1, 7 + nErrorStatus);
        return nResult;
    }
    if (nType == 8)
    {
        const ReportRow* pReport = findReport(pdu.GetElement(3).GetElement(0).GetElement(0).OidToText());
        if (pReport == nullptr)
            return illegal(__LINE__, "Illegal message. :Unknown usmStats.");
        CSnmpAgentImp* pPeer = pRecord->GetPeer();
        if (pReport->nResult == VORL_NOT_IN_TIME_WINDOWS)
        {
            // Only an authenticated report may move the agent's clock.
            if (!bAuthenticated)
                return illegal(__LINE__, "Illegal message. :securityLevel");
            // Replaces the held values outright, even with lower ones, which timely would not do.
            // The fallback stamp of 1 keeps it from being zero, which would mean that nothing was
            // learnt.
            pPeer->Usm().SetBootsTimeStamp(nBoots, nTime, m_pContext != nullptr ? m_pContext->nowCalendar() : 1);
        }
        else if (pReport->nResult == VORL_UNKNOWN_ENGINE_ID)
        {
            // The engine ID comes from the security parameters, not from the report's variable.
            // Unlike the clock, it is taken without authentication, since keys cannot be localized
            // before it is known.
            VorlBytes found;
            if (engineId.GetLength() > 0)
                found.SetBytes(engineId.GetData(), engineId.GetLength());
            pPeer->Usm().SetEngineId(&found);
        }
        // A report answers the message as a whole, so it is recorded by message ID and not by
        // request ID.
        pRecord->SetAnsweredOfMessage(nMessageId, 1);
        if (pReport->szText != nullptr)
            trace.Log(2, __LINE__, pReport->szText);
        return pReport->nResult;
    }
    // Any PDU other than a response or a report is refused here, under a statistic of its own.
    CVorlSnmpManager::countStatistic(m_pContext, 1, 41);
    return trace.Fail(VORL_ILLEGAL_MESSAGE, 3, __LINE__, "Illegal message. :PDUtype");
}
