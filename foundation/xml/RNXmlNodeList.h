// CRNXmlNodeList, the ordered list of XML nodes that owns them or only refers to them.
#pragma once

#include "RNTypes.h"
#include "RNXmlNodeIterator.h"

#include <list>

class IRNXmlNode;

// An owning list destroys a node when it is removed, replaced or cleared, and every node
// when it is destroyed. A list that only collects results (GetElementsByTagName) does not own.
class CRNXmlNodeList
{
public:
    explicit CRNXmlNodeList(bool bOwning);
    virtual ~CRNXmlNodeList();

    // Raises ERNXmlException code 2 for an index outside the list.
    virtual IRNXmlNode* GetItem(RN_LONG nIndex) const;
    virtual RN_LONG GetLength() const;
    virtual CRNXmlNodeIterator GetIterator();
    virtual CRNXmlNodeConstIterator GetConstIterator() const;
    virtual void Clear();
    // Append, Prepend, Remove and Replace raise ERNXmlException code 4 for a null node.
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
    typedef std::list<IRNXmlNode*> NodeList;
    friend class CRNXmlNodeIterator;
    friend class TRNXmlNodeIterator<CRNXmlNodeList, NodeList::iterator>;
    friend class TRNXmlNodeIterator<const CRNXmlNodeList, NodeList::const_iterator>;

    // Takes every node out and hands each to DestroyNode.
    void destroyAll();

    NodeList m_nodes;
    bool m_bOwning;
};
