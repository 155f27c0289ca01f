// The comment node and its written form.
#include "RNXmlComment.h"

CRNXmlComment::CRNXmlComment(const char* szData) : CRNXmlCharacterData(szData) {}

CRNXmlComment::CRNXmlComment(const char* pData, RN_LONG nLength) : CRNXmlCharacterData(pData, nLength) {}

RN_XML_NODE_TYPE CRNXmlComment::GetNodeType() const
{
    return RN_XML_NODE_COMMENT;
}

CRNString CRNXmlComment::GetNodeName() const
{
    return CRNString("#comment");
}

void CRNXmlComment::Write(IRNStream* pStream, RN_ULONG nLevel, bool bNoChildren, bool bInline) const
{
    if (!bInline)
        writeIndent(pStream, nLevel);
    writeText(pStream, "<!--");
    m_strData.WriteTo(pStream);
    writeText(pStream, "-->");
    if (!bInline && !bNoChildren)
        writeNewLine(pStream);
}

void CRNXmlComment::CopyFrom(const CRNXmlComment& other)
{
    CopyUserValue(&other);
    m_strData.Assign(other.m_strData);
}
