// CRNXmlNamedNodeMap, the attribute map of an element: a node list in insertion order with a name index.
#pragma once

#include "RNXmlNodeList.h"

#include <string>
#include <utility>
#include <vector>

// Nodes enter the map only by name (SetNamedItem, SetNamedItemNode); Append, Prepend and
// Replace of the list do nothing here.
class CRNXmlNamedNodeMap : public CRNXmlNodeList
{
public:
    explicit CRNXmlNamedNodeMap(bool bOwning);
    ~CRNXmlNamedNodeMap() override;

    void Clear() override;
    IRNXmlNode* Append(IRNXmlNode* pNode) override;
    IRNXmlNode* Prepend(IRNXmlNode* pNode) override;
    IRNXmlNode* Replace(IRNXmlNode* pNewNode, IRNXmlNode* pOldNode) override;
    // Takes the node's name out of the index, then destroys it when the map owns its nodes.
    void DestroyNode(IRNXmlNode* pNode) override;

    // The node of that name or null; a null name raises ERNXmlException code 4.
    virtual IRNXmlNode* GetNamedItem(const char* szName) const;
    // Erases the node of that name; answers it as a found mark, or null.
    virtual IRNXmlNode* RemoveNamedItem(const char* szName);
    // Enters the node under the name: a previous node of that name is replaced in its
    // place (and destroyed when owning) and answered as a found mark; otherwise the node
    // is appended and null answered. A null node raises ERNXmlException code 4.
    virtual IRNXmlNode* SetNamedItem(const char* szName, IRNXmlNode* pNode);
    // SetNamedItem under the node's own name.
    virtual IRNXmlNode* SetNamedItemNode(IRNXmlNode* pNode);

private:
    typedef std::vector<std::pair<std::string, IRNXmlNode*>> NameIndex;

    NameIndex::iterator find(const char* szName);
    void forget(IRNXmlNode* pNode);

    // The names under which the nodes were entered. An element has few attributes, so a
    // short list searched in order serves better than a tree of its own.
    NameIndex m_names;
};
