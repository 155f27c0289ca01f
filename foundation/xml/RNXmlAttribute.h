// CRNXmlAttribute, the attribute node of the XML object model.
#pragma once

#include "RNXmlNode.h"
#include "RNXmlValue.h"

// Attribute nodes carry no parent; the element's attribute map owns them.
class CRNXmlAttribute : public IRNXmlNode
{
public:
    explicit CRNXmlAttribute(const char* szName);
    ~CRNXmlAttribute() override;

    RN_XML_NODE_TYPE GetNodeType() const override;
    CRNString GetNodeName() const override;
    CRNString GetNodeValue() const override;
    void SetNodeValue(const char* szValue) override;
    void Clear() override;
    // Writes ' name="value"', the value escaped while a Save runs.
    void Write(IRNStream* pStream, RN_ULONG nLevel, bool bNoChildren, bool bInline) const override;
    void SetNodeName(const char* szName) override;
    virtual void CopyFrom(const CRNXmlAttribute& other);

    const CRNString& GetNameRef() const;
    const CRNString& GetValueRef() const;

private:
    friend class CRNXmlDocument;
    friend class CRNXmlLoader;
    friend class CRNXmlElement;
    friend class CRNXmlNamedNodeMap;

    // An attribute named by a name whose reference it takes over.
    explicit CRNXmlAttribute(CRNXmlName* pName) : IRNXmlNode(RN_XML_NODE_ATTRIBUTE), m_pName(pName) {}
    CRNXmlName* nameEntry() const { return m_pName; }
    const CRNXmlValue& valueOf() const { return m_value; }

    CRNXmlName* m_pName;
    CRNXmlValue m_value;
};
