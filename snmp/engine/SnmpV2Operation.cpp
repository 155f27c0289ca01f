// CSnmpV2Operation: GetBulkRequest and the traps of SNMPv2c.
#include "SnmpV2Operation.h"

#include "VorlLib.h"

VorlResult CSnmpV2Operation::GetBulk(int32_t nRequestId, int32_t nMessageId, CSnmpAgentImp* pPeer,
                                     CVorlSessionParam* pSession, Asn1* pVarbinds, int32_t nNonRepeaters,
                                     int32_t nMaxRepetitions, Asn1* pOut)
{
    return build(5, nRequestId, nNonRepeaters, nMaxRepetitions, pPeer, pSession, pVarbinds, pOut);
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
