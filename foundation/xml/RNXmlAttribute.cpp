// The attribute node: its name, value and written form.
#include "RNXmlAttribute.h"

#include "RNXmlName.h"

// The name is a counted reference that this object owns until the destructor releases it, whether
// it was made here from text or taken over by the private constructor.
CRNXmlAttribute::CRNXmlAttribute(const char* szName)
    : IRNXmlNode(RN_XML_NODE_ATTRIBUTE), m_pName(CRNXmlName::MakeCounted(szName))
{
}

CRNXmlAttribute::~CRNXmlAttribute()
{
    m_pName->Release();
}

RN_XML_NODE_TYPE CRNXmlAttribute::GetNodeType() const
{
    return RN_XML_NODE_ATTRIBUTE;
}

CRNString CRNXmlAttribute::GetNodeName() const
{
    return m_pName->GetString();
}

const CRNString& CRNXmlAttribute::GetNameRef() const
{
    return m_pName->GetString();
}

const CRNString& CRNXmlAttribute::GetValueRef() const
{
    noteHeld();
    return m_value.Get();
}

CRNString CRNXmlAttribute::GetNodeValue() const
{
    // The text is handed out as a separate copy. The paths that go through Get, AssignText or
    // AssignFrom call noteHeld() first; this one does not.
    return m_value.Copy();
}

void CRNXmlAttribute::SetNodeValue(const char* szValue)
{
    noteHeld();
    m_value.AssignText(szValue);
}

void CRNXmlAttribute::Clear()
{
    m_value.Empty();
}

void CRNXmlAttribute::Write(IRNStream* pStream, RN_ULONG nLevel, bool bNoChildren, bool bInline) const
{
    writeText(pStream, " ");
    // The name goes out as it stands; only the value passes through the escaping.
    writeBytes(pStream, m_pName->GetBytes(), m_pName->GetLength());
    writeText(pStream, "=\"");
    writeEscaped(pStream, m_value.Bytes(), m_value.Length(), true);
    writeText(pStream, "\"");
}

void CRNXmlAttribute::SetNodeName(const char* szName)
{
    // The new name is made before the old one is released, so an exception from makeName leaves
    // the attribute with its old name.
    CRNXmlName* pName = makeName(szName);
    m_pName->Release();
    m_pName = pName;
}

void CRNXmlAttribute::CopyFrom(const CRNXmlAttribute& other)
{
    if (&other == this)
        return;
    CopyUserValue(&other);
    CRNXmlName* pName = makeName(other.m_pName->GetBytes(), other.m_pName->GetLength());
    m_pName->Release();
    m_pName = pName;
    noteHeld();
    m_value.AssignFrom(other.m_value);
}
