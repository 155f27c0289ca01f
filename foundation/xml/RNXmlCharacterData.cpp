// The data of the text and comment nodes.
#include "RNXmlCharacterData.h"

#include "RNEncoding.h"

CRNXmlCharacterData::CRNXmlCharacterData(const char* szData) : m_strData(szData) {}

CRNXmlCharacterData::CRNXmlCharacterData(const char* pData, RN_LONG nLength)
    : m_strData(pData, nLength, RN_ENCODING_UTF8)
{
}

CRNString CRNXmlCharacterData::GetNodeValue() const
{
    return m_strData;
}

void CRNXmlCharacterData::SetNodeValue(const char* szValue)
{
    m_strData.AssignText(szValue);
}

void CRNXmlCharacterData::Clear()
{
    m_strData.Empty();
}
