// The attribute node: its name, value and written form.
#include "RNXmlAttribute.h"

CRNXmlAttribute::CRNXmlAttribute(const char* szName) : m_strName(szName) {}

RN_XML_NODE_TYPE CRNXmlAttribute::GetNodeType() const
{
    return RN_XML_NODE_ATTRIBUTE;
}

CRNString CRNXmlAttribute::GetNodeName() const
{
    return m_strName;
}

CRNString CRNXmlAttribute::GetNodeValue() const
{
    return m_strValue;
}

void CRNXmlAttribute::SetNodeValue(const char* szValue)
{
    m_strValue.AssignText(szValue);
}

void CRNXmlAttribute::Clear()
{
    m_strValue.Empty();
}

void CRNXmlAttribute::Write(IRNStream* pStream, RN_ULONG nLevel, bool bNoChildren, bool bInline) const
{
    writeText(pStream, " ");
    m_strName.WriteTo(pStream);
    writeText(pStream, "=\"");
    writeEscaped(pStream, m_strValue, true);
    writeText(pStream, "\"");
}

void CRNXmlAttribute::SetNodeName(const char* szName)
{
    m_strName.AssignText(szName);
}

void CRNXmlAttribute::CopyFrom(const CRNXmlAttribute& other)
{
    CopyUserValue(&other);
    m_strName.Assign(other.m_strName);
    m_strValue.Assign(other.m_strValue);
}
