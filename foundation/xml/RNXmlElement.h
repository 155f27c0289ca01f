// CRNXmlElement, the element node of the XML object model: attributes, children, lookups and merge.
#pragma once

#include "RNXmlNamedNodeMap.h"
#include "RNXmlNode.h"
#include "RNXmlNodeList.h"

class CRNXmlAttribute;
class CRNXmlName;
class CRNXmlText;

// Comparison kinds of RemoveElementsByAttribute: the attribute value against the text.
enum RN_XML_COMPARE
{
    RN_XML_COMPARE_LESS = 0,
    RN_XML_COMPARE_GREATER = 1,
    RN_XML_COMPARE_LESS_EQUAL = 2,
    RN_XML_COMPARE_GREATER_EQUAL = 3,
    RN_XML_COMPARE_EQUAL = 4,
    RN_XML_COMPARE_NOT_EQUAL = 5,
};

class CRNXmlElement : public IRNXmlNode
{
public:
    explicit CRNXmlElement(const char* szTagName);
    ~CRNXmlElement() override;

    RN_XML_NODE_TYPE GetNodeType() const override;
    CRNString GetNodeName() const override;
    CRNXmlNamedNodeMap* GetAttributes() override;
    const CRNXmlNamedNodeMap* GetAttributes() const override;
    CRNXmlNodeList* GetChildNodes() override;
    const CRNXmlNodeList* GetChildNodes() const override;
    // Empties the tag name, the attributes and the children.
    void Clear() override;
    void Write(IRNStream* pStream, RN_ULONG nLevel, bool bNoChildren, bool bInline) const override;
    void SetNodeName(const char* szName) override;

    virtual void SetTagName(const char* szTagName);
    // Takes the other's user value, tag name, attributes and deep copies of its children.
    virtual void CopyFrom(const CRNXmlElement& other);
    // Appends deep copies of the other's children (after emptying its own when bClear);
    // needs an owner document.
    virtual void CopyChildren(const CRNXmlElement& other, bool bClear);
    // Sets the other's attributes here and merges its children: a child element merges
    // into the first child of the same tag name (and the same value of the key attribute,
    // when a key is given); every other child is appended as a copy.
    virtual void MergeFrom(const CRNXmlElement& other, const char* szKeyAttribute);
    // Removes every descendant element whose attribute holds against the text under the
    // comparison (RN_XML_COMPARE); elements without the attribute are searched inside.
    virtual void RemoveElementsByAttribute(const char* szAttributeName, const char* szText, int nComparison);
    virtual const CRNString& GetTagName() const;
    // The value, empty when the element has no such attribute.
    virtual CRNString GetAttribute(const char* szName) const;
    // The value as a decimal when it is non-empty and numeric, else the default.
    virtual RN_LONG GetAttributeInt(const char* szName, RN_LONG nDefault) const;
    // "true"/"false" in any case, else a number that is not 0; the default when empty or missing.
    virtual bool GetAttributeBool(const char* szName, bool bDefault) const;
    virtual CRNXmlAttribute* GetAttributeNode(const char* szName) const;
    virtual void RemoveAttribute(const char* szName);
    // Replaces the value of an attribute of that name, or adds one at the end; a null name
    // or value, or a new name on an element without owner document, raises code 4.
    virtual void SetAttribute(const char* szName, const char* szValue);
    // Replaces an attribute of the same name in its place (destroying it) or appends.
    virtual void SetAttributeNode(CRNXmlAttribute* pAttribute);
    // Appends every descendant element of that tag name to the list, in document order.
    virtual void GetElementsByTagName(const char* szTagName, CRNXmlNodeList* pList) const;
    virtual CRNXmlElement* FindChildElement(const char* szTagName) const;
    // Follows a path of tag names separated by '/', creating missing elements when
    // bCreate is set and the element has an owner document.
    virtual CRNXmlElement* FindElementByPath(const char* szPath, bool bCreate);
    virtual CRNXmlElement* FindChildElementByAttribute(const char* szTagName, const char* szAttributeName,
                                                       const char* szValue) const;
    virtual CRNXmlText* GetFirstTextNode() const;
    virtual CRNString GetText() const;
    // A non-empty text goes into the first text child (made when there is none); an empty
    // one removes the first text child.
    virtual void SetText(const char* szText);
    // Writes the element at level 0, escaping values and texts when bEscape is set; opens
    // (and closes again) a stream that is not open.
    virtual void Save(IRNStream* pStream, bool bEscape);

    // Splits a path at its first '/' after the first character into the head and the
    // rest (empty without one); false for an empty head.
    static bool SplitPath(const char* szPath, CRNString& strHead, CRNString& strRest);

private:
    friend class CRNXmlDocument;
    friend class CRNXmlLoader;
    friend class CRNXmlNamedNodeMap;
    friend class CRNXmlNodeList;

    // An element named by a name whose reference it takes over.
    explicit CRNXmlElement(CRNXmlName* pName)
        : IRNXmlNode(RN_XML_NODE_ELEMENT), m_pName(pName), m_attributes(true), m_children(true)
    {
        m_attributes.setOwner(this);
        m_children.setOwner(this);
    }
    CRNXmlName* nameEntry() const { return m_pName; }
    CRNXmlAttribute* findAttribute(const char* pBytes, RN_LONG nLength) const;

    CRNXmlName* m_pName;
    CRNXmlNamedNodeMap m_attributes;
    CRNXmlNodeList m_children;
};
