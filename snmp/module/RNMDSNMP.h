// CRNMDSNMP, the SNMP module library: the "SNMP" define node's OID definitions and packet lists, and its instances.
#pragma once

#include "RNModule.h"
#include "RNSNMPTypes.h"
#include "TRNStringKeyCollection.h"

#include <map>

class CRNModuleController;
class CRNSNMPOID;
class CRNSNMPPacketList;
class CRNXmlElement;

// Reads the node once, when the framework first looks the module up, and owns what it
// read until it terminates; in between any number of instances read the tables without a
// lock. Both tables are case-sensitive and ordered by byte, and are separate name spaces.
class CRNMDSNMP : public CRNModule
{
public:
    CRNMDSNMP();
    ~CRNMDSNMP() override;

    // PDU definitions of the packet list of that name; 0 when there is none.
    int GetPacketCount(RN_CONST_STR szPacketListName) override;
    void onInitialize(CRNModuleParamCollection* pParams) override;
    void onTerminate(CRNModuleParamCollection* pParams) override;
    IRNModInstanceIF* onNew() override;
    void onDelete(IRNModInstanceIF* pInstanceIF) override;

    // Borrowed definitions of exactly that name, valid until onTerminate; null when none.
    CRNSNMPOID* FindOID(RN_CONST_STR szName);
    CRNSNMPPacketList* FindPacketList(RN_CONST_STR szName);
    void loadPacketList(CRNModuleController* pController, CRNXmlElement* pElement);
    void loadOID(CRNModuleController* pController, CRNXmlElement* pElement);

private:
    std::map<CRNString, CRNSNMPOID*, TRNKeyLess<CRNString>> m_mapOID;
    std::map<CRNString, CRNSNMPPacketList*, TRNKeyLess<CRNString>> m_mapPacketList;
};
