// CRNXmlText, the text node of the XML object model.
#pragma once

#include "RNXmlCharacterData.h"

class CRNXmlText : public CRNXmlCharacterData
{
public:
    explicit CRNXmlText(const char* szData);
    CRNXmlText(const char* pData, RN_LONG nLength);

    RN_XML_NODE_TYPE GetNodeType() const override;
    CRNString GetNodeName() const override;
    // The data, escaped while a Save runs; with formatting on, without leading and
    // trailing tabs and line feeds.
    void Write(IRNStream* pStream, RN_ULONG nLevel, bool bNoChildren, bool bInline) const override;
    virtual void CopyFrom(const CRNXmlText& other);

    // True when something is left after every line feed and tab is removed.
    bool HasContent() const;

private:
    friend class CRNXmlDocument;
    friend class CRNXmlLoader;

    // Loaded data in the document's arena.
    CRNXmlText(const char* pBytes, RN_LONG nLength, ArenaBytes tag)
        : CRNXmlCharacterData(RN_XML_NODE_TEXT, pBytes, nLength, tag)
    {
    }
};
