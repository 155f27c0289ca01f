// The XML exception's fields and message text.
#include "RNXmlException.h"

#include "RNXmlNode.h"

// Carries an XML error code, a parser error code, a source name and the text of a node, and builds
// one readable message from them on request. The constructor turns the node into text at once, so
// the exception stays usable after the node is destroyed. GetMessage then works from the stored
// fields alone.
ERNXmlException::ERNXmlException(const char* szModuleName, const char* szFileName, int nLine,
                                 RN_ULONG nXmlErrorCode, RN_LONG nParserErrorCode, const char* szSourceName,
                                 const IRNXmlNode* pNode)
    : ERNException(szModuleName, szFileName, nLine), m_nXmlErrorCode(nXmlErrorCode),
      m_nParserErrorCode(nParserErrorCode)
{
    m_strSourceName.AssignText(szSourceName);
    if (pNode != nullptr)
        m_strNodeText.Assign(pNode->ToString(true));
    // Comes last, when all fields are filled and virtual calls already reach this class's
    // overrides.
    logCreated();
}

CRNString ERNXmlException::GetClassName() const
{
    return CRNString("ERNXmlException");
}

const char* ERNXmlException::GetParserErrorName(RN_LONG nParserErrorCode)
{
    static const char* const kNames[] = {
        "PXP_NO_ERROR",
        "PXP_SYNTAX_ERROR",
        "PXP_ENCODING_DISAGREEMENT_ERROR",
        "PXP_INPUT_STREAM_ERROR",
        "PXP_NOT_SUPPORT_ENCODING_ERROR",
        "PXP_MEMORY_ALLOCATION_ERROR",
        "PXP_BUFFER_OVERFLOW_ERROR",
    };
    // The bounds must match the table of seven names, 0 to 6: code 1 gives "PXP_SYNTAX_ERROR", 7
    // gives "Unknown".
    if (nParserErrorCode < 0 || nParserErrorCode > 6)
        return "Unknown";
    return kNames[nParserErrorCode];
}

// Parts without a value are left out. XML code 5 with parser code 1 and source "a.xml" gives
// "ERNXmlException: Xml error code=5 : Parser error code=1(PXP_SYNTAX_ERROR) : a.xml".
CRNString ERNXmlException::GetMessage() const
{
    CRNString str = GetClassName();
    CRNString num;
    num.FormatUInt(m_nXmlErrorCode);
    str.AppendText(": Xml error code=");
    str.Append(num);
    if (m_nXmlErrorCode == RN_XML_ERROR_PARSER)
    {
        num.FormatInt(m_nParserErrorCode);
        str.AppendText(" : Parser error code=");
        str.Append(num);
        str.AppendText("(");
        str.AppendText(GetParserErrorName(m_nParserErrorCode));
        str.AppendText(")");
    }
    if (m_strSourceName.GetLength() > 0)
    {
        str.AppendText(" : ");
        str.Append(m_strSourceName);
    }
    if (m_strNodeText.GetLength() > 0)
    {
        str.AppendText(" : ");
        str.Append(m_strNodeText);
    }
    return str;
}

RN_ULONG ERNXmlException::GetXmlErrorCode() const
{
    return m_nXmlErrorCode;
}

RN_LONG ERNXmlException::GetParserErrorCode() const
{
    return m_nParserErrorCode;
}

const CRNString& ERNXmlException::GetSourceName() const
{
    return m_strSourceName;
}

const CRNString& ERNXmlException::GetNodeText() const
{
    return m_strNodeText;
}
