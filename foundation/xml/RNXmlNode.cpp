// The common behaviour of the XML nodes: names, namespaces, equality and the writer's helpers.
#include "RNXmlNode.h"

#include "RNException.h"
#include "RNStream.h"
#include "RNXmlArena.h"
#include "RNXmlDocument.h"
#include "RNXmlName.h"
#include "RNXmlNamedNodeMap.h"
#include "RNXmlNodeList.h"
#include "RNXmlOutputBuffer.h"
#include "RNXmlText.h"

#include <cstdlib>

namespace
{
// Gives the node classes their common base: allocation, names, namespaces, tree operations,
// equality and output. Each block from the heap or arena allocators has a pointer-sized header
// naming its arena, written by operator new and read again by operator delete. Child and attribute
// operations go through the virtual GetChildNodes and GetAttributes, whose null defaults make them
// harmless on leaf nodes. Output starts in ToString or WriteTo, runs through the derived class's
// Write and comes back to the helpers at the end, which ask the owner document about layout and
// escaping.
CRNXmlArena*& arenaSlot(void* pNode)
{
    return *reinterpret_cast<CRNXmlArena**>(static_cast<char*>(pNode) - IRNXmlNode::kHeader);
}
} // namespace

// With the type unknown, typeOf falls back to the virtual GetNodeType. m_bInArena starts false
// even in an arena block, so arenaOf answers null until the flag is set; operator delete relies on
// the header instead.
IRNXmlNode::IRNXmlNode()
    : m_pParent(nullptr), m_pOwnerDocument(nullptr), m_pPrev(nullptr), m_pNext(nullptr), m_pKey(nullptr),
      m_nUserValue(0), m_nType(kTypeUnknown), m_bLinked(false), m_bInArena(false)
{
}

// Releases a key the node still carries. A map that has already released it leaves null here,
// which prevents a second release.
IRNXmlNode::~IRNXmlNode()
{
    if (m_pKey != nullptr)
        m_pKey->Release();
}

