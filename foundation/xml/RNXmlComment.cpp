// The comment node and its written form.
#include "RNXmlComment.h"

CRNXmlComment::CRNXmlComment(const char* szData) : CRNXmlCharacterData(RN_XML_NODE_COMMENT, szData) {}

CRNXmlComment::CRNXmlComment(const char* pData, RN_LONG nLength)
    : CRNXmlCharacterData(RN_XML_NODE_COMMENT, pData, nLength)
{
}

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
    // An inline comment stands among text, so it gets neither indent nor line end: white space
    // added there would be read back as part of that text.
    if (!bInline)
        writeIndent(pStream, nLevel);
    writeText(pStream, "<!--");
    // XML knows no entities inside a comment, so an ampersand in the data has to stay a bare
    // ampersand.
    writeBytes(pStream, m_data.Bytes(), m_data.Length());
    writeText(pStream, "-->");
    if (!bInline && !bNoChildren)
        writeNewLine(pStream);
}

void CRNXmlComment::CopyFrom(const CRNXmlComment& other)
{
    if (&other == this)
        return;
    CopyUserValue(&other);
    noteHeld();
    m_data.AssignFrom(other.m_data);
}
