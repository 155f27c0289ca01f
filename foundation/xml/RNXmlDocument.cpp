// The XML document: factories, copies, path search, merge, the loader over the pull parser and the writer.
#include "RNXmlDocument.h"

#include "RNCatch.h"
#include "RNStream.h"
#include "RNXmlArena.h"
#include "RNXmlAttribute.h"
#include "RNXmlComment.h"
#include "RNXmlElement.h"
#include "RNXmlException.h"
#include "RNXmlLoader.h"
#include "RNXmlName.h"
#include "RNXmlOutputBuffer.h"
#include "RNXmlStream.h"
#include "RNXmlText.h"

#include <new>
#include <vector>

namespace
{
// The entity text of a byte while escaping, or null. A loader turns a tab, line feed or
// carriage return of an attribute value into a space, and a carriage return of a text into
// a line feed, so these are written as character references to read back unchanged.
const char* entityOf(unsigned char c, bool bAttribute)
{
    switch (c)
    {
        case '\t':
            return bAttribute ? "&#9;" : nullptr;
        case '\n':
            return bAttribute ? "&#10;" : nullptr;
        case '\r':
            return "&#13;";
        case '<':
            return "&lt;";
        case '>':
            return "&gt;";
        case '&':
            return "&amp;";
        case '\'':
            return "&apos;";
        case '"':
            return "&quot;";
        default:
            // Null tells the caller to write the byte as it is. Bytes from 0x80 up end here too,
            // so UTF-8 sequences pass through whole.
            return nullptr;
    }
}

// Closes on every way out a stream that the loader opened.
class CStreamCloser
{
public:
    // bClose is true only when Load opened the stream itself; a stream that the caller had already
    // opened stays open.
    CStreamCloser(IRNStream* pStream, bool bClose) : m_pStream(pStream), m_bClose(bClose) {}
    ~CStreamCloser()
    {
        if (!m_bClose)
            return;
        // This may run while another exception unwinds the stack, and a second one leaving the
        // destructor would end the program. A failure to close is therefore dropped, and since
        // ERNException objects are thrown by pointer, the caught one is destroyed here.
        try
        {
            m_pStream->Close();
        }
        catch (ERNException* e)
        {
            e->Destroy();
        }
        catch (...)
        {
        }
    }

private:
    IRNStream* m_pStream;
    bool m_bClose;
};

} // namespace

// No arena is made yet: arena() creates it when the first node needs one.
CRNXmlDocument::CRNXmlDocument()
    : IRNXmlNode(RN_XML_NODE_DOCUMENT), m_pArena(nullptr), m_children(true), m_strVersion("1.0"),
      m_strEncoding("utf-8"), m_bFormat(false), m_bLineBreak(true), m_bEscape(true), m_strIndent("\t"),
      m_strNewLine("\r\n"), m_bEscapeTable(false)
{
    m_children.setOwner(this);
}

CRNXmlDocument::~CRNXmlDocument()
{
    // The children go first because their blocks return to the arena, which the document's own
    // reference must keep alive until then.
    destroyChildren();
    // Nodes still held elsewhere keep the arena until they go.
    if (m_pArena != nullptr)
        m_pArena->Release();
}

