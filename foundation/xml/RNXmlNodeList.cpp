// The ordered XML node list: lookups by index and identity, ownership and equality.
#include "RNXmlNodeList.h"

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

CRNXmlNodeList::CRNXmlNodeList(bool bOwning) : m_bOwning(bOwning) {}

CRNXmlNodeList::~CRNXmlNodeList()
{
    destroyAll();
}

IRNXmlNode* CRNXmlNodeList::GetItem(RN_LONG nIndex) const
{
    if (nIndex < 0 || nIndex >= GetLength())
        throw new ERNXmlException(RN_MODULE_STD, __FILE__, __LINE__, RN_XML_ERROR_INDEX, 0, nullptr, nullptr);
    NodeList::const_iterator it = m_nodes.begin();
    std::advance(it, nIndex);
    return *it;
}

RN_LONG CRNXmlNodeList::GetLength() const
{
    return static_cast<RN_LONG>(m_nodes.size());
}

CRNXmlNodeIterator CRNXmlNodeList::GetIterator()
{
    return CRNXmlNodeIterator(this);
}

CRNXmlNodeConstIterator CRNXmlNodeList::GetConstIterator() const
{
    return CRNXmlNodeConstIterator(this);
}

void CRNXmlNodeList::destroyAll()
{
    // The nodes leave the list first, so that no destructor meets a node being destroyed.
    NodeList nodes;
    nodes.swap(m_nodes);
    for (IRNXmlNode* pNode : nodes)
        DestroyNode(pNode);
}

void CRNXmlNodeList::Clear()
{
    destroyAll();
}

IRNXmlNode* CRNXmlNodeList::Append(IRNXmlNode* pNode)
{
    if (pNode == nullptr)
        throwArgument(__LINE__);
    m_nodes.push_back(pNode);
    return pNode;
}

IRNXmlNode* CRNXmlNodeList::Prepend(IRNXmlNode* pNode)
{
    if (pNode == nullptr)
        throwArgument(__LINE__);
    m_nodes.push_front(pNode);
    return pNode;
}

IRNXmlNode* CRNXmlNodeList::Remove(IRNXmlNode* pNode)
{
    if (pNode == nullptr)
        throwArgument(__LINE__);
    NodeList::iterator it = std::find(m_nodes.begin(), m_nodes.end(), pNode);
    if (it == m_nodes.end())
        return nullptr;
    m_nodes.erase(it);
    DestroyNode(pNode);
    return pNode;
}

IRNXmlNode* CRNXmlNodeList::Replace(IRNXmlNode* pNewNode, IRNXmlNode* pOldNode)
{
    if (pNewNode == nullptr || pOldNode == nullptr)
        throwArgument(__LINE__);
    NodeList::iterator it = std::find(m_nodes.begin(), m_nodes.end(), pOldNode);
    if (it == m_nodes.end())
        return nullptr;
    // A node that replaces itself stays as it is.
    if (pNewNode == pOldNode)
        return pOldNode;
    *it = pNewNode;
    DestroyNode(pOldNode);
    return pOldNode;
}

bool CRNXmlNodeList::IsEqual(const CRNXmlNodeList* pOther) const
{
    if (pOther == nullptr || pOther->m_nodes.size() != m_nodes.size())
        return false;
    NodeList::const_iterator theirs = pOther->m_nodes.begin();
    for (const IRNXmlNode* pNode : m_nodes)
    {
        const IRNXmlNode* pOtherNode = *theirs++;
        if (pNode == nullptr ? pOtherNode != nullptr : !pNode->IsEqualNode(pOtherNode))
            return false;
    }
    return true;
}

void CRNXmlNodeList::DestroyNode(IRNXmlNode* pNode)
{
    if (m_bOwning && pNode != nullptr)
        pNode->Destroy();
}
