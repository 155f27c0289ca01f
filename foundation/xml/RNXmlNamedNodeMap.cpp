// The attribute map: lookups, replacement and removal by name.
#include "RNXmlNamedNodeMap.h"

#include "RNXmlAttribute.h"
#include "RNXmlElement.h"
#include "RNXmlException.h"
#include "RNXmlName.h"
#include "RNXmlNode.h"

namespace
{
// Keeps an element's attributes reachable by name, in one of two storages chosen by m_bOwning. An
// owning map links its nodes through the nodes' own pointers and keeps the key in m_pKey; a map
// that merely refers to nodes keeps node and key together in m_pEntries. The two setters check
// their arguments, obtain a key carrying one reference and hand both to enter, which appends or
// replaces. Loaded attributes bypass that path through appendNamed. Lookups compare keys in list
// order, not the nodes' current names.
void throwArgument(int nLine)
{
    throw new ERNXmlException(RN_MODULE_STD, __FILE__, nLine, RN_XML_ERROR_ARGUMENT, 0, nullptr, nullptr);
}
} // namespace

// The result carries one reference, which the caller must release or hand on. AddRef leaves a
// shared name unchanged, so both kinds of name are treated alike. A node without a name entry gets
// a fresh counted name built from GetNodeName.
CRNXmlName* CRNXmlNamedNodeMap::ownNameOf(const IRNXmlNode* pNode)
{
    CRNXmlName* pName = nullptr;
    if (pNode->GetNodeType() == RN_XML_NODE_ATTRIBUTE)
        pName = static_cast<const CRNXmlAttribute*>(pNode)->nameEntry();
    else if (pNode->GetNodeType() == RN_XML_NODE_ELEMENT)
        pName = static_cast<const CRNXmlElement*>(pNode)->nameEntry();
    if (pName != nullptr)
    {
        pName->AddRef();
        return pName;
    }
    CRNString strName = pNode->GetNodeName();
    return CRNXmlName::MakeCounted(strName.GetBuffer(), strName.GetLength());
}

CRNXmlNamedNodeMap::CRNXmlNamedNodeMap(bool bOwning) : CRNXmlNodeList(bOwning) {}

// Clearing happens here because virtual calls made during it still reach this class's overrides;
// from the base destructor they no longer would.
CRNXmlNamedNodeMap::~CRNXmlNamedNodeMap()
{
    Clear();
}

void CRNXmlNamedNodeMap::Clear()
{
    destroyAll();
}

// The node is neither linked nor destroyed, so it stays with the caller.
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

void CRNXmlNamedNodeMap::DestroyNode(IRNXmlNode* pNode)
{
    if (pNode == nullptr)
        return;
    // The key is set to null after its release because the node's destructor releases a key it
    // still finds. Without ownership m_pKey is left alone, as it may belong to the owning map that
    // holds the node.
    if (m_bOwning && pNode->m_pKey != nullptr)
    {
        pNode->m_pKey->Release();
        pNode->m_pKey = nullptr;
    }
    CRNXmlNodeList::DestroyNode(pNode);
}

IRNXmlNode* CRNXmlNamedNodeMap::find(const char* pBytes, RN_LONG nLength) const
{
    if (m_bOwning)
    {
        for (IRNXmlNode* p = m_pFirst; p != nullptr; p = p->m_pNext)
        {
            if (p->m_pKey != nullptr && p->m_pKey->Equals(pBytes, nLength))
                return p;
        }
        return nullptr;
    }
    RN_LONG nIndex = findEntry(pBytes, nLength);
    return nIndex >= 0 ? (*m_pEntries)[static_cast<size_t>(nIndex)].pNode : nullptr;
}

RN_LONG CRNXmlNamedNodeMap::findEntry(const char* pBytes, RN_LONG nLength) const
{
    if (m_pEntries == nullptr)
        return -1;
    for (size_t i = 0; i < m_pEntries->size(); ++i)
    {
        const CRNXmlName* pKey = (*m_pEntries)[i].pKey;
        if (pKey != nullptr && pKey->Equals(pBytes, nLength))
            return static_cast<RN_LONG>(i);
    }
    return -1;
}