// Empties the tree in one of two ways: all at once with the pages when the loaded tree is
// untouched, or node by node. The second way is a loop and not a recursion over arena nodes, so
// the depth of the document costs no stack.
void CRNXmlDocument::destroyChildren()
{
    // The test compares reference counts: a loaded tree of 5 nodes gives 6 references with the
    // document's own. One more node created from this arena makes it 7, and the slow way is taken.
    if (m_pArena != nullptr && m_pArena->HoldsOnlyTheLoadedTree())
    {
        // Nothing has changed the tree since it was loaded, and nothing else lives in the
        // arena: its nodes hold nothing of the heap and go with the pages.
        m_children.m_pFirst = m_children.m_pLast = nullptr;
        // The list must be empty before the pages are reset, or it would point into memory that
        // the next load fills again.
        m_children.m_nLength = 0;
        m_pArena->DropLoadedTree();
        return;
    }
    // The nodes wait in one chain through their next links: an element's attributes and
    // children join the front of the chain when the element goes.
    IRNXmlNode* pChain = m_children.m_pFirst;
    // The document's list lets go of the nodes before the first is freed, so it never points at a
    // freed block.
    m_children.m_pFirst = m_children.m_pLast = nullptr;
    m_children.m_nLength = 0;
    while (pChain != nullptr)
    {
        IRNXmlNode* pNode = pChain;
        // The next link has to be read now; it is cleared just below and the block is gone by the
        // end of the turn.
        pChain = pNode->m_pNext;
        pNode->m_pPrev = pNode->m_pNext = nullptr;
        pNode->m_bLinked = false;
        if (m_pArena == nullptr || pNode->arenaOf() != m_pArena)
        {
            // A node from elsewhere is destroyed as usual, with all it holds.
            pNode->Destroy();
            continue;
        }
        // Destructors are not run for arena nodes. Each case releases what its type holds and
        // gives the size of the concrete class, which the block is freed with. A member added to
        // one of these classes that owns something must be released here as well as in its
        // destructor.
        size_t nSize;
        switch (pNode->m_nType)
        {
            case RN_XML_NODE_ELEMENT:
            {
                CRNXmlElement* pElement = static_cast<CRNXmlElement*>(pNode);
                // Both lists are spliced in whole through their last node. For an element with
                // attribute a and children x and y, the chain becomes a and the rest, then x, y, a
                // and the rest, so the children are handled next.
                for (CRNXmlNodeList* pList :
                     {static_cast<CRNXmlNodeList*>(&pElement->m_attributes), &pElement->m_children})
                {
                    if (pList->m_pFirst == nullptr)
                        continue;
                    pList->m_pLast->m_pNext = pChain;
                    pChain = pList->m_pFirst;
                }
                pElement->m_pName->Release();
                nSize = sizeof(CRNXmlElement);
                break;
            }
            case RN_XML_NODE_ATTRIBUTE:
            {
                CRNXmlAttribute* pAttribute = static_cast<CRNXmlAttribute*>(pNode);
                pAttribute->m_pName->Release();
                pAttribute->m_value.Release();
                nSize = sizeof(CRNXmlAttribute);
                break;
            }
            case RN_XML_NODE_TEXT:
                static_cast<CRNXmlText*>(pNode)->m_data.Release();
                nSize = sizeof(CRNXmlText);
                break;
            // Comments arrive here. A node type added later needs its own case, since this one
            // casts whatever it gets to a comment and frees it with that size.
            default:
                static_cast<CRNXmlComment*>(pNode)->m_data.Release();
                nSize = sizeof(CRNXmlComment);
                break;
        }
        if (pNode->m_pKey != nullptr)
            pNode->m_pKey->Release();
        IRNXmlNode::operator delete(pNode, nSize);
    }
}

// The pointer returned rests on the document's own reference, so callers do not release it.
CRNXmlArena* CRNXmlDocument::arena()
{
    if (m_pArena == nullptr)
        m_pArena = CRNXmlArena::Create();
    return m_pArena;
}

RN_XML_NODE_TYPE CRNXmlDocument::GetNodeType() const
{
    return RN_XML_NODE_DOCUMENT;
}

CRNString CRNXmlDocument::GetNodeName() const
{
    return CRNString("#document");
}

CRNXmlNodeList* CRNXmlDocument::GetChildNodes()
{
    return &m_children;
}

const CRNXmlNodeList* CRNXmlDocument::GetChildNodes() const
{
    return &m_children;
}

bool CRNXmlDocument::IsEqualNode(const IRNXmlNode* pOther) const
{
    // The cast below relies on the base comparison having turned away null and other node types.
    // Output settings such as indent and line break do not count towards equality.
    if (!IRNXmlNode::IsEqualNode(pOther))
        return false;
    const CRNXmlDocument* pDocument = static_cast<const CRNXmlDocument*>(pOther);
    return m_strVersion == pDocument->m_strVersion && m_strEncoding == pDocument->m_strEncoding;
}

// Version and encoding return to their defaults, while the output settings and the auxiliary texts
// stay as they were set.
void CRNXmlDocument::Clear()
{
    destroyChildren();
    m_strVersion.AssignText("1.0");
    m_strEncoding.AssignText("utf-8");
    // With no node left, the pages serve the next load.
    if (m_pArena != nullptr && m_pArena->IsIdle())
        m_pArena->Reset();
}

