// CRNSLPPacketList, a named list of Attribute Request names that one module call sends.
#pragma once

#include "RNSLPTypes.h"
#include "RNString.h"

#include <vector>

class CRNModuleController;
class CRNModuleInstance;
class CRNModuleParamCollection;
class CRNSLP;
class CRNSLPAttrRqst;
class CRNXmlElement;

// Of an entry only its name is used: it is resolved to the module-level definition each
// time the list runs, and a name without one is skipped. Owns its entries.
class CRNSLPPacketList
{
public:
    CRNSLPPacketList();
    virtual ~CRNSLPPacketList();

    // One entry per "AttrRqst" child, in order; an entry without "name" raises
    // ERNDefineFormatException (it is already owned by the list then).
    virtual void load(CRNModuleController* pController, CRNXmlElement* pElement);
    // Each entry's definition sends its requests, in order.
    virtual void requestAll(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams, CRNSLP* pSLP);
    virtual const CRNString& GetName() const;
    virtual void SetName(RN_CONST_STR szName);
    virtual int GetCount() const;

    CRNSLPPacketList(const CRNSLPPacketList&) = delete;
    CRNSLPPacketList& operator=(const CRNSLPPacketList&) = delete;

private:
    std::vector<CRNSLPAttrRqst*> m_entries;
    CRNString m_strName;
};
