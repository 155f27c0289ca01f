// CRNXmlNodeList, the ordered list of XML nodes that owns them or only refers to them.
#pragma once

#include "RNTypes.h"
#include "RNXmlNode.h"
#include "RNXmlNodeIterator.h"

#include <vector>

class IRNXmlNode;
class CRNXmlName;

// An owning list destroys a node when it is removed, replaced or cleared, and every node
// when it is destroyed. A list that only collects results (GetElementsByTagName) does not own.
// An owning list links its nodes through the nodes themselves, so a node can be held by one
// owning list at a time; a list that only refers to its nodes keeps them in an array.
class CRNXmlNodeList
{
public:
    explicit CRNXmlNodeList(bool bOwning)
        : m_pOwner(nullptr), m_pFirst(nullptr), m_pLast(nullptr), m_pEntries(nullptr), m_nLength(0),
          m_bOwning(bOwning)
    {
    }
    virtual ~CRNXmlNodeList();

    // Raises ERNXmlException code 2 for an index outside the list.
    virtual IRNXmlNode* GetItem(RN_LONG nIndex) const;
    virtual RN_LONG GetLength() const;
    virtual CRNXmlNodeIterator GetIterator();
    virtual CRNXmlNodeConstIterator GetConstIterator() const;
    virtual void Clear();
    // Append, Prepend, Remove and Replace raise ERNXmlException code 4 for a null node;
    // Append, Prepend and Replace also for a new node that an owning list already holds.
    virtual IRNXmlNode* Append(IRNXmlNode* pNode);
    virtual IRNXmlNode* Prepend(IRNXmlNode* pNode);
    // Answers the node as a found mark (it is destroyed when the list owns it), or null.
    virtual IRNXmlNode* Remove(IRNXmlNode* pNode);
    // Puts the new node in the old one's place; answers the old one as a found mark, or
    // null when it is not in the list (the list is then unchanged).
    virtual IRNXmlNode* Replace(IRNXmlNode* pNewNode, IRNXmlNode* pOldNode);
    virtual bool IsEqual(const CRNXmlNodeList* pOther) const;
    // Destroys the node when the list owns its nodes.
    virtual void DestroyNode(IRNXmlNode* pNode);

    bool IsOwning() const { return m_bOwning; }

    CRNXmlNodeList(const CRNXmlNodeList&) = delete;
    CRNXmlNodeList& operator=(const CRNXmlNodeList&) = delete;

protected:
    friend class IRNXmlNode;
    friend class CRNXmlDocument;
    friend class CRNXmlLoader;
    friend class CRNXmlElement;
    friend class CRNXmlNodeIterator;
    friend class TRNXmlNodeIterator<CRNXmlNodeList, RNXmlNodePosition>;
    friend class TRNXmlNodeIterator<const CRNXmlNodeList, RNXmlNodePosition>;

    // A node of a list that does not own, with the key a named map entered it under.
    struct Entry
    {
        IRNXmlNode* pNode;
        CRNXmlName* pKey;
    };

    // The iterators' steps.
    RNXmlNodePosition first() const;
    bool isEnd(const RNXmlNodePosition& position) const;
    void next(RNXmlNodePosition& position) const;
    IRNXmlNode* at(const RNXmlNodePosition& position) const;
    void eraseAt(RNXmlNodePosition& position);
    void insertAt(RNXmlNodePosition& position, IRNXmlNode* pNode);

    // The node whose list this is (an element's attributes or children, a document's
    // children), or null for a list of its own.
    void setOwner(IRNXmlNode* pOwner) { m_pOwner = pOwner; }
    // Tells the arena of the owner's document that its tree is no longer as loaded.
    void noteChange() const;

    // Owning lists: the first node, and links made and undone without any check.
    IRNXmlNode* firstNode() const { return m_pFirst; }
    void linkBefore(IRNXmlNode* pBefore, IRNXmlNode* pNode);
    void linkLast(IRNXmlNode* pNode);
    void unlink(IRNXmlNode* pNode);
    // The loader's append, which leaves the tree as loaded.
    void linkLoaded(IRNXmlNode* pNode)
    {
        pNode->m_pNext = nullptr;
        pNode->m_pPrev = m_pLast;
        if (m_pLast != nullptr)
            m_pLast->m_pNext = pNode;
        else
            m_pFirst = pNode;
        m_pLast = pNode;
        pNode->m_bLinked = true;
        ++m_nLength;
    }
    // Hands the chain of nodes over, followed by pRest, and is empty after it.
    IRNXmlNode* takeChain(IRNXmlNode* pRest);
    // True when this owning list holds the node.
    bool holds(const IRNXmlNode* pNode) const;
    // Raises code 4 for a node that an owning list holds already.
    static void checkUnlinked(const IRNXmlNode* pNode, int nLine);

    // Lists that do not own: the entries, made on first use.
    std::vector<Entry>& entries();
    RN_LONG indexOf(const IRNXmlNode* pNode) const;
    void eraseEntry(RN_LONG nIndex);

    // Takes every node out and hands each to DestroyNode.
    void destroyAll();

    IRNXmlNode* m_pOwner;
    IRNXmlNode* m_pFirst;
    IRNXmlNode* m_pLast;
    std::vector<Entry>* m_pEntries;
    RN_LONG m_nLength;
    bool m_bOwning;
};
