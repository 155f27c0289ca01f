// CRNXmlNamedNodeMap, the attribute map of an element: a node list in insertion order with lookups by name.
#pragma once

#include "RNXmlNodeList.h"

class CRNXmlName;

// Nodes enter the map only by name (SetNamedItem, SetNamedItemNode); Append, Prepend and
// Replace of the list do nothing here. Each node keeps the name it was entered under, even
// when it is renamed later. An element has few attributes, so lookups go through the list
// in order.
class CRNXmlNamedNodeMap : public CRNXmlNodeList
{
public:
    explicit CRNXmlNamedNodeMap(bool bOwning);
    ~CRNXmlNamedNodeMap() override;

    void Clear() override;
    IRNXmlNode* Append(IRNXmlNode* pNode) override;
    IRNXmlNode* Prepend(IRNXmlNode* pNode) override;
    IRNXmlNode* Replace(IRNXmlNode* pNewNode, IRNXmlNode* pOldNode) override;
    // Takes the node's name out of the map, then destroys it when the map owns its nodes.
    void DestroyNode(IRNXmlNode* pNode) override;

    // The node of that name or null; a null name raises ERNXmlException code 4.
    virtual IRNXmlNode* GetNamedItem(const char* szName) const;
    // Erases the node of that name; answers it as a found mark, or null.
    virtual IRNXmlNode* RemoveNamedItem(const char* szName);
    // Enters the node under the name: a previous node of that name is replaced in its
    // place (and destroyed when owning) and answered as a found mark; otherwise the node
    // is appended and null answered. A null node, or one that another owning list holds,
    // raises ERNXmlException code 4.
    virtual IRNXmlNode* SetNamedItem(const char* szName, IRNXmlNode* pNode);
    // SetNamedItem under the node's own name.
    virtual IRNXmlNode* SetNamedItemNode(IRNXmlNode* pNode);

private:
    friend class CRNXmlDocument;
    friend class CRNXmlLoader;
    friend class CRNXmlElement;

    // The node entered under the name, or null.
    IRNXmlNode* find(const char* pBytes, RN_LONG nLength) const;
    // A map that does not own: the index of the entry of that name, or -1.
    RN_LONG findEntry(const char* pBytes, RN_LONG nLength) const;
    // Enters the node under the key, whose reference the map takes over.
    IRNXmlNode* enter(CRNXmlName* pKey, IRNXmlNode* pNode);
    // The node's own name as a key: shared with the node where it can be.
    static CRNXmlName* ownNameOf(const IRNXmlNode* pNode);
    // Appends a node of the loader, whose name is new in the map, under that name.
    void appendNamed(IRNXmlNode* pNode, CRNXmlName* pName);
};
