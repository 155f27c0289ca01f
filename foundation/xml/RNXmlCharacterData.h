// CRNXmlCharacterData, the base of the text and comment nodes: a node that holds data.
#pragma once

#include "RNXmlNode.h"
#include "RNXmlValue.h"

class CRNXmlCharacterData : public IRNXmlNode
{
public:
    explicit CRNXmlCharacterData(const char* szData);
    // The data given as bytes (the parser's chunks carry their length).
    CRNXmlCharacterData(const char* pData, RN_LONG nLength);

    CRNString GetNodeValue() const override;
    void SetNodeValue(const char* szValue) override;
    void Clear() override;

    const CRNString& GetData() const;

protected:
    friend class CRNXmlDocument;
    friend class CRNXmlLoader;
    friend class CRNXmlElement;

    // Marks the bytes as the arena's: loaded data stays where the loader put it.
    struct ArenaBytes
    {
    };

    CRNXmlCharacterData(RN_XML_NODE_TYPE eType, const char* szData);
    CRNXmlCharacterData(RN_XML_NODE_TYPE eType, const char* pData, RN_LONG nLength);
    CRNXmlCharacterData(RN_XML_NODE_TYPE eType, const char* pBytes, RN_LONG nLength, ArenaBytes)
        : IRNXmlNode(eType)
    {
        m_data.Borrow(pBytes, nLength);
    }
    const CRNXmlValue& dataOf() const { return m_data; }

    CRNXmlValue m_data;
};
