// CRNMDSLP, the SLP module library: the "SLP" define node's tables, the packet size and the XID counter.
#pragma once

#include "RNModule.h"
#include "RNSLPAttrRply.h"
#include "TRNStringKeyCollection.h"

#include <atomic>
#include <cstdint>
#include <map>

class CRNModuleController;
class CRNSLPAttrRqst;
class CRNSLPPacketList;
class CRNXmlElement;

// Reads the define document "SLP" once, when the framework first initialises the module:
// packet lists, Attribute Request definitions and reply attribute definitions, fixed until
// the module terminates. Instances on many threads read the tables; the XID counter is the
// one shared value they change, one atomic step each.
class CRNMDSLP : public virtual CRNModule
{
public:
    CRNMDSLP();
    ~CRNMDSLP() override;

    // Entries of the named packet list, definitions or not; 0 for an unknown name.
    int GetPacketCount(RN_CONST_STR szPacketListName) override;
    void onInitialize(CRNModuleParamCollection* pParams) override;
    // Deletes the packet lists and request definitions; the attribute definitions stay.
    void onTerminate(CRNModuleParamCollection* pParams) override;
    IRNModInstanceIF* onNew() override;
    void onDelete(IRNModInstanceIF* pInstanceIF) override;

    virtual int GetPacketSize() const;
    // The counter's next value: 0xFFFF is followed by 0.
    virtual uint16_t NextXID();
    // Sets the counter; the next XID is this value's successor.
    virtual void SetXIDCounter(uint16_t nValue);
    virtual CRNSLPPacketList* FindPacketList(const CRNString& strName);
    virtual CRNSLPAttrRqst* FindAttrRqst(const CRNString& strName);
    virtual CRNSLPAttr* FindAttr(const CRNString& strName);

protected:
    virtual void loadPacketList(CRNModuleController* pController, CRNXmlElement* pElement);
    virtual void loadAttrRqst(CRNModuleController* pController, CRNXmlElement* pElement);
    virtual void loadAttrRply(CRNModuleController* pController, CRNXmlElement* pElement);

private:
    typedef std::map<CRNString, CRNSLPPacketList*, TRNKeyLess<CRNString>> CPacketListMap;
    typedef std::map<CRNString, CRNSLPAttrRqst*, TRNKeyLess<CRNString>> CAttrRqstMap;

    void deleteTables();

    CPacketListMap m_mapPacketList;
    CAttrRqstMap m_mapAttrRqst;
    CRNSLPAttrRply m_attrRply;
    int m_nPacketSize;
    std::atomic<uint16_t> m_nXID;
};
