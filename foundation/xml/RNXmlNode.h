// IRNXmlNode, the base of every node of the XML object model, and the node types.
#pragma once

#include "RNString.h"
#include "RNTypes.h"

#include <cstddef>
#include <new>

class IRNStream;
class CRNXmlArena;
class CRNXmlDocument;
class CRNXmlName;
class CRNXmlNamedNodeMap;
class CRNXmlNodeList;

enum RN_XML_NODE_TYPE
{
    RN_XML_NODE_DOCUMENT = 0,
    RN_XML_NODE_ELEMENT = 1,
    RN_XML_NODE_ATTRIBUTE = 2,
    RN_XML_NODE_TEXT = 3,
    RN_XML_NODE_COMMENT = 4,
};

// Nodes are made by a document's factory operations and deleted with Destroy, or by the
// list or map that owns them. Names, values and texts are UTF-8; comparisons are by bytes.
class IRNXmlNode
{
public:
    IRNXmlNode();
    virtual ~IRNXmlNode();

    virtual RN_XML_NODE_TYPE GetNodeType() const = 0;
    virtual CRNString GetNodeName() const = 0;
    // The part of the name after its first ':' (the whole name without one).
    virtual CRNString GetLocalName() const;
    virtual CRNString GetNodeValue() const;
    virtual void SetNodeValue(const char* szValue);
    virtual IRNXmlNode* GetParentNode() const;
    virtual CRNXmlDocument* GetOwnerDocument() const;
    virtual CRNString GetPrefix() const;
    virtual void SetPrefix(const char* szPrefix);
    // The value of the nearest "xmlns:<prefix>" (or "xmlns") attribute on this node or an ancestor.
    virtual CRNString GetNamespaceURI() const;
    virtual CRNXmlNamedNodeMap* GetAttributes();
    virtual const CRNXmlNamedNodeMap* GetAttributes() const;
    virtual CRNXmlNodeList* GetChildNodes();
    virtual const CRNXmlNodeList* GetChildNodes() const;
    // The child operations do nothing and answer null on nodes without children. The
    // pointers they answer are found marks only: a removed or replaced node is destroyed.
    virtual IRNXmlNode* AppendChild(IRNXmlNode* pChild);
    virtual IRNXmlNode* PrependChild(IRNXmlNode* pChild);
    virtual IRNXmlNode* RemoveChild(IRNXmlNode* pChild);
    virtual IRNXmlNode* ReplaceChild(IRNXmlNode* pNewChild, IRNXmlNode* pOldChild);
    // Same type, name, value, attributes and children (in order); user values and parents do not count.
    virtual bool IsEqualNode(const IRNXmlNode* pOther) const;
    virtual void Destroy();
    virtual void Clear();
    virtual RN_ULONG GetUserValue() const;
    virtual void SetUserValue(RN_ULONG nValue);
    // Writes the node's XML text. Layout and escaping follow the owner document's options.
    virtual void Write(IRNStream* pStream, RN_ULONG nLevel, bool bNoChildren, bool bInline) const = 0;
    // The node's text as Write gives it at level 0 (values and texts unescaped).
    virtual CRNString ToString(bool bNoChildren) const;
    // Opens the stream for writing, writes the node at level 0 and closes it.
    virtual void WriteTo(IRNStream* pStream, bool bNoChildren) const;
    virtual void SetNodeName(const char* szName);
    virtual void SetParentNode(IRNXmlNode* pParent);
    virtual void SetOwnerDocument(CRNXmlDocument* pDocument);
    virtual void SplitName(CRNString& strPrefix, CRNString& strLocalName) const;
    virtual void CopyUserValue(const IRNXmlNode* pOther);

    IRNXmlNode(const IRNXmlNode&) = delete;
    IRNXmlNode& operator=(const IRNXmlNode&) = delete;

    // A node made with new comes from the heap, one that its document makes from the
    // document's arena; delete (and Destroy) give the block back to where it came from.
    static void* operator new(size_t nSize);
    static void* operator new(size_t nSize, const std::nothrow_t&) noexcept;
    static void* operator new(size_t nSize, CRNXmlArena* pArena);
    // Every block of the node allocators starts with the arena it came from, or null for
    // the heap; the node follows, so that delete finds its way back without the node.
    static const size_t kHeader = sizeof(void*);
    static void operator delete(void* pBlock, size_t nSize) noexcept;
    static void operator delete(void* pBlock, const std::nothrow_t&) noexcept;
    static void operator delete(void* pBlock, CRNXmlArena* pArena) noexcept;
    // A node built in storage of the caller's has no header and is never deleted.
    static void* operator new(size_t nSize, void* pPlace) noexcept { return pPlace; }
    static void operator delete(void* pBlock, void* pPlace) noexcept {}

protected:
    explicit IRNXmlNode(RN_XML_NODE_TYPE eType)
        : m_pParent(nullptr), m_pOwnerDocument(nullptr), m_pPrev(nullptr), m_pNext(nullptr), m_pKey(nullptr),
          m_nUserValue(0), m_nType(static_cast<unsigned char>(eType)), m_bLinked(false), m_bInArena(false)
    {
    }

    // The writer's helpers: they do nothing without an owner document.
    void writeIndent(IRNStream* pStream, RN_ULONG nLevel) const;
    void writeNewLine(IRNStream* pStream) const;
    // The text escaped when the owner document's Save runs, else unchanged.
    void writeEscaped(IRNStream* pStream, const char* pBytes, RN_LONG nLength, bool bAttribute = false) const;
    bool isFormatting() const;
    // What the writer needs to know of a child list: whether a text holds more than line
    // feeds and tabs (bText), and whether anything but such empty texts is there (bContent).
    static void examineChildren(const CRNXmlNodeList& children, bool* pbText, bool* pbContent);
    static void writeText(IRNStream* pStream, const char* szText);
    static void writeBytes(IRNStream* pStream, const char* pBytes, RN_LONG nLength);

    // The node type without a virtual call, for the walks of the node classes.
    RN_XML_NODE_TYPE typeOf() const
    {
        return m_nType != kTypeUnknown ? static_cast<RN_XML_NODE_TYPE>(m_nType) : GetNodeType();
    }
    // The arena the node was made in, or null: names given to the node are interned there.
    CRNXmlArena* arenaOf() const;
    // A name for this node: interned in its arena, else counted.
    CRNXmlName* makeName(const char* pBytes, RN_LONG nLength) const;
    CRNXmlName* makeName(const char* szName) const;
    // Tells the node's arena that the node may now hold something of the heap.
    void noteHeld() const;
    // The next node of the owning list that holds this one.
    IRNXmlNode* nextSibling() const { return m_pNext; }

private:
    // The node classes walk and link other nodes through these members.
    friend class CRNXmlDocument;
    friend class CRNXmlElement;
    friend class CRNXmlLoader;
    friend class CRNXmlNodeList;
    friend class CRNXmlNamedNodeMap;

    static const unsigned char kTypeUnknown = 0xFF;

    IRNXmlNode* m_pParent;
    CRNXmlDocument* m_pOwnerDocument;
    // The links of the owning list that holds the node; a node is in at most one.
    IRNXmlNode* m_pPrev;
    IRNXmlNode* m_pNext;
    // The name the node was entered under in an owning named node map, or null.
    CRNXmlName* m_pKey;
    RN_ULONG m_nUserValue;
    unsigned char m_nType;
    bool m_bLinked;  // held by an owning list
    bool m_bInArena; // made by a document: the arena's pointer precedes the block
};
