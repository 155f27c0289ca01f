// ACSnmpOperation, the abstract message builder and parser of one SNMP version.
#pragma once

#include <cstdint>

#include "Asn1.h"
#include "MibObj_CollectionT.h"

class CVorlSnmpManager;

// Builders append the encoded message as one element to the output element; parsers
// store an answer into a request record. The engine context is needed for parsing
// (logging and counting) and for the callbacks of SNMPv3; an empty one does neither.
class ACSnmpOperation
{
public:
    ACSnmpOperation() : m_pContext(nullptr) {}
    explicit ACSnmpOperation(CVorlSnmpManager* pContext) : m_pContext(pContext) {}
    virtual ~ACSnmpOperation() {}

    virtual VorlResult Get(int32_t nRequestId, int32_t nMessageId, CSnmpAgentImp* pPeer, CVorlSessionParam* pSession,
                           Asn1* pVarbinds, Asn1* pOut)
    {
        return VORL_NOT_READY;
    }
    virtual VorlResult GetNext(int32_t nRequestId, int32_t nMessageId, CSnmpAgentImp* pPeer,
                               CVorlSessionParam* pSession, Asn1* pVarbinds, Asn1* pOut)
    {
        return VORL_NOT_READY;
    }
    virtual VorlResult GetBulk(int32_t nRequestId, int32_t nMessageId, CSnmpAgentImp* pPeer,
                               CVorlSessionParam* pSession, Asn1* pVarbinds, int32_t nNonRepeaters,
                               int32_t nMaxRepetitions, Asn1* pOut)
    {
        return VORL_NOT_READY;
    }
    virtual VorlResult Set(int32_t nRequestId, int32_t nMessageId, CSnmpAgentImp* pPeer, CVorlSessionParam* pSession,
                           Asn1* pVarbinds, Asn1* pOut)
    {
        return VORL_NOT_READY;
    }
    virtual VorlResult ReservedRequest(int32_t nRequestId, int32_t nMessageId, CSnmpAgentImp* pPeer,
                                       CVorlSessionParam* pSession, Asn1* pVarbinds, Asn1* pOut)
    {
        return VORL_NOT_READY;
    }
    virtual VorlResult ExpandResponse(CVorlMibObjCollection* pRecord, Asn1* pMessage, Asn1* pOut)
    {
        return VORL_NOT_READY;
    }

protected:
    CVorlSnmpManager* m_pContext;
};
