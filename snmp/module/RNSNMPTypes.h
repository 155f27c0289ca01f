// Module id, request types and the OID work list shared by the SNMP module's classes.
#pragma once

#include "RNCMTypes.h"
#include "RNString.h"
#include "VorlMibObj.h"

#include <vector>

class CRNProperty;
class CRNSNMPOID;

// Module id of the SNMP module's trace records and exceptions.
#define RN_MODULE_MDSNMP "RNMDSNMP"
// Protocol names of its ERNErrorResultException: the module's own codes and the answers'
// error-status, and the engine's result codes.
#define RN_SNMP_PROTOCOL "SNMP"
#define RN_SNMP_PROTOCOL_ENGINE "SNMP(@snmpapi)"

// The request of a PDU definition. 2 (bulk) has no type name and is refused by the run.
enum RNSNMP_REQUEST_PDU_TYPE : int32_t
{
    RNSNMP_GET_REQUEST = 0,
    RNSNMP_GETNEXT_REQUEST = 1,
    RNSNMP_SET_REQUEST = 3,
};

// One row property of a table set.
struct RNSNMP_OID_ROW
{
    CRNString strOID;
    CRNProperty* pProperty = nullptr;
};

// One OID of a request: what is asked next, what it stands for, its definition.
struct RNSNMP_OID_ITEM
{
    // The OID text of the next request; a walk moves it on to each answer.
    CRNString strOID;
    // The OID text as resolved; every answer is matched against it.
    CRNString strBaseOID;
    CRNSNMPOID* pOID = nullptr;
    CVorlMibObj objVarBind;
    bool bTable = false;
    std::vector<RNSNMP_OID_ROW> listRows;
};

typedef std::vector<RNSNMP_OID_ITEM> RNSNMP_OID_LIST;