void CRNXmlDocument::CopyFrom(const CRNXmlDocument& other)
{
    if (&other == this)
        return;
    CopyUserValue(&other);
    m_strVersion.Assign(other.m_strVersion);
    m_strEncoding.Assign(other.m_strEncoding);
    m_bFormat = other.m_bFormat;
    m_bLineBreak = other.m_bLineBreak;
    m_bEscape = other.m_bEscape;
    m_strIndent.Assign(other.m_strIndent);
    m_strAuxText1.Assign(other.m_strAuxText1);
    m_strAuxText2.Assign(other.m_strAuxText2);
    // The old children are cleared inside this call, and the new ones are made by this document's
    // own factories, so the two documents share no nodes.
    CopyNodeList(&other.m_children, &m_children, this, true);
}

const CRNString& CRNXmlDocument::GetVersion() const
{
    return m_strVersion;
}

void CRNXmlDocument::SetVersion(const char* szVersion)
{
    m_strVersion.AssignText(szVersion);
}

const CRNString& CRNXmlDocument::GetEncoding() const
{
    return m_strEncoding;
}

void CRNXmlDocument::SetEncoding(const char* szEncoding)
{
    m_strEncoding.AssignText(szEncoding);
}

void CRNXmlDocument::GetElementsByTagName(const char* szTagName, CRNXmlNodeList* pList) const
{
    if (pList == nullptr)
        return;
    // Matches are added in document order, an element before its descendants, behind whatever the
    // list already holds.
    for (CRNXmlNodeConstIterator it = m_children.GetConstIterator(); !it.IsEnd(); it.Next())
    {
        IRNXmlNode* pChild = it.Get();
        if (pChild->GetNodeType() != RN_XML_NODE_ELEMENT)
            continue;
        CRNXmlElement* pElement = static_cast<CRNXmlElement*>(pChild);
        if (pElement->GetTagName().CompareText(szTagName) == 0)
            pList->Append(pElement);
        pElement->GetElementsByTagName(szTagName, pList);
    }
}

// Comments and texts before the root are skipped. The result is null for a document without an
// element, which callers have to check.
CRNXmlElement* CRNXmlDocument::GetDocumentElement() const
{
    for (CRNXmlNodeConstIterator it = m_children.GetConstIterator(); !it.IsEnd(); it.Next())
    {
        if (it.Get()->GetNodeType() == RN_XML_NODE_ELEMENT)
            return static_cast<CRNXmlElement*>(it.Get());
    }
    return nullptr;
}

// The first part of the path names the root itself. For the parts a, b, c the root must be called
// a, and b, c go on to the root's own search. With bCreate an empty document gets a root called a,
// but an existing root of another name is left alone and the result is null.
CRNXmlElement* CRNXmlDocument::FindElementByPath(const char* szPath, bool bCreate)
{
    CRNString strHead;
    CRNString strRest;
    if (!CRNXmlElement::SplitPath(szPath, strHead, strRest))
        return nullptr;
    CRNXmlElement* pRoot = GetDocumentElement();
    if (pRoot == nullptr && bCreate)
    {
        pRoot = CreateElement(strHead.GetBuffer());
        AppendChild(pRoot);
    }
    if (pRoot == nullptr || pRoot->GetTagName() != strHead)
        return nullptr;
    if (strRest.GetLength() == 0)
        return pRoot;
    return pRoot->FindElementByPath(strRest.GetBuffer(), bCreate);
}

void CRNXmlDocument::Load(IRNStream* pStream)
{
    try
    {
        if (pStream == nullptr)
            throw new ERNXmlException(RN_MODULE_STD, __FILE__, __LINE__, RN_XML_ERROR_ARGUMENT, 0, nullptr,
                                      nullptr);
        bool bOpened = false;
        if (!pStream->IsOpen())
        {
            pStream->Open(RN_OPEN_MODE_READ);
            bOpened = true;
        }
        // The closer is set up only after Open has succeeded, so a stream that failed to open is
        // not closed.
        CStreamCloser closer(pStream, bOpened);
        CRNXmlStream input(pStream);
        // The old tree goes only now, so a stream that cannot be opened leaves the document as it
        // was. An error later in the parse does not bring the old content back.
        Clear();
        CRNXmlLoader loader(this);
        loader.Load(&input, pStream->GetName().GetBuffer());
    }
    RN_CATCH_TRANSLATE(RN_MODULE_STD)
}

