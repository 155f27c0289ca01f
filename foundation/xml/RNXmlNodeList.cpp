// The ordered XML node list: lookups by index and identity, ownership and equality.
#include "RNXmlNodeList.h"

#include "RNException.h"
#include "RNXmlArena.h"
#include "RNXmlDocument.h"
#include "RNXmlElement.h"
#include "RNXmlException.h"
#include "RNXmlName.h"
#include "RNXmlNode.h"

#include <new>

namespace
{
// Keeps nodes in order in one of two forms, picked by m_bOwning: a doubly linked chain through the
// nodes themselves, or an array of entries with optional keys. Public calls check their arguments
// and membership first, then use link and entry helpers that check nothing. Changes to an owning
// chain are reported to the owner's arena before the links move. A node leaves the list before it
// reaches DestroyNode, and m_nLength is kept by hand in both forms.
void throwArgument(int nLine)
{
    throw new ERNXmlException(RN_MODULE_STD, __FILE__, nLine, RN_XML_ERROR_ARGUMENT, 0, nullptr, nullptr);
}
} // namespace

CRNXmlNodeList::~CRNXmlNodeList()
{
    // DestroyNode is virtual, but during destruction the call reaches this class's version, not an
    // override in a derived class.
    destroyAll();
    delete m_pEntries;
}

std::vector<CRNXmlNodeList::Entry>& CRNXmlNodeList::entries()
{
    if (m_pEntries == nullptr)
    {
        m_pEntries = new (std::nothrow) std::vector<Entry>();
        if (m_pEntries == nullptr)
            throw new ERNMemoryAllocException(RN_MODULE_STD, __FILE__, __LINE__);
    }
    return *m_pEntries;
}

RNXmlNodePosition CRNXmlNodeList::first() const
{
    // Both halves are set, but an owning list reads just pNode and the other kind just nIndex.
    RNXmlNodePosition position = {m_pFirst, 0};
    return position;
}

bool CRNXmlNodeList::isEnd(const RNXmlNodePosition& position) const
{
    if (m_bOwning)
        return position.pNode == nullptr;
    // A list that never received an entry has no array yet and counts as being at its end.
    return m_pEntries == nullptr || position.nIndex >= static_cast<RN_LONG>(m_pEntries->size());
}

void CRNXmlNodeList::next(RNXmlNodePosition& position) const
{
    if (m_bOwning)
        position.pNode = position.pNode->m_pNext;
    else
        ++position.nIndex;
}

IRNXmlNode* CRNXmlNodeList::at(const RNXmlNodePosition& position) const
{
    // There is no range check, so callers test isEnd first; an index at the end would read past
    // the array.
    return m_bOwning ? position.pNode : (*m_pEntries)[static_cast<size_t>(position.nIndex)].pNode;
}

void CRNXmlNodeList::eraseAt(RNXmlNodePosition& position)
{
    if (m_bOwning)
    {
        IRNXmlNode* pNode = position.pNode;
        // The step forward comes before unlink, which clears the node's m_pNext, and before the
        // node may be destroyed.
        position.pNode = pNode->m_pNext;
        unlink(pNode);
        DestroyNode(pNode);
        return;
    }
    IRNXmlNode* pNode = (*m_pEntries)[static_cast<size_t>(position.nIndex)].pNode;
    // The index stays as it is: with A, B, C and index 1, erasing B moves C to index 1, so the
    // position already stands on the next node.
    eraseEntry(position.nIndex);
    DestroyNode(pNode);
}

void CRNXmlNodeList::insertAt(RNXmlNodePosition& position, IRNXmlNode* pNode)
{
    if (m_bOwning)
    {
        checkUnlinked(pNode, __LINE__);
        linkBefore(position.pNode, pNode);
        position.pNode = pNode;
        return;
    }
    std::vector<Entry>& list = entries();
    Entry entry = {pNode, nullptr};
    // Later entries move up by one, so the unchanged index now stands on the new node. An index
    // equal to the size appends.
    list.insert(list.begin() + position.nIndex, entry);
    ++m_nLength;
}

void CRNXmlNodeList::noteChange() const
{
    if (m_pOwner == nullptr)
        return;
    // A document is asked for its own arena field, any other owner for the arena it belongs to. A
    // list without an owner has nobody to tell.
    CRNXmlArena* pArena = m_pOwner->typeOf() == RN_XML_NODE_DOCUMENT
                              ? static_cast<const CRNXmlDocument*>(m_pOwner)->m_pArena
                              : m_pOwner->arenaOf();
    if (pArena != nullptr)
        pArena->NoteChange();
}

