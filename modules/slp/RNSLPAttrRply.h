// CRNSLPAttrRply, the table of reply attribute definitions by name.
#pragma once

#include "RNString.h"
#include "TRNStringKeyCollection.h"

#include <map>

class CRNModuleController;
class CRNSLPAttr;
class CRNXmlElement;

// Owns its definitions; a later "Attr" of a name replaces the earlier one.
class CRNSLPAttrRply
{
public:
    CRNSLPAttrRply();
    virtual ~CRNSLPAttrRply();

    // Enters every "Attr" child of an "AttrRply" element; other children are skipped.
    virtual void load(CRNModuleController* pController, CRNXmlElement* pElement);
    virtual CRNSLPAttr* createAttr(CRNModuleController* pController, CRNXmlElement* pElement);
    virtual CRNSLPAttr* findAttr(const CRNString& strName) const;
    virtual bool IsEmpty() const;

    CRNSLPAttrRply(const CRNSLPAttrRply&) = delete;
    CRNSLPAttrRply& operator=(const CRNSLPAttrRply&) = delete;

private:
    std::map<CRNString, CRNSLPAttr*, TRNKeyLess<CRNString>> m_mapAttr;
};