void* IRNXmlNode::operator new(size_t nSize)
{
    // This resolves to the class's own overload, so the header is written on this path too.
    void* p = operator new(nSize, std::nothrow);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

// The caller gets the address just past the header: with 8-byte pointers, a 100-byte node takes a
// block of 108 bytes and begins at offset 8. On failure the null result makes the new expression
// skip the constructor.
void* IRNXmlNode::operator new(size_t nSize, const std::nothrow_t&) noexcept
{
    char* p = static_cast<char*>(malloc(kHeader + nSize));
    if (p == nullptr)
        return nullptr;
    p += kHeader;
    arenaSlot(p) = nullptr;
    return p;
}

void* IRNXmlNode::operator new(size_t nSize, CRNXmlArena* pArena)
{
    char* p = static_cast<char*>(pArena->AllocateNode(kHeader + nSize)) + kHeader;
    arenaSlot(p) = pArena;
    return p;
}

// The virtual destructor makes nSize the size of the most derived class, even when deleting
// through a base pointer, so FreeNode gets the same total that AllocateNode was asked for. The
// header lies outside the object and is still readable after the destructor has run.
void IRNXmlNode::operator delete(void* pBlock, size_t nSize) noexcept
{
    if (pBlock == nullptr)
        return;
    CRNXmlArena* pArena = arenaSlot(pBlock);
    char* pStart = static_cast<char*>(pBlock) - kHeader;
    if (pArena != nullptr)
        pArena->FreeNode(pStart, kHeader + nSize);
    else
        free(pStart);
}

// Called when a constructor throws inside a nothrow new expression. That form allocates from the
// heap, so the arena slot need not be read.
void IRNXmlNode::operator delete(void* pBlock, const std::nothrow_t&) noexcept
{
    if (pBlock != nullptr)
        free(static_cast<char*>(pBlock) - kHeader);
}

void IRNXmlNode::operator delete(void* pBlock, CRNXmlArena* pArena) noexcept
{
    // A constructor failed: the block stays in the arena, which lets go of its reference.
    if (pBlock != nullptr)
        pArena->FreeNode(nullptr, 0);
}

CRNXmlArena* IRNXmlNode::arenaOf() const
{
    // The flag must be tested before the slot is read: a node built in the caller's storage has no
    // header in front of it.
    return m_bInArena ? arenaSlot(const_cast<IRNXmlNode*>(this)) : nullptr;
}

void IRNXmlNode::noteHeld() const
{
    if (m_bInArena)
        arenaSlot(const_cast<IRNXmlNode*>(this))->NoteChange();
}

// The caller may treat either result as one reference to release, since Release does nothing on a
// shared name.
CRNXmlName* IRNXmlNode::makeName(const char* pBytes, RN_LONG nLength) const
{
    CRNXmlArena* pArena = arenaOf();
    return pArena != nullptr ? pArena->Intern(pBytes, nLength) : CRNXmlName::MakeCounted(pBytes, nLength);
}

CRNXmlName* IRNXmlNode::makeName(const char* szName) const
{
    return makeName(szName, szName != nullptr ? RNStrLen(szName) : 0);
}

CRNString IRNXmlNode::GetLocalName() const
{
    CRNString strPrefix;
    CRNString strLocal;
    SplitName(strPrefix, strLocal);
    return strLocal;
}

CRNString IRNXmlNode::GetNodeValue() const
{
    return CRNString();
}

void IRNXmlNode::SetNodeValue(const char* szValue) {}

IRNXmlNode* IRNXmlNode::GetParentNode() const
{
    return m_pParent;
}

CRNXmlDocument* IRNXmlNode::GetOwnerDocument() const
{
    return m_pOwnerDocument;
}

CRNString IRNXmlNode::GetPrefix() const
{
    CRNString strPrefix;
    CRNString strLocal;
    SplitName(strPrefix, strLocal);
    return strPrefix;
}

// The local part is kept: "a:item" given prefix "b" becomes "b:item", and given an empty prefix
// becomes "item". The change goes through SetNodeName, so it has no effect on a node class that
// keeps the empty default.
void IRNXmlNode::SetPrefix(const char* szPrefix)
{
    CRNString strPrefix;
    CRNString strLocal;
    SplitName(strPrefix, strLocal);
    CRNString strNew(szPrefix);
    if (strNew == strPrefix)
        return;
    if (strNew.GetLength() > 0)
    {
        strNew.AppendChar(':');
        strNew.Append(strLocal);
        SetNodeName(strNew.GetBuffer());
    }
    else
        SetNodeName(strLocal.GetBuffer());
}

// A node named "a:item" looks for "xmlns:a", one named "item" for "xmlns". The walk starts at the
// node itself and passes over nodes without an attribute map. The nearest declaration ends it,
// even one with an empty value; without a match the result is empty.
CRNString IRNXmlNode::GetNamespaceURI() const
{
    CRNString strPrefix = GetPrefix();
    CRNString strName("xmlns");
    if (strPrefix.GetLength() > 0)
    {
        strName.AppendChar(':');
        strName.Append(strPrefix);
    }
    for (const IRNXmlNode* p = this; p != nullptr; p = p->GetParentNode())
    {
        const CRNXmlNamedNodeMap* pAttributes = p->GetAttributes();
        if (pAttributes == nullptr)
            continue;
        const IRNXmlNode* pAttribute = pAttributes->GetNamedItem(strName.GetBuffer());
        if (pAttribute != nullptr)
            return pAttribute->GetNodeValue();
    }
    return CRNString();
}

CRNXmlNamedNodeMap* IRNXmlNode::GetAttributes()
{
    return nullptr;
}

const CRNXmlNamedNodeMap* IRNXmlNode::GetAttributes() const
{
    return nullptr;
}

CRNXmlNodeList* IRNXmlNode::GetChildNodes()
{
    return nullptr;
}

const CRNXmlNodeList* IRNXmlNode::GetChildNodes() const
{
    return nullptr;
}

IRNXmlNode* IRNXmlNode::AppendChild(IRNXmlNode* pChild)
{
    CRNXmlNodeList* pChildren = GetChildNodes();
    if (pChildren == nullptr)
        return nullptr;
    // The child already points to this node when the list receives it. A null child is passed on
    // for the list to deal with.
    if (pChild != nullptr)
        pChild->SetParentNode(this);
    return pChildren->Append(pChild);
}

IRNXmlNode* IRNXmlNode::PrependChild(IRNXmlNode* pChild)
{
    CRNXmlNodeList* pChildren = GetChildNodes();
    if (pChildren == nullptr)
        return nullptr;
    if (pChild != nullptr)
        pChild->SetParentNode(this);
    return pChildren->Prepend(pChild);
}

IRNXmlNode* IRNXmlNode::RemoveChild(IRNXmlNode* pChild)
{
    CRNXmlNodeList* pChildren = GetChildNodes();
    return pChildren != nullptr ? pChildren->Remove(pChild) : nullptr;
}

IRNXmlNode* IRNXmlNode::ReplaceChild(IRNXmlNode* pNewChild, IRNXmlNode* pOldChild)
{
    CRNXmlNodeList* pChildren = GetChildNodes();
    if (pChildren == nullptr)
        return nullptr;
    IRNXmlNode* pFound = pChildren->Replace(pNewChild, pOldChild);
    // The new child gets its parent only after a replacement took place; otherwise its parent
    // stays unchanged. pFound may already be destroyed, so it is compared with null but not
    // dereferenced.
    if (pFound != nullptr)
        pNewChild->SetParentNode(this);
    return pFound;
}

bool IRNXmlNode::IsEqualNode(const IRNXmlNode* pOther) const
{
    if (pOther == nullptr)
        return false;
    if (pOther == this)
        return true;
    if (GetNodeType() != pOther->GetNodeType() || GetNodeName() != pOther->GetNodeName() ||
        GetNodeValue() != pOther->GetNodeValue())
        return false;
    const CRNXmlNamedNodeMap* pMine = GetAttributes();
    const CRNXmlNamedNodeMap* pTheirs = pOther->GetAttributes();
    // Having no map differs from having an empty one. Past the first test both are null or both
    // are present, so pTheirs is not null when IsEqual runs.
    if ((pMine == nullptr) != (pTheirs == nullptr) || (pMine != nullptr && !pMine->IsEqual(pTheirs)))
        return false;
    const CRNXmlNodeList* pMyChildren = GetChildNodes();
    const CRNXmlNodeList* pTheirChildren = pOther->GetChildNodes();
    if ((pMyChildren == nullptr) != (pTheirChildren == nullptr))
        return false;
    return pMyChildren == nullptr || pMyChildren->IsEqual(pTheirChildren);
}

// The object is gone afterwards. The base destructor does not unlink the node from a list, so a
// node that a list still holds has to be removed through that list.
void IRNXmlNode::Destroy()
{
    delete this;
}

void IRNXmlNode::Clear() {}

RN_ULONG IRNXmlNode::GetUserValue() const
{
    return m_nUserValue;
}

void IRNXmlNode::SetUserValue(RN_ULONG nValue)
{
    m_nUserValue = nValue;
}

CRNString IRNXmlNode::ToString(bool bNoChildren) const
{
    CRNXmlOutputBuffer buffer(nullptr);
    Write(&buffer, 0, bNoChildren, false);
    return buffer.GetText();
}

void IRNXmlNode::WriteTo(IRNStream* pStream, bool bNoChildren) const
{
    pStream->Open(RN_OPEN_MODE_WRITE);
    CRNXmlOutputBuffer buffer(pStream);
    Write(&buffer, 0, bNoChildren, false);
    // The flush has to come before Close, because the buffer object itself lives on until the end
    // of the function.
    buffer.Flush();
    pStream->Close();
}

void IRNXmlNode::SetNodeName(const char* szName) {}

// Changes the pointer alone; entering the node in a child list is a separate step, as in
// AppendChild.
void IRNXmlNode::SetParentNode(IRNXmlNode* pParent)
{
    m_pParent = pParent;
}

void IRNXmlNode::SetOwnerDocument(CRNXmlDocument* pDocument)
{
    m_pOwnerDocument = pDocument;
}

// Both outputs are overwritten. The first colon divides the name: in "a:b:c" it is at index 1, so
// the prefix is "a" and the local name "b:c". A leading colon, as in ":x", gives an empty prefix
// and "x".
void IRNXmlNode::SplitName(CRNString& strPrefix, CRNString& strLocalName) const
{
    CRNString strName = GetNodeName();
    RN_LONG nColon = strName.FindChar(':');
    if (nColon < 0)
    {
        strPrefix.Empty();
        strLocalName.Assign(strName);
        return;
    }
    strPrefix.Assign(strName.Mid(0, nColon));
    strLocalName.Assign(strName.MidFrom(nColon + 1));
}

void IRNXmlNode::CopyUserValue(const IRNXmlNode* pOther)
{
    if (pOther != nullptr)
        m_nUserValue = pOther->GetUserValue();
}

void IRNXmlNode::writeIndent(IRNStream* pStream, RN_ULONG nLevel) const
{
    if (m_pOwnerDocument != nullptr)
        m_pOwnerDocument->WriteIndent(pStream, nLevel);
}

void IRNXmlNode::writeNewLine(IRNStream* pStream) const
{
    if (m_pOwnerDocument != nullptr)
        m_pOwnerDocument->WriteNewLine(pStream);
}

void IRNXmlNode::writeEscaped(IRNStream* pStream, const char* pBytes, RN_LONG nLength, bool bAttribute) const
{
    // A node without an owner document has its bytes written unchanged.
    if (m_pOwnerDocument != nullptr && m_pOwnerDocument->IsEscaping())
        m_pOwnerDocument->writeEscapedBytes(pStream, pBytes, nLength, bAttribute);
    else
        writeBytes(pStream, pBytes, nLength);
}

bool IRNXmlNode::isFormatting() const
{
    return m_pOwnerDocument != nullptr && m_pOwnerDocument->IsFormatOutput();
}

void IRNXmlNode::writeText(IRNStream* pStream, const char* szText)
{
    writeBytes(pStream, szText, RNStrLen(szText));
}

void IRNXmlNode::writeBytes(IRNStream* pStream, const char* pBytes, RN_LONG nLength)
{
    // A null stream or a length of zero or less writes nothing, so callers need not test for empty
    // values.
    if (pStream != nullptr && nLength > 0)
        pStream->Write(reinterpret_cast<const RN_BYTE*>(pBytes), nLength);
}

void IRNXmlNode::examineChildren(const CRNXmlNodeList& children, bool* pbText, bool* pbContent)
{
    *pbText = false;
    *pbContent = false;
    // A non-text child settles pbContent but not pbText, so the walk goes on: an element followed
    // by the text "ab" sets both, an element followed by a lone line feed sets pbContent alone.
    for (CRNXmlNodeConstIterator it = children.GetConstIterator(); !it.IsEnd(); it.Next())
    {
        const IRNXmlNode* pChild = it.Get();
        if (pChild->typeOf() != RN_XML_NODE_TEXT)
            *pbContent = true;
        else if (static_cast<const CRNXmlText*>(pChild)->HasContent())
        {
            *pbText = *pbContent = true;
            // Both flags are now true and nothing later could change them.
            return;
        }
    }
}
