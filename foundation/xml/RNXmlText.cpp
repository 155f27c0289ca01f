// The text node and its written form.
#include "RNXmlText.h"

CRNXmlText::CRNXmlText(const char* szData) : CRNXmlCharacterData(szData) {}

CRNXmlText::CRNXmlText(const char* pData, RN_LONG nLength) : CRNXmlCharacterData(pData, nLength) {}

RN_XML_NODE_TYPE CRNXmlText::GetNodeType() const
{
    return RN_XML_NODE_TEXT;
}

CRNString CRNXmlText::GetNodeName() const
{
    return CRNString("#text");
}

bool CRNXmlText::HasContent() const
{
    const char* p = m_strData.GetBuffer();
    for (RN_LONG i = 0, n = m_strData.GetLength(); i < n; ++i)
    {
        if (p[i] != '\n' && p[i] != '\t')
            return true;
    }
    return false;
}

void CRNXmlText::Write(IRNStream* pStream, RN_ULONG nLevel, bool bNoChildren, bool bInline) const
{
    if (!isFormatting())
    {
        writeEscaped(pStream, m_strData);
        return;
    }
    const char* p = m_strData.GetBuffer();
    RN_LONG nStart = 0;
    RN_LONG nEnd = m_strData.GetLength();
    while (nStart < nEnd && (p[nStart] == '\n' || p[nStart] == '\t'))
        ++nStart;
    while (nEnd > nStart && (p[nEnd - 1] == '\n' || p[nEnd - 1] == '\t'))
        --nEnd;
    writeEscaped(pStream, m_strData.Mid(nStart, nEnd - nStart));
}

void CRNXmlText::CopyFrom(const CRNXmlText& other)
{
    CopyUserValue(&other);
    m_strData.Assign(other.m_strData);
}