void CRNXmlDocument::Save(IRNStream* pStream)
{
    try
    {
        bool bOpened = !pStream->IsOpen();
        // GetIndent may have filled the cache under an earlier indent string, so each save builds
        // its indents afresh.
        m_indentCache.clear();
        // The table exists only while a save runs. EscapeText looks for it and passes text through
        // unchanged when it is absent.
        if (m_bEscape)
            FillEscapeTable();
        try
        {
            if (bOpened)
                pStream->Open(RN_OPEN_MODE_WRITE);
            CRNXmlOutputBuffer buffer(pStream);
            Write(&buffer, 0, false, false);
            // The buffer has to be emptied into the stream before the stream is closed below.
            buffer.Flush();
        }
        catch (...)
        {
            // The state of this save is undone on failure too; otherwise a later EscapeText would
            // still find the table and escape.
            m_indentCache.clear();
            EmptyEscapeTable();
            throw;
        }
        m_indentCache.clear();
        EmptyEscapeTable();
        if (bOpened)
            pStream->Close();
    }
    RN_CATCH_TRANSLATE(RN_MODULE_STD)
}

void CRNXmlDocument::Write(IRNStream* pStream, RN_ULONG nLevel, bool bNoChildren, bool bInline) const
{
    writeText(pStream, "<?xml");
    if (m_strVersion.GetLength() > 0)
    {
        writeText(pStream, " version=\"");
        m_strVersion.WriteTo(pStream);
        writeText(pStream, "\"");
    }
    if (m_strEncoding.GetLength() > 0)
    {
        // The bytes written are UTF-8, so the declaration must not name another encoding.
        writeText(pStream, " encoding=\"");
        // A declared "UTF-8" keeps its spelling, while "iso-8859-1" is written as "utf-8". The
        // document's own setting does not change.
        if (m_strEncoding.CompareNoCaseText("utf-8") == 0)
            m_strEncoding.WriteTo(pStream);
        else
            writeText(pStream, "utf-8");
        writeText(pStream, "\"");
    }
    writeText(pStream, "?>");

    bool bText = false;
    bool bContent = false;
    examineChildren(m_children, &bText, &bContent);
    if (!bContent || bNoChildren)
        return;
    // With text among the children no line break is added, and bText goes on to each child as its
    // inline flag, because added white space would become part of the content.
    if (!bText)
        WriteNewLine(pStream);
    for (CRNXmlNodeConstIterator it = m_children.GetConstIterator(); !it.IsEnd(); it.Next())
        it.Get()->Write(pStream, 0, false, bText);
}

const CRNString& CRNXmlDocument::GetAuxText2() const
{
    return m_strAuxText2;
}

void CRNXmlDocument::SetAuxText2(const char* szText)
{
    m_strAuxText2.AssignText(szText);
}

const CRNString& CRNXmlDocument::GetAuxText3() const
{
    return m_strAuxText3;
}

void CRNXmlDocument::SetAuxText3(const char* szText)
{
    m_strAuxText3.AssignText(szText);
}

const CRNString& CRNXmlDocument::GetAuxText1() const
{
    return m_strAuxText1;
}

void CRNXmlDocument::SetAuxText1(const char* szText)
{
    m_strAuxText1.AssignText(szText);
}

const CRNString& CRNXmlDocument::GetAuxText4() const
{
    return m_strAuxText4;
}

void CRNXmlDocument::SetAuxText4(const char* szText)
{
    m_strAuxText4.AssignText(szText);
}

void CRNXmlDocument::SetFormatOutput(bool bFormat)
{
    m_bFormat = bFormat;
}

bool CRNXmlDocument::IsFormatOutput() const
{
    return m_bFormat;
}

void CRNXmlDocument::SetLineBreak(bool bLineBreak)
{
    m_bLineBreak = bLineBreak;
}

bool CRNXmlDocument::IsLineBreak() const
{
    return m_bLineBreak;
}

void CRNXmlDocument::SetEscapeEntities(bool bEscape)
{
    m_bEscape = bEscape;
}

void CRNXmlDocument::SetIndentString(const char* szIndent)
{
    m_strIndent.AssignText(szIndent);
}

const CRNString& CRNXmlDocument::indentOf(RN_ULONG nLevel) const
{
    std::map<RN_ULONG, CRNString>::iterator it = m_indentCache.find(nLevel);
    if (it != m_indentCache.end())
        return it->second;
    // The entry is created empty and filled in place: level 3 with a tab as indent gives three
    // tabs, level 0 stays empty. Entries of a std::map do not move when others are added, so the
    // reference returned holds until the cache is cleared.
    CRNString& strIndent = m_indentCache[nLevel];
    for (RN_ULONG i = 0; i < nLevel; ++i)
        strIndent.Append(m_strIndent);
    return strIndent;
}

