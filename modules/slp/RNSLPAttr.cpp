// CRNSLPAttr: reading an "Attr" element of the define data.
#include "RNSLPAttr.h"

#include "RNDefineFormatException.h"
#include "RNXmlElement.h"

// Turns one define element into a reply attribute definition; until Analyzes has succeeded, a new
// object has no name, path or type, so the getters are of use only afterwards.
#define RN_THIS_FILE "RNSLPAttr"

namespace
{
struct TypeName
{
    const char* szName;
    RNSLPAttrType eType;
};
const TypeName kTypes[] = {
    {"Boolean", RNSLP_ATTR_BOOLEAN},         {"Integer", RNSLP_ATTR_INTEGER},
    {"String", RNSLP_ATTR_STRING},           {"Opaque", RNSLP_ATTR_OPAQUE},
    {"HexUInt32LE", RNSLP_ATTR_HEXUINT32LE}, {"HexUInt32BE", RNSLP_ATTR_HEXUINT32BE},
};

// The attribute's text; a missing or empty one is a define error naming the element.
CRNString required(CRNXmlElement* pElement, const char* szAttribute)
{
    CRNString strValue = pElement->GetAttribute(szAttribute);
    if (strValue.GetLength() == 0)
        throw new ERNDefineFormatException(RN_MODULE_SLP, RN_THIS_FILE, __LINE__,
                                           pElement->ToString(true).GetBuffer(), szAttribute);
    return strValue;
}
} // namespace

CRNSLPAttr::CRNSLPAttr()
    : m_strName(RN_ENCODING_UTF8), m_strPropertyPath(RN_ENCODING_UTF8), m_eType(RNSLP_ATTR_NONE)
{
}

CRNSLPAttr::~CRNSLPAttr() {}

// The texts are stored as they are read, so an exception over the type leaves name and path
// already set; CRNSLPAttrRply::createAttr discards such an object.
void CRNSLPAttr::Analyzes(CRNModuleController* pController, CRNXmlElement* pElement)
{
    m_strName = required(pElement, "name");
    m_strPropertyPath = required(pElement, "propertyPath");
    const CRNString strType = required(pElement, "type");
    // Set before the search, so that a text matching no entry ends as RNSLP_ATTR_NONE without an
    // error, while "Integer" ends as RNSLP_ATTR_INTEGER.
    m_eType = RNSLP_ATTR_NONE;
    for (const TypeName& type : kTypes)
    {
        if (strType.CompareText(type.szName) == 0)
            m_eType = type.eType;
    }
}

const CRNString& CRNSLPAttr::GetName() const
{
    return m_strName;
}

const CRNString& CRNSLPAttr::GetPropertyPath() const
{
    return m_strPropertyPath;
}

RNSLPAttrType CRNSLPAttr::GetType() const
{
    return m_eType;
}
