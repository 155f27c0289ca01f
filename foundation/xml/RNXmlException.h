// ERNXmlException, the exception of the XML node classes, the document loader and the parser's errors.
#pragma once

#include "RNException.h"

class IRNXmlNode;

// XML error codes: 1 unsupported version, 2 index out of range, 4 invalid argument,
// 5 the pull parser failed (with its parser error code).
#define RN_XML_ERROR_VERSION 1
#define RN_XML_ERROR_INDEX 2
#define RN_XML_ERROR_ARGUMENT 4
#define RN_XML_ERROR_PARSER 5

class ERNXmlException : public ERNException
{
public:
    // pNode, when given, is stored as its text without its children.
    ERNXmlException(const char* szModuleName, const char* szFileName, int nLine, RN_ULONG nXmlErrorCode,
                    RN_LONG nParserErrorCode, const char* szSourceName, const IRNXmlNode* pNode);
    CRNString GetClassName() const override;
    CRNString GetMessage() const override;
    virtual RN_ULONG GetXmlErrorCode() const;
    virtual RN_LONG GetParserErrorCode() const;
    virtual const CRNString& GetSourceName() const;
    virtual const CRNString& GetNodeText() const;

    // The name of a parser error code ("PXP_SYNTAX_ERROR" ...), "Unknown" for others.
    static const char* GetParserErrorName(RN_LONG nParserErrorCode);

private:
    RN_ULONG m_nXmlErrorCode;
    RN_LONG m_nParserErrorCode;
    CRNString m_strSourceName;
    CRNString m_strNodeText;
};