CRNString CRNXmlDocument::GetIndent(RN_ULONG nLevel) const
{
    // Returned by value, since Save clears the cache that the reference points into.
    return indentOf(nLevel);
}

const CRNString& CRNXmlDocument::GetIndentString() const
{
    return m_strIndent;
}

void CRNXmlDocument::SetNewLine(const char* szNewLine)
{
    m_strNewLine.AssignText(szNewLine);
}

const CRNString& CRNXmlDocument::GetNewLine() const
{
    return m_strNewLine;
}

CRNXmlElement* CRNXmlDocument::CreateElement(const char* szName)
{
    CRNXmlArena* pArena = arena();
    // A null name becomes the empty name, with RNStrLen left uncalled. The element is not in the
    // tree yet; callers such as Merge append it themselves.
    return adopt(new (pArena)
                     CRNXmlElement(pArena->Intern(szName, szName != nullptr ? RNStrLen(szName) : 0)));
}

CRNXmlAttribute* CRNXmlDocument::CreateAttribute(const char* szName)
{
    CRNXmlArena* pArena = arena();
    return adopt(new (pArena)
                     CRNXmlAttribute(pArena->Intern(szName, szName != nullptr ? RNStrLen(szName) : 0)));
}

CRNXmlText* CRNXmlDocument::CreateTextNode(const char* szText)
{
    return adopt(new (arena()) CRNXmlText(szText));
}

CRNXmlComment* CRNXmlDocument::CreateComment(const char* szText)
{
    return adopt(new (arena()) CRNXmlComment(szText));
}

// Copies a node with the factories of this document, whatever document it came from. The copy is
// not attached to a parent, and the caller has to attach or destroy it.
IRNXmlNode* CRNXmlDocument::ImportNode(const IRNXmlNode* pNode)
{
    if (pNode == nullptr)
        throw new ERNXmlException(RN_MODULE_STD, __FILE__, __LINE__, RN_XML_ERROR_ARGUMENT, 0, nullptr,
                                  nullptr);
    IRNXmlNode* pCopy = nullptr;
    try
    {
        switch (pNode->GetNodeType())
        {
            case RN_XML_NODE_DOCUMENT:
            {
                // The nothrow form turns a failed allocation into the library's own exception
                // instead of std::bad_alloc.
                CRNXmlDocument* pDocument = new (std::nothrow) CRNXmlDocument();
                if (pDocument == nullptr)
                    throw new ERNMemoryAllocException(RN_MODULE_STD, __FILE__, __LINE__);
                pCopy = pDocument;
                pDocument->CopyFrom(*static_cast<const CRNXmlDocument*>(pNode));
                break;
            }
            case RN_XML_NODE_ELEMENT:
            {
                const CRNXmlElement* pSource = static_cast<const CRNXmlElement*>(pNode);
                CRNXmlElement* pElement = CreateElement(pSource->GetTagName().GetBuffer());
                // pCopy is set before the contents are copied, so the handler below can destroy a
                // half-filled element.
                pCopy = pElement;
                pElement->CopyFrom(*pSource);
                break;
            }
            case RN_XML_NODE_ATTRIBUTE:
                pCopy = CreateAttribute(pNode->GetNodeName().GetBuffer());
                pCopy->SetNodeValue(pNode->GetNodeValue().GetBuffer());
                break;
            case RN_XML_NODE_TEXT:
                pCopy = CreateTextNode(pNode->GetNodeValue().GetBuffer());
                break;
            case RN_XML_NODE_COMMENT:
                pCopy = CreateComment(pNode->GetNodeValue().GetBuffer());
                break;
        }
    }
    catch (...)
    {
        if (pCopy != nullptr)
            pCopy->Destroy();
        throw;
    }
    return pCopy;
}

void CRNXmlDocument::Merge(const CRNXmlDocument& other, const char* szKeyAttribute)
{
    const CRNXmlElement* pSource = other.GetDocumentElement();
    // A source without a root changes nothing. A target without one first gets an empty root with
    // the source's name; if both have roots, their names are not compared here.
    if (pSource == nullptr)
        return;
    CRNXmlElement* pRoot = GetDocumentElement();
    if (pRoot == nullptr)
    {
        pRoot = CreateElement(pSource->GetTagName().GetBuffer());
        AppendChild(pRoot);
    }
    pRoot->MergeFrom(*pSource, szKeyAttribute);
}

