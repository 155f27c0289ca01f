// CSnmpV2Operation, the SNMPv2c message builder and parser (RFC 1901, RFC 3416).
#pragma once

#include "SnmpV1Operation.h"

// SNMPv2c differs from SNMPv1 in its version octet, which the session parameters give,
// in sending GetBulk as GetBulkRequest, and in its traps.
class CSnmpV2Operation : public CSnmpV1Operation
{
public:
    CSnmpV2Operation() {}
    explicit CSnmpV2Operation(CVorlSnmpManager* pContext) : CSnmpV1Operation(pContext) {}

    VorlResult GetBulk(int32_t nRequestId, int32_t nMessageId, CSnmpAgentImp* pPeer, CVorlSessionParam* pSession,
                       Asn1* pVarbinds, int32_t nNonRepeaters, int32_t nMaxRepetitions, Asn1* pOut) override;
    VorlResult ReservedResponse(CVorlMibObjCollection* pRecord, Asn1* pMessage, Asn1* pOut) override;
    // An SNMPv1 Trap PDU is read as SNMPv1 does; others as SNMPv2-Trap or InformRequest.
    VorlResult ExpandTrap(Asn1* pMessage, const TCCollection<CVorlSessionParam*>* pCommunities,
                          VorlTrapInfo* pTrap) override;
};
