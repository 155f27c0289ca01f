// CSnmpV2Operation, the SNMPv2c message builder and parser (RFC 1901, RFC 3416).
#pragma once

#include "SnmpV1Operation.h"

class CSnmpV2Operation : public ACSnmpOperation
{
public:
    CSnmpV2Operation() {}
    explicit CSnmpV2Operation(CVorlSnmpManager* pContext) : ACSnmpOperation(pContext) {}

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
    virtual VorlResult ReservedResponse(CVorlMibObjCollection* pRecord, Asn1* pMessage, Asn1* pOut);
    // An SNMPv1 Trap PDU is read as SNMPv1 does; others as SNMPv2-Trap or InformRequest.
    virtual VorlResult ExpandTrap(Asn1* pMessage, const TCCollection<CVorlSessionParam*>* pCommunities,
                                  VorlTrapInfo* pTrap);

private:
    VorlResult build(int32_t nTagNumber, int32_t nRequestId, int32_t nFirst, int32_t nSecond, CSnmpAgentImp* pPeer,
                     CVorlSessionParam* pSession, Asn1* pVarbinds, Asn1* pOut);
};