void CRNXmlDocument::RemoveElementsByAttribute(const char* szAttributeName, const char* szText,
                                               int nComparison)
{
    CRNXmlElement* pRoot = GetDocumentElement();
    if (pRoot != nullptr)
        pRoot->RemoveElementsByAttribute(szAttributeName, szText, nComparison);
}

void CRNXmlDocument::WriteIndent(IRNStream* pStream, RN_ULONG nLevel) const
{
    // Indents depend on m_bFormat alone, while WriteNewLine needs m_bLineBreak too. With
    // formatting on and line breaks off, indents are still written.
    if (m_bFormat)
        indentOf(nLevel).WriteTo(pStream);
}

void CRNXmlDocument::WriteNewLine(IRNStream* pStream) const
{
    if (m_bFormat && m_bLineBreak)
        m_strNewLine.WriteTo(pStream);
}

void CRNXmlDocument::EscapeText(const CRNString& strText, CRNString& strTarget, bool bAttribute) const
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(strText.GetBuffer());
    RN_LONG n = strText.GetLength();
    if (!m_bEscapeTable)
    {
        strTarget.Append(strText);
        return;
    }
    // The size is known first, so that the text grows once.
    RN_LONG nSize = 0;
    // For the text a<b this counts 1 + 4 + 1 = 6, the length of a&lt;b.
    for (RN_LONG i = 0; i < n; ++i)
    {
        const char* szEntity = entityOf(p[i], bAttribute);
        nSize += szEntity != nullptr ? RNStrLen(szEntity) : 1;
    }
    // The result is built apart and appended at the end, because p points into strText and the
    // target must not grow under it if both are the same string.
    CRNString strEscaped;
    strEscaped.Reserve(nSize);
    RN_LONG nRun = 0;
    for (RN_LONG i = 0; i < n; ++i)
    {
        const char* szEntity = entityOf(p[i], bAttribute);
        if (szEntity == nullptr)
            continue;
        // Plain bytes are copied in runs. In a<b the run of one byte before the sign is added at i
        // = 1, then the entity, and nRun becomes 2; the call after the loop adds the b.
        strEscaped.AppendBytes(p + nRun, i - nRun);
        strEscaped.AppendText(szEntity);
        nRun = i + 1;
    }
    strEscaped.AppendBytes(p + nRun, n - nRun);
    strTarget.Append(strEscaped);
}

// Escapes straight into the stream with the same entityOf and the same runs as EscapeText, but
// without asking whether escaping is on: that is for the caller to decide.
void CRNXmlDocument::writeEscapedBytes(IRNStream* pStream, const char* pBytes, RN_LONG nLength,
                                       bool bAttribute) const
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(pBytes);
    RN_LONG nRun = 0;
    for (RN_LONG i = 0; i < nLength; ++i)
    {
        const char* szEntity = entityOf(p[i], bAttribute);
        if (szEntity == nullptr)
            continue;
        // The run may be empty: for two ampersands in a row, writeBytes is called with length 0
        // before each entity and once more after the loop.
        writeBytes(pStream, pBytes + nRun, i - nRun);
        writeText(pStream, szEntity);
        nRun = i + 1;
    }
    writeBytes(pStream, pBytes + nRun, nLength - nRun);
}

void CRNXmlDocument::CopyNodeList(const CRNXmlNodeList* pSource, CRNXmlNodeList* pTarget, IRNXmlNode* pParent,
                                  bool bClear)
{
    if (pSource == nullptr || pTarget == nullptr)
        return;
    // The nodes are noted down first because source and target may be the same list, and a walk
    // over a list that grows at its end would not finish.
    std::vector<const IRNXmlNode*> nodes;
    for (CRNXmlNodeConstIterator it = pSource->GetConstIterator(); !it.IsEnd(); it.Next())
        nodes.push_back(it.Get());
    // A list copied onto itself is not cleared, so a, b becomes a, b and copies of both.
    if (bClear && pSource != pTarget)
        pTarget->Clear();
    for (const IRNXmlNode* pNode : nodes)
    {
        IRNXmlNode* pCopy = ImportNode(pNode);
        if (pCopy == nullptr)
            continue;
        pCopy->SetParentNode(pParent);
        try
        {
            pTarget->Append(pCopy);
        }
        catch (...)
        {
            // The copy belongs to no list yet, so it has to be destroyed here. Copies appended in
            // earlier turns stay in the target.
            pCopy->Destroy();
            throw;
        }
    }
}
