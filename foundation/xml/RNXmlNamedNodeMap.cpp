// The attribute map: lookups, replacement and removal by name.
#include "RNXmlNamedNodeMap.h"

#include "RNXmlAttribute.h"
#include "RNXmlException.h"
#include "RNXmlNode.h"

#include <algorithm>

namespace
{
void throwArgument(int nLine)
{
    throw new ERNXmlException(RN_MODULE_STD, __FILE__, nLine, RN_XML_ERROR_ARGUMENT, 0, nullptr, nullptr);
}
} // namespace

CRNXmlNamedNodeMap::CRNXmlNamedNodeMap(bool bOwning) : CRNXmlNodeList(bOwning) {}

CRNXmlNamedNodeMap::~CRNXmlNamedNodeMap()
{
    Clear();
}

void CRNXmlNamedNodeMap::Clear()
{
    destroyAll();
    m_names.clear();
}

IRNXmlNode* CRNXmlNamedNodeMap::Append(IRNXmlNode* pNode)
{
    return nullptr;
}

IRNXmlNode* CRNXmlNamedNodeMap::Prepend(IRNXmlNode* pNode)
{
    return nullptr;
}

IRNXmlNode* CRNXmlNamedNodeMap::Replace(IRNXmlNode* pNewNode, IRNXmlNode* pOldNode)
{
    return nullptr;
}

CRNXmlNamedNodeMap::NameIndex::iterator CRNXmlNamedNodeMap::find(const char* szName)
{
    return std::find_if(m_names.begin(), m_names.end(),
                        [szName](const NameIndex::value_type& entry) { return entry.first == szName; });
}

void CRNXmlNamedNodeMap::forget(IRNXmlNode* pNode)
{
    NameIndex::iterator it =
        std::find_if(m_names.begin(), m_names.end(),
                     [pNode](const NameIndex::value_type& entry) { return entry.second == pNode; });
    if (it != m_names.end())
        m_names.erase(it);
}

void CRNXmlNamedNodeMap::DestroyNode(IRNXmlNode* pNode)
{
    if (pNode == nullptr)
        return;
    forget(pNode);
    CRNXmlNodeList::DestroyNode(pNode);
}

IRNXmlNode* CRNXmlNamedNodeMap::GetNamedItem(const char* szName) const
{
    if (szName == nullptr)
        throwArgument(__LINE__);
    NameIndex::iterator it = const_cast<CRNXmlNamedNodeMap*>(this)->find(szName);
    return it != m_names.end() ? it->second : nullptr;
}

IRNXmlNode* CRNXmlNamedNodeMap::RemoveNamedItem(const char* szName)
{
    IRNXmlNode* pNode = GetNamedItem(szName);
    if (pNode == nullptr)
        return nullptr;
    for (CRNXmlNodeIterator it = GetIterator(); !it.IsEnd(); it.Next())
    {
        if (it.Get() == pNode)
        {
            it.Erase();
            break;
        }
    }
    return pNode;
}

IRNXmlNode* CRNXmlNamedNodeMap::SetNamedItem(const char* szName, IRNXmlNode* pNode)
{
    if (pNode == nullptr || szName == nullptr)
        throwArgument(__LINE__);
    NameIndex::iterator it = find(szName);
    if (it == m_names.end())
    {
        CRNXmlNodeList::Append(pNode);
        m_names.emplace_back(szName, pNode);
        return nullptr;
    }
    IRNXmlNode* pOld = it->second;
    if (pOld == pNode)
        return pOld; // already held under that name
    it->second = pNode;
    NodeList::iterator pos = std::find(m_nodes.begin(), m_nodes.end(), pOld);
    if (pos != m_nodes.end())
        *pos = pNode;
    else
        m_nodes.push_back(pNode);
    CRNXmlNodeList::DestroyNode(pOld);
    return pOld;
}

IRNXmlNode* CRNXmlNamedNodeMap::SetNamedItemNode(IRNXmlNode* pNode)
{
    if (pNode == nullptr)
        throwArgument(__LINE__);
    if (pNode->GetNodeType() == RN_XML_NODE_ATTRIBUTE)
        return SetNamedItem(static_cast<CRNXmlAttribute*>(pNode)->GetNameRef().GetBuffer(), pNode);
    return SetNamedItem(pNode->GetNodeName().GetBuffer(), pNode);
}
