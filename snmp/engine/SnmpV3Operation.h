// CSnmpV3Operation, the base of the SNMPv3 builders: the security model supplies the rest.
#pragma once

#include "CSnmpOperation.h"

// Gives the SNMPv3 builders their context and default parsers that only check their three
// pointers: a null one gives VORL_BAD_PARAMETER, otherwise VORL_OK. CSnmpV3UsmOperation overrides
// ExpandResponse with the parser that reads the message.
class CSnmpV3Operation : public ACSnmpOperation
{
public:
    CSnmpV3Operation() {}
    explicit CSnmpV3Operation(CVorlSnmpManager* pContext) : ACSnmpOperation(pContext) {}

    VorlResult ExpandResponse(CVorlMibObjCollection* pRecord, Asn1* pMessage, Asn1* pOut) override
    {
        return pRecord == nullptr || pMessage == nullptr || pOut == nullptr ? VORL_BAD_PARAMETER : VORL_OK;
    }
    virtual VorlResult ReservedResponse(CVorlMibObjCollection* pRecord, Asn1* pMessage, Asn1* pOut)
    {
        return pRecord == nullptr || pMessage == nullptr || pOut == nullptr ? VORL_BAD_PARAMETER : VORL_OK;
    }
};
