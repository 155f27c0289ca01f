// CRNXmlComment, the comment node of the XML object model.
#pragma once

#include "RNXmlCharacterData.h"

class CRNXmlComment : public CRNXmlCharacterData
{
public:
    explicit CRNXmlComment(const char* szData);
    CRNXmlComment(const char* pData, RN_LONG nLength);

    RN_XML_NODE_TYPE GetNodeType() const override;
    CRNString GetNodeName() const override;
    // "<!--", the data unescaped, "-->", on a line of its own unless inline.
    void Write(IRNStream* pStream, RN_ULONG nLevel, bool bNoChildren, bool bInline) const override;
    virtual void CopyFrom(const CRNXmlComment& other);

private:
    friend class CRNXmlDocument;
    friend class CRNXmlLoader;

    // Loaded data in the document's arena.
    CRNXmlComment(const char* pBytes, RN_LONG nLength, ArenaBytes tag)
        : CRNXmlCharacterData(RN_XML_NODE_COMMENT, pBytes, nLength, tag)
    {
    }
};
