// The data of the text and comment nodes.
#include "RNXmlCharacterData.h"

CRNXmlCharacterData::CRNXmlCharacterData(const char* szData)
{
    m_data.AssignText(szData);
}

CRNXmlCharacterData::CRNXmlCharacterData(const char* pData, RN_LONG nLength)
{
    m_data.AssignBytes(pData, nLength);
}

CRNXmlCharacterData::CRNXmlCharacterData(RN_XML_NODE_TYPE eType, const char* szData) : IRNXmlNode(eType)
{
    m_data.AssignText(szData);
}

CRNXmlCharacterData::CRNXmlCharacterData(RN_XML_NODE_TYPE eType, const char* pData, RN_LONG nLength)
    : IRNXmlNode(eType)
{
    m_data.AssignBytes(pData, nLength);
}

const CRNString& CRNXmlCharacterData::GetData() const
{
    // The order matters here as it does for attribute values: noteHeld() runs before the data is
    // touched through Get or AssignText. The reference returned is into this node, so it is good
    // only while the node lives.
    noteHeld();
    return m_data.Get();
}

CRNString CRNXmlCharacterData::GetNodeValue() const
{
    // A copy, which the caller may keep after the node is gone.
    return m_data.Copy();
}

void CRNXmlCharacterData::SetNodeValue(const char* szValue)
{
    noteHeld();
    m_data.AssignText(szValue);
}

void CRNXmlCharacterData::Clear()
{
    m_data.Empty();
}
