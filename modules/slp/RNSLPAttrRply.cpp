// CRNSLPAttrRply: the reply attribute definitions of the "AttrRply" elements.
#include "RNSLPAttrRply.h"

#include "RNSLPAttr.h"
#include "RNXmlElement.h"
#include "RNXmlNodeList.h"

#include <memory>

// Keeps reply attribute definitions in a map that owns them: load turns Attr children into
// definitions filed under their names, findAttr lends the pointers out, and the destructor frees
// them.
CRNSLPAttrRply::CRNSLPAttrRply() {}

CRNSLPAttrRply::~CRNSLPAttrRply()
{
    for (auto& entry : m_mapAttr)
        delete entry.second;
    m_mapAttr.clear();
}

void CRNSLPAttrRply::load(CRNModuleController* pController, CRNXmlElement* pElement)
{
    for (CRNXmlNodeIterator it = pElement->GetChildNodes()->GetIterator(); !it.IsEnd(); it.Next())
    {
        IRNXmlNode* pNode = it.Get();
        if (pNode->GetNodeType() != RN_XML_NODE_ELEMENT || pNode->GetNodeName().CompareText("Attr") != 0)
            continue;
        std::unique_ptr<CRNSLPAttr> attr(createAttr(pController, static_cast<CRNXmlElement*>(pNode)));
        // A new name gets a null slot, which delete ignores; a repeated one has its old object
        // freed, so pointers found earlier for that name become invalid. The unique_ptr holds the
        // new object until the slot exists.
        CRNSLPAttr*& pSlot = m_mapAttr[attr->GetName()];
        delete pSlot;
        pSlot = attr.release();
    }
}

CRNSLPAttr* CRNSLPAttrRply::createAttr(CRNModuleController* pController, CRNXmlElement* pElement)
{
    std::unique_ptr<CRNSLPAttr> attr(new CRNSLPAttr());
    attr->Analyzes(pController, pElement);
    return attr.release();
}

CRNSLPAttr* CRNSLPAttrRply::findAttr(const CRNString& strName) const
{
    auto found = m_mapAttr.find(strName);
    return found == m_mapAttr.end() ? nullptr : found->second;
}

bool CRNSLPAttrRply::IsEmpty() const
{
    return m_mapAttr.empty();
}
