// CRNSLPAttr, one expected reply attribute: its tag, the target property it fills and its value type.
#pragma once

#include "RNSLPTypes.h"
#include "RNString.h"

class CRNModuleController;
class CRNXmlElement;

// Read from an "Attr" element below "AttrRply" of the "SLP" define node; the module
// library keeps the definitions by name and only reads them afterwards, from any thread.
class CRNSLPAttr
{
public:
    CRNSLPAttr();
    virtual ~CRNSLPAttr();

    // Reads "name", "propertyPath" and "type"; a missing or empty one raises
    // ERNDefineFormatException naming it. A type text other than the six names leaves
    // the definition without a type, and such an attribute is never written.
    virtual void Analyzes(CRNModuleController* pController, CRNXmlElement* pElement);
    virtual const CRNString& GetName() const;
    virtual const CRNString& GetPropertyPath() const;
    virtual RNSLPAttrType GetType() const;

    CRNSLPAttr(const CRNSLPAttr&) = delete;
    CRNSLPAttr& operator=(const CRNSLPAttr&) = delete;

private:
    CRNString m_strName;
    CRNString m_strPropertyPath;
    RNSLPAttrType m_eType;
};
