// CRNSNMPPDU, one request definition of an SNMP packet list, or a step of the device operation protocol.
#pragma once

#include "RNSNMPTypes.h"

class CRNMDSNMP;
class CRNModuleController;
class CRNSNMPOperation;
class CRNTarget;
class CRNXmlElement;

// Read from a "PDU" element and read-only afterwards, or made by CreateOperationPDU for
// one step of an operation run, which alone changes its operation index and value.
class CRNSNMPPDU
{
public:
    CRNSNMPPDU();
    virtual ~CRNSNMPPDU();

    // The documented default community; the instance's "community" setting overrides it.
    virtual CRNString& GetCommunity();
    virtual RNSNMP_REQUEST_PDU_TYPE GetType();
    virtual CRNString& GetName();
    virtual CRNString& GetPremise();
    virtual CRNString& GetCondition();
    virtual void Analyzes(CRNModuleController* pController, CRNXmlElement* pPDUElement);
    // Appends one item for each OID name that resolves to an OID text: the definition's
    // full OID, or the text of the target property at its "oidPath".
    virtual void MakeOIDList(CRNMDSNMP* pModule, RNSNMP_OID_LIST& objOIDList, CRNTarget* pTarget);

    void CreateOperationPDU(CRNModuleController* pController, CRNSNMPOperation* pOperation,
                            RNSNMP_REQUEST_PDU_TYPE ePDUType, long lIndex);
    long GetOperationType();
    void SetOperationIndex(long lOperationIndex);
    long GetOperationIndex();
    void SetOperationValue(long lOperationValue);
    long GetOperationValue();
    const std::vector<CRNString>& GetOIDNames() const { return m_listOIDNames; }

    CRNSNMPPDU(const CRNSNMPPDU&) = delete;
    CRNSNMPPDU& operator=(const CRNSNMPPDU&) = delete;

private:
    CRNString m_strCommunity;
    RNSNMP_REQUEST_PDU_TYPE m_eType;
    CRNString m_strName;
    CRNString m_strPremise;
    CRNString m_strCondition;
    std::vector<CRNString> m_listOIDNames;
    long m_lOperationType;
    long m_lOperationIndex;
    long m_lOperationValue;
};
