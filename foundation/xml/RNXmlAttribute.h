// CRNXmlAttribute, the attribute node of the XML object model.
#pragma once

#include "RNXmlNode.h"

// Attribute nodes carry no parent; the element's attribute map owns them.
class CRNXmlAttribute : public IRNXmlNode
{
public:
    explicit CRNXmlAttribute(const char* szName);

    RN_XML_NODE_TYPE GetNodeType() const override;
    CRNString GetNodeName() const override;
    CRNString GetNodeValue() const override;
    void SetNodeValue(const char* szValue) override;
    void Clear() override;
    // Writes ' name="value"', the value escaped while a Save runs.
    void Write(IRNStream* pStream, RN_ULONG nLevel, bool bNoChildren, bool bInline) const override;
    void SetNodeName(const char* szName) override;
    virtual void CopyFrom(const CRNXmlAttribute& other);

    const CRNString& GetNameRef() const { return m_strName; }
    const CRNString& GetValueRef() const { return m_strValue; }

private:
    CRNString m_strName;
    CRNString m_strValue;
};
