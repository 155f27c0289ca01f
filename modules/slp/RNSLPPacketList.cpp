// CRNSLPPacketList: reading a "PacketList" element and running its entries.
#include "RNSLPPacketList.h"

#include "RNSLP.h"
#include "RNSLPAttrRqst.h"
#include "RNXmlElement.h"
#include "RNXmlNodeList.h"

#include <memory>

// Loads request names from XML and, on each run, looks every name up in the CRNSLP it is given,
// letting the definition found there send. The entries serve as names only and never send
// themselves.
CRNSLPPacketList::CRNSLPPacketList() : m_strName(RN_ENCODING_UTF8) {}

CRNSLPPacketList::~CRNSLPPacketList()
{
    for (CRNSLPAttrRqst* pEntry : m_entries)
        delete pEntry;
    m_entries.clear();
}

void CRNSLPPacketList::load(CRNModuleController* pController, CRNXmlElement* pElement)
{
    for (CRNXmlNodeIterator it = pElement->GetChildNodes()->GetIterator(); !it.IsEnd(); it.Next())
    {
        IRNXmlNode* pNode = it.Get();
        if (pNode->GetNodeType() != RN_XML_NODE_ELEMENT || pNode->GetNodeName().CompareText("AttrRqst") != 0)
            continue;
        // The entry belongs to the list before it loads, so a failing load leaks nothing.
        std::unique_ptr<CRNSLPAttrRqst> entry(new CRNSLPAttrRqst());
        m_entries.push_back(entry.get());
        // The unique_ptr gives up the entry before load runs. The vector already holds the
        // pointer, so a throwing load would otherwise have the entry deleted twice.
        entry.release()->load(pController, static_cast<CRNXmlElement*>(pNode), true);
    }
}

void CRNSLPPacketList::requestAll(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams, CRNSLP* pSLP)
{
    // Names are neither merged nor remembered, so one that is listed twice sends its requests
    // twice.
    for (CRNSLPAttrRqst* pEntry : m_entries)
    {
        CRNSLPAttrRqst* pDefinition = pSLP->findAttrRqst(pEntry->GetName());
        if (pDefinition != nullptr)
            pDefinition->Request(pInstance, pParams, pSLP);
    }
}

const CRNString& CRNSLPPacketList::GetName() const
{
    return m_strName;
}

void CRNSLPPacketList::SetName(RN_CONST_STR szName)
{
    m_strName.AssignText(szName);
}

int CRNSLPPacketList::GetCount() const
{
    return static_cast<int>(m_entries.size());
}