// A null pBefore means the end of the list. With A, C and B put before C, B takes C as next and A
// as previous, then A and C are turned to B. C's old m_pPrev must be read before it is
// overwritten.
void CRNXmlNodeList::linkBefore(IRNXmlNode* pBefore, IRNXmlNode* pNode)
{
    if (pBefore == nullptr)
    {
        linkLast(pNode);
        return;
    }
    noteChange();
    pNode->m_pNext = pBefore;
    pNode->m_pPrev = pBefore->m_pPrev;
    if (pBefore->m_pPrev != nullptr)
        pBefore->m_pPrev->m_pNext = pNode;
    else
        m_pFirst = pNode;
    pBefore->m_pPrev = pNode;
    pNode->m_bLinked = true;
    ++m_nLength;
}

void CRNXmlNodeList::linkLast(IRNXmlNode* pNode)
{
    noteChange();
    linkLoaded(pNode);
}

// The node must be in this list, since its neighbours or this list's ends are rewritten. A sole
// node leaves both ends null. Clearing its links and mark lets an owning list accept the node
// again.
void CRNXmlNodeList::unlink(IRNXmlNode* pNode)
{
    noteChange();
    if (pNode->m_pPrev != nullptr)
        pNode->m_pPrev->m_pNext = pNode->m_pNext;
    else
        m_pFirst = pNode->m_pNext;
    if (pNode->m_pNext != nullptr)
        pNode->m_pNext->m_pPrev = pNode->m_pPrev;
    else
        m_pLast = pNode->m_pPrev;
    pNode->m_pPrev = pNode->m_pNext = nullptr;
    pNode->m_bLinked = false;
    --m_nLength;
}

// With A, B here and pRest X, the result is the chain A, B, X. An empty list gives pRest back
// unchanged. The nodes keep m_bLinked set, so the caller has to clear it on each one, as
// destroyAll does.
IRNXmlNode* CRNXmlNodeList::takeChain(IRNXmlNode* pRest)
{
    if (m_pFirst == nullptr)
        return pRest;
    noteChange();
    IRNXmlNode* pFirst = m_pFirst;
    m_pLast->m_pNext = pRest;
    if (pRest != nullptr)
        pRest->m_pPrev = m_pLast;
    m_pFirst = m_pLast = nullptr;
    m_nLength = 0;
    return pFirst;
}

bool CRNXmlNodeList::holds(const IRNXmlNode* pNode) const
{
    if (!m_bOwning || !pNode->m_bLinked)
        return false;
    // The first node of the chain the node is linked in tells the list.
    const IRNXmlNode* p = pNode;
    // The walk back takes as many steps as there are nodes in front, so removing or replacing late
    // nodes in a long list costs more.
    while (p->m_pPrev != nullptr)
        p = p->m_pPrev;
    return p == m_pFirst;
}

void CRNXmlNodeList::checkUnlinked(const IRNXmlNode* pNode, int nLine)
{
    // A node in two owning lists would be destroyed twice.
    if (pNode->m_bLinked)
        throwArgument(nLine);
}

// Compares pointers, not content. A list that does not own may hold a node twice; the first match
// wins, so Remove takes out one entry and leaves the other.
RN_LONG CRNXmlNodeList::indexOf(const IRNXmlNode* pNode) const
{
    if (m_pEntries == nullptr)
        return -1;
    for (size_t i = 0; i < m_pEntries->size(); ++i)
    {
        if ((*m_pEntries)[i].pNode == pNode)
            return static_cast<RN_LONG>(i);
    }
    return -1;
}

void CRNXmlNodeList::eraseEntry(RN_LONG nIndex)
{
    // The key is read before erase overwrites or drops the entry, and its reference is released
    // once the list no longer shows it.
    CRNXmlName* pKey = (*m_pEntries)[static_cast<size_t>(nIndex)].pKey;
    m_pEntries->erase(m_pEntries->begin() + nIndex);
    --m_nLength;
    if (pKey != nullptr)
        pKey->Release();
}

IRNXmlNode* CRNXmlNodeList::GetItem(RN_LONG nIndex) const
{
    if (nIndex < 0 || nIndex >= GetLength())
        throw new ERNXmlException(RN_MODULE_STD, __FILE__, __LINE__, RN_XML_ERROR_INDEX, 0, nullptr, nullptr);
    if (!m_bOwning)
        return (*m_pEntries)[static_cast<size_t>(nIndex)].pNode;
    // Index 3 takes three steps from the first node, so reading a whole owning list by index costs
    // quadratic time; an iterator moves one link at a time.
    IRNXmlNode* p = m_pFirst;
    for (RN_LONG i = 0; i < nIndex; ++i)
        p = p->m_pNext;
    return p;
}

