// CRNXmlCharacterData, the base of the text and comment nodes: a node that holds data.
#pragma once

#include "RNXmlNode.h"

class CRNXmlCharacterData : public IRNXmlNode
{
public:
    explicit CRNXmlCharacterData(const char* szData);
    // The data given as bytes (the parser's chunks carry their length).
    CRNXmlCharacterData(const char* pData, RN_LONG nLength);

    CRNString GetNodeValue() const override;
    void SetNodeValue(const char* szValue) override;
    void Clear() override;

    const CRNString& GetData() const { return m_strData; }

protected:
    CRNString m_strData;
};
