// CRNSNMPPacketList, one packet list of the "SNMP" define node: its PDU and Operation definitions.
#pragma once

#include "RNSNMPTypes.h"

class CRNModuleController;
class CRNSNMPOperation;
class CRNSNMPPDU;
class CRNXmlElement;

// The unit a call of the SNMP module runs: its PDU definitions one after the other
// ("Request") or its first Operation definition ("Operation"). Owns both lists, each in
// document order; read-only after loading. A position is an index into one list.
class CRNSNMPPacketList
{
public:
    CRNSNMPPacketList();
    virtual ~CRNSNMPPacketList();

    virtual CRNString& GetName();
    virtual void SetName(RN_CONST_STR szName);
    virtual void Analyzes(CRNModuleController* pController, CRNXmlElement* pPacketListElement);
    virtual void BeginPDU(int& nPosition);
    virtual bool IsPDUValid(int nPosition);
    virtual int GetPDUCount();
    virtual void BeginOperation(int& nPosition);
    virtual bool IsOperationValid(int nPosition);

    // The definition at a valid position (borrowed).
    CRNSNMPPDU* GetPDU(int nPosition);
    CRNSNMPOperation* GetOperation(int nPosition);

    CRNSNMPPacketList(const CRNSNMPPacketList&) = delete;
    CRNSNMPPacketList& operator=(const CRNSNMPPacketList&) = delete;

private:
    CRNString m_strName;
    std::vector<CRNSNMPPDU*> m_listPDU;
    std::vector<CRNSNMPOperation*> m_listOperation;
};