RN_LONG CRNXmlNodeList::GetLength() const
{
    return m_nLength;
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
    if (m_bOwning)
    {
        if (m_pFirst != nullptr)
            noteChange();
        IRNXmlNode* p = m_pFirst;
        m_pFirst = m_pLast = nullptr;
        m_nLength = 0;
        while (p != nullptr)
        {
            // The next node is saved first, because the links are cleared below and the node may
            // be gone after DestroyNode.
            IRNXmlNode* pNext = p->m_pNext;
            p->m_pPrev = p->m_pNext = nullptr;
            p->m_bLinked = false;
            // An element's attributes and children join the chain before it goes, so that a
            // deep tree is taken apart in a loop instead of a recursion as deep as the tree.
            if (p->typeOf() == RN_XML_NODE_ELEMENT)
            {
                CRNXmlElement* pElement = static_cast<CRNXmlElement*>(p);
                // Children go in front of the rest, then attributes in front of those. For an
                // element with attribute a and child c, followed by F, the loop goes on with a, c,
                // F. Both lists are empty when the element is destroyed.
                pNext = pElement->m_children.takeChain(pNext);
                pNext = pElement->m_attributes.takeChain(pNext);
            }
            DestroyNode(p);
            p = pNext;
        }
        return;
    }
    if (m_pEntries == nullptr)
        return;
    std::vector<Entry> nodes;
    // The entries move into a local array, so this list is already empty while keys are released
    // and DestroyNode runs.
    nodes.swap(*m_pEntries);
    m_nLength = 0;
    for (const Entry& entry : nodes)
    {
        if (entry.pKey != nullptr)
            entry.pKey->Release();
        DestroyNode(entry.pNode);
    }
}

void CRNXmlNodeList::Clear()
{
    destroyAll();
}

IRNXmlNode* CRNXmlNodeList::Append(IRNXmlNode* pNode)
{
    if (pNode == nullptr)
        throwArgument(__LINE__);
    if (m_bOwning)
    {
        checkUnlinked(pNode, __LINE__);
        linkLast(pNode);
        return pNode;
    }
    // Entries added by position carry no key, which is why eraseEntry and destroyAll test for null
    // before releasing one.
    Entry entry = {pNode, nullptr};
    entries().push_back(entry);
    ++m_nLength;
    return pNode;
}

IRNXmlNode* CRNXmlNodeList::Prepend(IRNXmlNode* pNode)
{
    if (pNode == nullptr)
        throwArgument(__LINE__);
    if (m_bOwning)
    {
        checkUnlinked(pNode, __LINE__);
        // In an empty list m_pFirst is null, and linkBefore then appends, which also sets both
        // ends.
        linkBefore(m_pFirst, pNode);
        return pNode;
    }
    Entry entry = {pNode, nullptr};
    entries().insert(entries().begin(), entry);
    ++m_nLength;
    return pNode;
}

IRNXmlNode* CRNXmlNodeList::Remove(IRNXmlNode* pNode)
{
    if (pNode == nullptr)
        throwArgument(__LINE__);
    if (m_bOwning)
    {
        // unlink trusts its caller: a node from another list would change that list's links but
        // this list's length.
        if (!holds(pNode))
            return nullptr;
        unlink(pNode);
    }
    else
    {
        RN_LONG nIndex = indexOf(pNode);
        if (nIndex < 0)
            return nullptr;
        eraseEntry(nIndex);
    }
    DestroyNode(pNode);
    return pNode;
}

IRNXmlNode* CRNXmlNodeList::Replace(IRNXmlNode* pNewNode, IRNXmlNode* pOldNode)
{
    if (pNewNode == nullptr || pOldNode == nullptr)
        throwArgument(__LINE__);
    if (m_bOwning)
    {
        if (!holds(pOldNode))
            return nullptr;
        // A node that replaces itself stays as it is.
        if (pNewNode == pOldNode)
            return pOldNode;
        // This check follows the self test, since a node replacing itself is already linked and
        // would raise here. It precedes any change, so a refused node leaves the list as it was.
        checkUnlinked(pNewNode, __LINE__);
        // The old node marks the place until the new one is in: A, B, C becomes A, X, B, C and
        // then A, X, C.
        linkBefore(pOldNode, pNewNode);
        unlink(pOldNode);
    }
    else
    {
        // The entry is changed in place, so its position and key stay while its node pointer is
        // exchanged.
        RN_LONG nIndex = indexOf(pOldNode);
        if (nIndex < 0)
            return nullptr;
        if (pNewNode == pOldNode)
            return pOldNode;
        (*m_pEntries)[static_cast<size_t>(nIndex)].pNode = pNewNode;
    }
    DestroyNode(pOldNode);
    return pOldNode;
}

bool CRNXmlNodeList::IsEqual(const CRNXmlNodeList* pOther) const
{
    if (pOther == nullptr || pOther->GetLength() != GetLength())
        return false;
    // Order counts, and two empty lists are equal. Each list moves its own position, so an owning
    // list can be compared with one that only refers to nodes. Equal lengths make one end test
    // enough.
    RNXmlNodePosition mine = first();
    RNXmlNodePosition theirs = pOther->first();
    for (; !isEnd(mine); next(mine), pOther->next(theirs))
    {
        const IRNXmlNode* pNode = at(mine);
        const IRNXmlNode* pOtherNode = pOther->at(theirs);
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
