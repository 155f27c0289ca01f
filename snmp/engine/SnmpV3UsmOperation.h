// CSnmpV3UsmOperation, SNMPv3 messages with the user-based security model (RFC 3412, 3414).
#pragma once

#include "SnmpV3Operation.h"

// Digests, HMACs and ciphers go through the host's callbacks; keys are localised on
// first use and kept in the session record they were made in.
class CSnmpV3UsmOperation : public CSnmpV3Operation
{
public:
    CSnmpV3UsmOperation(CVorlSnmpManager* pContext, int32_t nMaxMessageSize)
        : CSnmpV3Operation(pContext), m_nMaxMessageSize(nMaxMessageSize)
    {
    }

    VorlResult Get(int32_t nRequestId, int32_t nMessageId, CSnmpAgentImp* pPeer, CVorlSessionParam* pSession,
                   Asn1* pVarbinds, Asn1* pOut) override;
    VorlResult GetNext(int32_t nRequestId, int32_t nMessageId, CSnmpAgentImp* pPeer, CVorlSessionParam* pSession,
                       Asn1* pVarbinds, Asn1* pOut) override;
    VorlResult GetBulk(int32_t nRequestId, int32_t nMessageId, CSnmpAgentImp* pPeer, CVorlSessionParam* pSession,
                       Asn1* pVarbinds, int32_t nNonRepeaters, int32_t nMaxRepetitions, Asn1* pOut) override;
    VorlResult Set(int32_t nRequestId, int32_t nMessageId, CSnmpAgentImp* pPeer, CVorlSessionParam* pSession,
                   Asn1* pVarbinds, Asn1* pOut) override;
    VorlResult ReservedRequest(int32_t nRequestId, int32_t nMessageId, CSnmpAgentImp* pPeer,
                               CVorlSessionParam* pSession, Asn1* pVarbinds, Asn1* pOut) override;
    VorlResult ExpandResponse(CVorlMibObjCollection* pRecord, Asn1* pMessage, Asn1* pOut) override;

    // Builds the message around a PDU; pMessage holds msgVersion on entry.
    VorlResult createPDU(const Asn1* pPdu, int32_t nMessageId, CSnmpAgentImp* pPeer, CVorlSessionParam* pSession,
                         Asn1* pMessage);
    VorlResult vorlExpandV3Pdu(Asn1* pMessage, CVorlMibObjCollection* pRecord, CVorlSessionParam* pSession);
    // The datagram the message to expand was decoded from, kept by the caller until then:
    // its digest is checked over these octets as they came (RFC 3414 6.3.2), whatever length
    // forms the sender chose. Without them the message is taken as the element's encoding.
    void SetReceived(const unsigned char* pBytes, int32_t nCount)
    {
        m_pReceived = pBytes;
        m_nReceived = nCount;
    }
    VorlResult vorlDecryptPdu(Asn1* pMessage, CVorlSessionParam* pSession, CVorlMibObjCollection* pRecord,
                              Asn1* pScopedPdu);

private:
    VorlResult request(int32_t nTagNumber, int32_t nRequestId, int32_t nMessageId, int32_t nFirst, int32_t nSecond,
                       CSnmpAgentImp* pPeer, CVorlSessionParam* pSession, Asn1* pVarbinds, Asn1* pOut);
    // Makes the localized key from its password when it is still empty.
    VorlResult ensureKey(CVorlSessionParam* pSession, bool bPrivacy, const VorlBytes& engineId);
    // Whether the HMAC of the received message matches its authentication parameters.
    bool authentic(const Asn1& message, const CVorlSessionParam& session, const Binary& authParams);
    // Whether an authentic message's boots and time lie in the window of the notion of the
    // agent, which takes them when they are later.
    bool timely(CSnmpv3UsmAgent& notion, int32_t nBoots, int32_t nTime);

    int32_t m_nMaxMessageSize;
    const unsigned char* m_pReceived = nullptr;
    int32_t m_nReceived = 0;
};
