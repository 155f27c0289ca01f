// The text node and its written form.
#include "RNXmlText.h"

// A text node adds its type, its fixed name and a writing rule to the character data it inherits,
// treating line feeds and tabs at its edges as layout when formatting is on.
CRNXmlText::CRNXmlText(const char* szData) : CRNXmlCharacterData(RN_XML_NODE_TEXT, szData) {}

CRNXmlText::CRNXmlText(const char* pData, RN_LONG nLength)
    : CRNXmlCharacterData(RN_XML_NODE_TEXT, pData, nLength)
{
}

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
    const char* p = m_data.Bytes();
    for (RN_LONG i = 0, n = m_data.Length(); i < n; ++i)
    {
        // A space or carriage return counts as content; empty data gives false.
        if (p[i] != '\n' && p[i] != '\t')
            return true;
    }
    return false;
}

void CRNXmlText::Write(IRNStream* pStream, RN_ULONG nLevel, bool bNoChildren, bool bInline) const
{
    const char* p = m_data.Bytes();
    RN_LONG nStart = 0;
    RN_LONG nEnd = m_data.Length();
    if (isFormatting())
    {
        // For a line feed, a tab, "ab" and a tab, nStart stops at 2 and nEnd at 4, so "ab" is
        // written. Inner tabs stay, and data made up of tabs alone shrinks to length 0.
        while (nStart < nEnd && (p[nStart] == '\n' || p[nStart] == '\t'))
            ++nStart;
        while (nEnd > nStart && (p[nEnd - 1] == '\n' || p[nEnd - 1] == '\t'))
            --nEnd;
    }
    writeEscaped(pStream, p + nStart, nEnd - nStart);
}

void CRNXmlText::CopyFrom(const CRNXmlText& other)
{
    if (&other == this)
        return;
    CopyUserValue(&other);
    noteHeld();
    m_data.AssignFrom(other.m_data);
}
