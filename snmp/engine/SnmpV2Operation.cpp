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
    // The version field decides how the message is read: an SNMPv1 message as one, an
    // SNMPv2c Trap-PDU the SNMPv1 way too; the SNMPv2c path refuses every other version.
    int32_t nVersion = pMessage->GetElement(0).ToInt();
    Asn1 pdu = pMessage->GetElement(2);
    if (nVersion == VORL_VERSION_1 || (nVersion == VORL_VERSION_2C && CVorlLib::isPdu(pdu, 4)))
        return CVorlLib::vorlExpandV1TrapPDU(m_pContext, pMessage, pCommunities, pTrap);
    return CVorlLib::vorlExpandV2TrapPDU(m_pContext, pMessage, pCommunities, pTrap);
}
