// CRNXmlDocument, the document node of the XML object model: factories, load, save, merge and options.
#pragma once

#include "RNXmlAttribute.h"
#include "RNXmlComment.h"
#include "RNXmlElement.h"
#include "RNXmlException.h"
#include "RNXmlNode.h"
#include "RNXmlNodeList.h"
#include "RNXmlText.h"

#include <map>

class CRNXmlArena;

// Owns its top-level nodes and creates every other node. Load reads a document through
// the pull parser; Save writes it as UTF-8 with its declaration, entity escaping and,
// when formatting is on, indentation. A document belongs to one thread at a time.
class CRNXmlDocument : public IRNXmlNode
{
public:
    CRNXmlDocument();
    ~CRNXmlDocument() override;

    RN_XML_NODE_TYPE GetNodeType() const override;
    CRNString GetNodeName() const override;
    CRNXmlNodeList* GetChildNodes() override;
    const CRNXmlNodeList* GetChildNodes() const override;
    // Also compares the version and the encoding.
    bool IsEqualNode(const IRNXmlNode* pOther) const override;
    // Removes the children; the version becomes "1.0" and the encoding "utf-8".
    void Clear() override;
    void Write(IRNStream* pStream, RN_ULONG nLevel, bool bNoChildren, bool bInline) const override;

    // Takes user value, version, encoding, options, indent text, auxiliary texts 1 and 2
    // and deep copies of the children of the other document.
    virtual void CopyFrom(const CRNXmlDocument& other);
    virtual const CRNString& GetVersion() const;
    virtual void SetVersion(const char* szVersion);
    virtual const CRNString& GetEncoding() const;
    virtual void SetEncoding(const char* szEncoding);
    virtual void GetElementsByTagName(const char* szTagName, CRNXmlNodeList* pList) const;
    virtual CRNXmlElement* GetDocumentElement() const;
    // The first segment of the path names the document element itself.
    virtual CRNXmlElement* FindElementByPath(const char* szPath, bool bCreate);
    // Empties the document and reads it from the stream (opened for reading, and closed
    // again, when it is not open). Malformed XML raises ERNXmlException code 5, a version
    // other than "1.0" code 1; the document then keeps what was built.
    virtual void Load(IRNStream* pStream);
    // Writes the document (opening the stream for writing, and closing it again, when it
    // is not open).
    virtual void Save(IRNStream* pStream);
    virtual const CRNString& GetAuxText2() const;
    virtual void SetAuxText2(const char* szText);
    virtual const CRNString& GetAuxText3() const;
    virtual void SetAuxText3(const char* szText);
    virtual const CRNString& GetAuxText1() const;
    virtual void SetAuxText1(const char* szText);
    virtual const CRNString& GetAuxText4() const;
    virtual void SetAuxText4(const char* szText);
    virtual void SetFormatOutput(bool bFormat);
    virtual bool IsFormatOutput() const;
    virtual void SetLineBreak(bool bLineBreak);
    virtual bool IsLineBreak() const;
    virtual void SetEscapeEntities(bool bEscape);
    virtual void SetIndentString(const char* szIndent);
    // The indent text repeated nLevel times, built once per level.
    virtual CRNString GetIndent(RN_ULONG nLevel) const;
    virtual const CRNString& GetIndentString() const;
    virtual void SetNewLine(const char* szNewLine);
    virtual const CRNString& GetNewLine() const;
    // The factories: a new node of this document without parent, the caller's until attached.
    virtual CRNXmlElement* CreateElement(const char* szName);
    virtual CRNXmlAttribute* CreateAttribute(const char* szName);
    virtual CRNXmlText* CreateTextNode(const char* szText);
    virtual CRNXmlComment* CreateComment(const char* szText);
    // A deep copy of a node (of any document) that belongs to this one, without parent.
    virtual IRNXmlNode* ImportNode(const IRNXmlNode* pNode);
    // Merges the other document element into this one (made when missing).
    virtual void Merge(const CRNXmlDocument& other, const char* szKeyAttribute);
    virtual void RemoveElementsByAttribute(const char* szAttributeName, const char* szText, int nComparison);

    // The writer's helpers.
    void WriteIndent(IRNStream* pStream, RN_ULONG nLevel) const;
    void WriteNewLine(IRNStream* pStream) const;
    // Appends the text to the target, escaped while the escape table is filled; an
    // attribute value also has its tabs and line ends escaped.
    void EscapeText(const CRNString& strText, CRNString& strTarget, bool bAttribute = false) const;
    void CopyNodeList(const CRNXmlNodeList* pSource, CRNXmlNodeList* pTarget, IRNXmlNode* pParent,
                      bool bClear);
    bool IsEscaping() const { return m_bEscapeTable; }
    void FillEscapeTable() { m_bEscapeTable = true; }
    void EmptyEscapeTable() { m_bEscapeTable = false; }

private:
    friend class IRNXmlNode;
    friend class CRNXmlLoader;
    friend class CRNXmlNodeList;

    const CRNString& indentOf(RN_ULONG nLevel) const;
    // The arena of this document's nodes, made on first use.
    CRNXmlArena* arena();
    // A node just made in the arena becomes this document's.
    template <class T> T* adopt(T* pNode)
    {
        pNode->m_bInArena = true;
        pNode->m_pOwnerDocument = this;
        return pNode;
    }
    // Destroys the children. Nodes of this document's arena are taken apart without their
    // destructors and without recursion: only what they hold of the heap is released.
    void destroyChildren();
    // The writer's escaping of bytes straight to the stream.
    void writeEscapedBytes(IRNStream* pStream, const char* pBytes, RN_LONG nLength, bool bAttribute) const;

    CRNXmlArena* m_pArena;
    CRNXmlNodeList m_children;
    CRNString m_strVersion;
    CRNString m_strEncoding;
    bool m_bFormat;
    bool m_bLineBreak;
    bool m_bEscape;
    CRNString m_strIndent;
    CRNString m_strNewLine;
    mutable std::map<RN_ULONG, CRNString> m_indentCache;
    bool m_bEscapeTable; // the five entity escapes apply only while a Save runs
    CRNString m_strAuxText1;
    CRNString m_strAuxText2;
    CRNString m_strAuxText3;
    CRNString m_strAuxText4;
};
