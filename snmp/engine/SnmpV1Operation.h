// CSnmpV1Operation, the SNMPv1 message builder and parser (RFC 1157).
#pragma once

#include "CSnmpOperation.h"
#include "VorlTrapInfo.h"

// Declares the request builders and the response and trap parsers that stand behind the
// ACSnmpOperation interface. CSnmpV2Operation derives from this class and reuses build: its
// GetBulk passes tag number 5 with the two counts as nFirst and nSecond, so a change to the order
// of those parameters reaches SNMPv2c as well. ReservedResponse and ExpandTrap become virtual
// here, and CSnmpV2Operation overrides both.
class CSnmpV1Operation : public ACSnmpOperation
{
public:
    CSnmpV1Operation() {}
    explicit CSnmpV1Operation(CVorlSnmpManager* pContext) : ACSnmpOperation(pContext) {}

    VorlResult Get(int32_t nRequestId, int32_t nMessageId, CSnmpAgentImp* pPeer, CVorlSessionParam* pSession,
                   Asn1* pVarbinds, Asn1* pOut) override;
    VorlResult GetNext(int32_t nRequestId, int32_t nMessageId, CSnmpAgentImp* pPeer, CVorlSessionParam* pSession,
                       Asn1* pVarbinds, Asn1* pOut) override;
    // SNMPv1 has no GetBulk: a GetNextRequest without the two counts.
    VorlResult GetBulk(int32_t nRequestId, int32_t nMessageId, CSnmpAgentImp* pPeer, CVorlSessionParam* pSession,
                       Asn1* pVarbinds, int32_t nNonRepeaters, int32_t nMaxRepetitions, Asn1* pOut) override;
    VorlResult Set(int32_t nRequestId, int32_t nMessageId, CSnmpAgentImp* pPeer, CVorlSessionParam* pSession,
                   Asn1* pVarbinds, Asn1* pOut) override;
    VorlResult ReservedRequest(int32_t nRequestId, int32_t nMessageId, CSnmpAgentImp* pPeer,
                               CVorlSessionParam* pSession, Asn1* pVarbinds, Asn1* pOut) override;
    VorlResult ExpandResponse(CVorlMibObjCollection* pRecord, Asn1* pMessage, Asn1* pOut) override;
    virtual VorlResult ReservedResponse(CVorlMibObjCollection* pRecord, Asn1* pMessage, Asn1* pOut);
    // A received trap; with a community list it must name one of its version-0 entries.
    virtual VorlResult ExpandTrap(Asn1* pMessage, const TCCollection<CVorlSessionParam*>* pCommunities,
                                  VorlTrapInfo* pTrap);

protected:
    // Takes no message ID, unlike the public request methods, since an SNMPv1 or SNMPv2c message
    // has no field for one and answers are told apart by request ID.
    VorlResult build(int32_t nTagNumber, int32_t nRequestId, int32_t nFirst, int32_t nSecond, CSnmpAgentImp* pPeer,
                     CVorlSessionParam* pSession, Asn1* pVarbinds, Asn1* pOut);
};
