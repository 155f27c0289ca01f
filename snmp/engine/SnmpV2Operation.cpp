// CSnmpV2Operation: SNMPv2c requests, answers and traps.
#include "SnmpV2Operation.h"

#include "VorlLib.h"

VorlResult CSnmpV2Operation::build(int32_t nTagNumber, int32_t nRequestId, int32_t nFirst, int32_t nSecond,
                                   CSnmpAgentImp* pPeer, CVorlSessionParam* pSession, Asn1* pVarbinds, Asn1* pOut)
{
    if (pPeer == nullptr || pSession == nullptr || pVarbinds == nullptr || pOut == nullptr)
        return VORL_BAD_PARAMETER;
    Asn1 pdu = CVorlLib::buildPdu(nTagNumber, nRequestId, nFirst, nSecond, *pVarbinds);
    CVorlLib::buildCommunityMessage(pSession->GetVersion(), pSession->GetCommunity(), pdu, pOut);
    return VORL_OK;
}

VorlResult CSnmpV2Operation::Get(int32_t nRequestId, int32_t nMessageId, CSnmpAgentImp* pPeer,
                                 CVorlSessionParam* pSession, Asn1* pVarbinds, Asn1* pOut)
{
    return build(0, nRequestId, 0, 0, pPeer, pSession, pVarbinds, pOut);
}

VorlResult CSnmpV2Operation::GetNext(int32_t nRequestId, int32_t nMessageId, CSnmpAgentImp* pPeer,
                                     CVorlSessionParam* pSession, Asn1* pVarbinds, Asn1* pOut)
{
    return build(1, nRequestId, 0, 0, pPeer, pSession, pVarbinds, pOut);
}

VorlResult CSnmpV2Operation::GetBulk(int32_t nRequestId, int32_t nMessageId, CSnmpAgentImp* pPeer,
                                     CVorlSessionParam* pSession, Asn1* pVarbinds, int32_t nNonRepeaters,
                                     int32_t nMaxRepetitions, Asn1* pOut)
{
    return build(5, nRequestId, nNonRepeaters, nMaxRepetitions, pPeer, pSession, pVarbinds, pOut);
}

VorlResult CSnmpV2Operation::Set(int32_t nRequestId, int32_t nMessageId, CSnmpAgentImp* pPeer,
                                 CVorlSessionParam* pSession, Asn1* pVarbinds, Asn1* pOut)
{
    return build(3, nRequestId, 0, 0, pPeer, pSession, pVarbinds, pOut);
}

VorlResult CSnmpV2Operation::ReservedRequest(int32_t nRequestId, int32_t nMessageId, CSnmpAgentImp* pPeer,
                                             CVorlSessionParam* pSession, Asn1* pVarbinds, Asn1* pOut)
{
    return VORL_OK;
}

VorlResult CSnmpV2Operation::ExpandResponse(CVorlMibObjCollection* pRecord, Asn1* pMessage, Asn1* pOut)
{
    if (pRecord == nullptr || pMessage == nullptr || pOut == nullptr)
        return VORL_BAD_PARAMETER;
    return CVorlLib::vorlExpandV1Pdu(m_pContext, pMessage, pRecord, pRecord->GetSession());
}

VorlResult CSnmpV2Operation::ReservedResponse(CVorlMibObjCollection* pRecord, Asn1* pMessage, Asn1* pOut)
{
    return VORL_OK;
}

VorlResult CSnmpV2Operation::ExpandTrap(Asn1* pMessage, const TCCollection<CVorlSessionParam*>* pCommunities,
                                        VorlTrapInfo* pTrap)
{
    if (pMessage == nullptr || pTrap == nullptr)
        return VORL_BAD_PARAMETER;
    if (pMessage->GetElement(2).GetTagNumber() == 4)
        return CVorlLib::vorlExpandV1TrapPDU(m_pContext, pMessage, pCommunities, pTrap);
    return CVorlLib::vorlExpandV2TrapPDU(m_pContext, pMessage, pCommunities, pTrap);
}
