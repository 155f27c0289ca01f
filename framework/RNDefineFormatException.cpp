// ERNDefineFormatException: the element and attribute that define data lacks, and its message.
#include "RNDefineFormatException.h"

#include "RNCMTypes.h"
#include "RNLog.h"

ERNDefineFormatException::ERNDefineFormatException(const char* szModuleName, const char* szFileName, int nLine,
                                                   const char* szTagName, const char* szAttributeName)
    : ERNException(szModuleName, szFileName, nLine)
{
    m_strTagName.AssignText(szTagName);
    m_strAttributeName.AssignText(szAttributeName);
    // The record's header names the class's own file, whatever reader raised it.
    RNLogException(RN_MODULE_CMAPI, "RNDefineFormatException", __LINE__, this);
}

CRNString ERNDefineFormatException::GetClassName() const
{
    return CRNString("ERNDefineFormatException");
}

CRNString ERNDefineFormatException::GetMessage() const
{
    CRNString str = GetClassName();
    str.AppendText(": Tag name=");
    str.Append(m_strTagName);
    str.AppendText(": Attribute name=");
    str.Append(m_strAttributeName);
    return str;
}

const CRNString& ERNDefineFormatException::GetTagName() const
{
    return m_strTagName;
}

const CRNString& ERNDefineFormatException::GetAttributeName() const
{
    return m_strAttributeName;
}
