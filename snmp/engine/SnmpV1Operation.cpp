// CSnmpV1Operation: SNMPv1 requests, answers and traps.
#include "SnmpV1Operation.h"

#include "VorlLib.h"

// Turns the request calls into community messages and hands answers and traps to the parsers in
// CVorlLib. Get, GetNext, GetBulk and Set differ only in the PDU tag number they give to build,
// which takes version and community from the session and lets the library write to pOut. The
// message id goes unused, since a community message has no field for it. Parsing also passes on
// m_pContext.
VorlResult CSnmpV1Operation::build(int32_t nTagNumber, int32_t nRequestId, int32_t nFirst, int32_t nSecond,
                                   CSnmpAgentImp* pPeer, CVorlSessionParam* pSession, Asn1* pVarbinds, Asn1* pOut)
{
    // All four are needed, and the session and variables are dereferenced just below.
    if (pPeer == nullptr || pSession == nullptr || pVarbinds == nullptr || pOut == nullptr)
        return VORL_BAD_PARAMETER;
    CVorlLib::buildCommunityMessage(pSession->GetVersion(), pSession->GetCommunity(), nTagNumber, nRequestId, nFirst,
                                    nSecond, *pVarbinds, pOut);
    return VORL_OK;
}

VorlResult CSnmpV1Operation::Get(int32_t nRequestId, int32_t nMessageId, CSnmpAgentImp* pPeer,
                                 CVorlSessionParam* pSession, Asn1* pVarbinds, Asn1* pOut)
{
    // Tag 0 is GetRequest. The two zeros fill the error status and error index, which are 0 in a
    // request.
    return build(0, nRequestId, 0, 0, pPeer, pSession, pVarbinds, pOut);
}

VorlResult CSnmpV1Operation::GetNext(int32_t nRequestId, int32_t nMessageId, CSnmpAgentImp* pPeer,
                                     CVorlSessionParam* pSession, Asn1* pVarbinds, Asn1* pOut)
{
    // Tag 1 is GetNextRequest.
    return build(1, nRequestId, 0, 0, pPeer, pSession, pVarbinds, pOut);
}

VorlResult CSnmpV1Operation::GetBulk(int32_t nRequestId, int32_t nMessageId, CSnmpAgentImp* pPeer,
                                     CVorlSessionParam* pSession, Asn1* pVarbinds, int32_t nNonRepeaters,
                                     int32_t nMaxRepetitions, Asn1* pOut)
{
    // SNMPv1 has no GetBulk, so a GetNext is sent instead. Both bulk counts are dropped, and the
    // answer brings one successor per variable rather than several.
    return build(1, nRequestId, 0, 0, pPeer, pSession, pVarbinds, pOut);
}

VorlResult CSnmpV1Operation::Set(int32_t nRequestId, int32_t nMessageId, CSnmpAgentImp* pPeer,
                                 CVorlSessionParam* pSession, Asn1* pVarbinds, Asn1* pOut)
{
    // Tag 3 is SetRequest; 2 belongs to the response.
    return build(3, nRequestId, 0, 0, pPeer, pSession, pVarbinds, pOut);
}

VorlResult CSnmpV1Operation::ReservedRequest(int32_t nRequestId, int32_t nMessageId, CSnmpAgentImp* pPeer,
                                             CVorlSessionParam* pSession, Asn1* pVarbinds, Asn1* pOut)
{
    return VORL_OK;
}

VorlResult CSnmpV1Operation::ExpandResponse(CVorlMibObjCollection* pRecord, Asn1* pMessage, Asn1* pOut)
{
    if (pRecord == nullptr || pMessage == nullptr || pOut == nullptr)
        return VORL_BAD_PARAMETER;
    // Results go into pRecord. The session is the record's own copy, which is null if none was set
    // or its version was not accepted.
    return CVorlLib::vorlExpandV1Pdu(m_pContext, pMessage, pRecord, pRecord->GetSession());
}

VorlResult CSnmpV1Operation::ReservedResponse(CVorlMibObjCollection* pRecord, Asn1* pMessage, Asn1* pOut)
{
    return VORL_BAD_PARAMETER;
}

VorlResult CSnmpV1Operation::ExpandTrap(Asn1* pMessage, const TCCollection<CVorlSessionParam*>* pCommunities,
                                        VorlTrapInfo* pTrap)
{
    // pCommunities is not required here and is passed on as it is, even when null.
    if (pMessage == nullptr || pTrap == nullptr)
        return VORL_BAD_PARAMETER;
    return CVorlLib::vorlExpandV1TrapPDU(m_pContext, pMessage, pCommunities, pTrap);
}
