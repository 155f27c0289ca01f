// TRNXmlNodeIterator and its two named forms, the iterators over the XML node lists.
#pragma once

#include "RNTypes.h"

class IRNXmlNode;
class CRNXmlNodeList;

// Where an iterator stands: on a node of an owning list (null at its end), or on an index
// of a list that only refers to its nodes.
struct RNXmlNodePosition
{
    IRNXmlNode* pNode;
    RN_LONG nIndex;
};

// A value that stands on one entry of a node list; it owns nothing. A new iterator
// stands on the first node; one made over no list is at its end for good.
template <class TList, class TPosition> class TRNXmlNodeIterator
{
public:
    explicit TRNXmlNodeIterator(TList* pList);
    virtual ~TRNXmlNodeIterator() {}

    virtual bool IsEnd() const;
    virtual void Next();
    virtual IRNXmlNode* Get() const;

protected:
    TList* m_pList;
    TPosition m_position;
};

class CRNXmlNodeIterator : public TRNXmlNodeIterator<CRNXmlNodeList, RNXmlNodePosition>
{
public:
    explicit CRNXmlNodeIterator(CRNXmlNodeList* pList);

    // Destroys the current node through the list (when it owns its nodes), takes it out
    // and stands on the next node; nothing at the end.
    virtual void Erase();
    // Puts the node in front of the current position and stands on it; a null node, or
    // one that an owning list already holds, raises ERNXmlException code 4.
    virtual void Insert(IRNXmlNode* pNode);
};

class CRNXmlNodeConstIterator : public TRNXmlNodeIterator<const CRNXmlNodeList, RNXmlNodePosition>
{
public:
    explicit CRNXmlNodeConstIterator(const CRNXmlNodeList* pList);
};