IRNXmlNode* CRNXmlNamedNodeMap::GetNamedItem(const char* szName) const
{
    if (szName == nullptr)
        throwArgument(__LINE__);
    return find(szName, RNStrLen(szName));
}

IRNXmlNode* CRNXmlNamedNodeMap::RemoveNamedItem(const char* szName)
{
    IRNXmlNode* pNode = GetNamedItem(szName);
    if (pNode == nullptr)
        return nullptr;
    // The search goes by node, since the name has already been resolved. The loop ends at the
    // erase, so the iterator is not used afterwards.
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
    RN_LONG nLength = RNStrLen(szName);
    IRNXmlNode* pOld = find(szName, nLength);
    // This test precedes the check for linked nodes, because a node already in this map is itself
    // linked.
    if (pOld == pNode)
        return pOld; // already held under that name
    if (m_bOwning)
        checkUnlinked(pNode, __LINE__);
    // A map that only refers to its nodes must not keep names of an arena it does not hold.
    CRNXmlName* pKey =
        m_bOwning ? pNode->makeName(szName, nLength) : CRNXmlName::MakeCounted(szName, nLength);
    return enter(pKey, pNode);
}

IRNXmlNode* CRNXmlNamedNodeMap::SetNamedItemNode(IRNXmlNode* pNode)
{
    if (pNode == nullptr)
        throwArgument(__LINE__);
    // From here the key's reference is held, so each way out releases it or passes it to enter.
    CRNXmlName* pKey = ownNameOf(pNode);
    IRNXmlNode* pOld = find(pKey->GetBytes(), pKey->GetLength());
    if (pOld == pNode)
    {
        pKey->Release();
        return pOld;
    }
    if (m_bOwning && pNode->m_bLinked)
    {
        pKey->Release();
        throwArgument(__LINE__);
    }
    if (!m_bOwning && pKey->IsShared())
    {
        CRNXmlName* pCounted = CRNXmlName::MakeCounted(pKey->GetBytes(), pKey->GetLength());
        pKey->Release();
        pKey = pCounted;
    }
    return enter(pKey, pNode);
}

IRNXmlNode* CRNXmlNamedNodeMap::enter(CRNXmlName* pKey, IRNXmlNode* pNode)
{
    // The search must run before the new node is linked, or it could find the new node instead of
    // the old one.
    IRNXmlNode* pOld = find(pKey->GetBytes(), pKey->GetLength());
    if (m_bOwning)
    {
        pNode->m_pKey = pKey;
        if (pOld == nullptr)
        {
            linkLast(pNode);
            return nullptr;
        }
        // Linking before unlinking keeps the position: replacing b in a, b, c gives a, new, b, c
        // and then a, new, c.
        linkBefore(pOld, pNode);
        unlink(pOld);
    }
    else
    {
        Entry entry = {pNode, pKey};
        if (pOld == nullptr)
        {
            entries().push_back(entry);
            ++m_nLength;
            return nullptr;
        }
        // The entry is overwritten in place, so order and m_nLength stay as they were; the old
        // key's reference goes first.
        RN_LONG nIndex = findEntry(pKey->GetBytes(), pKey->GetLength());
        (*m_pEntries)[static_cast<size_t>(nIndex)].pKey->Release();
        (*m_pEntries)[static_cast<size_t>(nIndex)] = entry;
    }
    DestroyNode(pOld);
    return pOld;
}

// Needs an owning map and takes over the name's reference. No search is made: with a duplicate
// name, find would keep answering the earlier node.
void CRNXmlNamedNodeMap::appendNamed(IRNXmlNode* pNode, CRNXmlName* pName)
{
    pNode->m_pKey = pName;
    linkLoaded(pNode);
}
