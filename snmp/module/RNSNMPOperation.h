// CRNSNMPOperation, a device operation of an SNMP packet list: the type, setting and status columns and the type.
#pragma once

#include "RNSNMPTypes.h"

class CRNModuleController;
class CRNXmlElement;

// Read from an "Operation" element and read-only afterwards. The three column names are
// names of OID definitions, looked up only when the operation's requests are built.
class CRNSNMPOperation
{
public:
    CRNSNMPOperation();
    virtual ~CRNSNMPOperation();

    // The documented default community; the instance's "community" setting overrides it.
    virtual CRNString& GetCommunity();
    virtual CRNString& GetTypeOID();
    virtual CRNString& GetSettingOID();
    virtual CRNString& GetStatusOID();
    virtual long GetOperationType();
    virtual void Analyzes(CRNModuleController* pController, CRNXmlElement* pOperationElement);

    CRNSNMPOperation(const CRNSNMPOperation&) = delete;
    CRNSNMPOperation& operator=(const CRNSNMPOperation&) = delete;

private:
    CRNString m_strCommunity;
    CRNString m_strTypeOID;
    CRNString m_strSettingOID;
    CRNString m_strStatusOID;
    long m_lOperationType;
};
