// ERNDefineFormatException, raised by the readers of define data for a missing attribute or a repeated name.
#pragma once

#include "RNException.h"

// Its message reads "ERNDefineFormatException: Tag name=<tag>: Attribute name=<attribute>".
class ERNDefineFormatException : public ERNException
{
public:
    ERNDefineFormatException(const char* szModuleName, const char* szFileName, int nLine, const char* szTagName,
                             const char* szAttributeName);
    CRNString GetClassName() const override;
    CRNString GetMessage() const override;
    virtual const CRNString& GetTagName() const;
    virtual const CRNString& GetAttributeName() const;

private:
    CRNString m_strTagName;
    CRNString m_strAttributeName;
};
