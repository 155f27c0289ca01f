// The element node: attributes, text content, lookups by tag, attribute and path, merge, removal and writing.
#include "RNXmlElement.h"

#include "RNStream.h"
#include "RNXmlAttribute.h"
#include "RNXmlDocument.h"
#include "RNXmlException.h"
#include "RNXmlName.h"
#include "RNXmlOutputBuffer.h"
#include "RNXmlText.h"

#include <cstddef>
#include <vector>

namespace
{
// Turns the sign of a three-way comparison into a yes or no for one comparison kind. With
// RN_XML_COMPARE_LESS_EQUAL, results -1 and 0 hold and 1 does not. An unknown kind never holds, so
// RemoveElementsByAttribute then removes nothing.
bool comparisonHolds(int nComparison, int nResult)
{
    switch (nComparison)
    {
        case RN_XML_COMPARE_LESS:
            return nResult < 0;
        case RN_XML_COMPARE_GREATER:
            return nResult > 0;
        case RN_XML_COMPARE_LESS_EQUAL:
            return nResult <= 0;
        case RN_XML_COMPARE_GREATER_EQUAL:
            return nResult >= 0;
        case RN_XML_COMPARE_EQUAL:
            return nResult == 0;
        case RN_XML_COMPARE_NOT_EQUAL:
            return nResult != 0;
        default:
            return false;
    }
}

// The type check has to precede the cast; null and nodes of other kinds both come back as null, so
// callers need a single test.
CRNXmlElement* asElement(IRNXmlNode* pNode)
{
    return pNode != nullptr && pNode->GetNodeType() == RN_XML_NODE_ELEMENT
               ? static_cast<CRNXmlElement*>(pNode)
               : nullptr;
}

RN_LONG lengthOf(const char* sz)
{
    return sz != nullptr ? RNStrLen(sz) : 0;
}

// The children as they are now, so that appending to the list does not disturb a walk.
std::vector<IRNXmlNode*> snapshot(const CRNXmlNodeList& list)
{
    // Only pointers are collected, not copies, so the nodes must stay alive while the caller walks
    // the vector.
    std::vector<IRNXmlNode*> nodes;
    nodes.reserve(static_cast<std::size_t>(list.GetLength()));
    for (CRNXmlNodeConstIterator it = list.GetConstIterator(); !it.IsEnd(); it.Next())
        nodes.push_back(it.Get());
    return nodes;
}
} // namespace

// The element holds one counted reference to its name, given back in SetNodeName or the
// destructor. Both lists must learn their owner here, as in the private constructor that takes a
// ready name.
CRNXmlElement::CRNXmlElement(const char* szTagName)
    : IRNXmlNode(RN_XML_NODE_ELEMENT), m_pName(CRNXmlName::MakeCounted(szTagName)), m_attributes(true),
      m_children(true)
{
    m_attributes.setOwner(this);
    m_children.setOwner(this);
}

CRNXmlElement::~CRNXmlElement()
{
    // The subtree goes first, while the names it shares are still held.
    m_children.Clear();
    m_attributes.Clear();
    m_pName->Release();
}

RN_XML_NODE_TYPE CRNXmlElement::GetNodeType() const
{
    return RN_XML_NODE_ELEMENT;
}

CRNString CRNXmlElement::GetNodeName() const
{
    return m_pName->GetString();
}

CRNXmlNamedNodeMap* CRNXmlElement::GetAttributes()
{
    return &m_attributes;
}

const CRNXmlNamedNodeMap* CRNXmlElement::GetAttributes() const
{
    return &m_attributes;
}

CRNXmlNodeList* CRNXmlElement::GetChildNodes()
{
    return &m_children;
}

const CRNXmlNodeList* CRNXmlElement::GetChildNodes() const
{
    return &m_children;
}

void CRNXmlElement::Clear()
{
    // The name becomes an empty one rather than a null pointer, because the other methods use
    // m_pName without a check.
    SetNodeName("");
    m_attributes.Clear();
    m_children.Clear();
}

void CRNXmlElement::SetNodeName(const char* szName)
{
    // The new name is made before the old one is released, so szName may point into the current
    // name's bytes, and a failure while making it leaves the element with its old name.
    CRNXmlName* pName = makeName(szName);
    m_pName->Release();
    m_pName = pName;
}

void CRNXmlElement::SetTagName(const char* szTagName)
{
    SetNodeName(szTagName);
}

void CRNXmlElement::CopyFrom(const CRNXmlElement& other)
{
    // Copying onto itself must stop here, since the attributes are emptied below before the
    // other's are read.
    if (&other == this)
        return;
    CopyUserValue(&other);
    SetNodeName(other.m_pName->GetBytes());
    m_attributes.Clear();
    for (CRNXmlNodeConstIterator it = other.m_attributes.GetConstIterator(); !it.IsEnd(); it.Next())
    {
        const IRNXmlNode* pAttribute = it.Get();
        // The string returned by GetNodeName is a temporary that lives until the whole call ends,
        // so its buffer stays valid inside SetAttribute. A new attribute needs an owner document;
        // without one SetAttribute raises code 4, whereas CopyChildren just returns.
        SetAttribute(pAttribute->GetNodeName().GetBuffer(), pAttribute->GetNodeValue().GetBuffer());
    }
    CopyChildren(other, true);
}

void CRNXmlElement::CopyChildren(const CRNXmlElement& other, bool bClear)
{
    CRNXmlDocument* pDocument = GetOwnerDocument();
    if (pDocument == nullptr || &other == this)
        return;
    if (bClear)
        m_children.Clear();
    // Passes false because any clearing has already been done above.
    pDocument->CopyNodeList(&other.m_children, &m_children, this, false);
}

// Works recursively: attributes are overwritten or added, matched child elements merge in turn,
// and everything else is appended as a copy. Texts and comments are never matched, so merging text
// "b" into an element holding "a" leaves two text nodes. Without an owner document nothing
// changes, not even the attributes.
void CRNXmlElement::MergeFrom(const CRNXmlElement& other, const char* szKeyAttribute)
{
    CRNXmlDocument* pDocument = GetOwnerDocument();
    if (pDocument == nullptr)
        return;
    for (IRNXmlNode* pAttribute : snapshot(other.m_attributes))
        SetAttribute(pAttribute->GetNodeName().GetBuffer(), pAttribute->GetNodeValue().GetBuffer());
    // An empty key counts as no key, and matching then goes by tag name alone.
    bool bKeyed = szKeyAttribute != nullptr && szKeyAttribute[0] != 0;
    for (IRNXmlNode* pChild : snapshot(other.m_children))
    {
        CRNXmlElement* pSource = asElement(pChild);
        if (pSource != nullptr)
        {
            const char* szTag = pSource->m_pName->GetBytes();
            // The search sees copies appended earlier in this loop: without a key, two source
            // children "a" and no "a" here give one copy, into which the second merges. With key
            // "id", a source child with id "2" needs a child here with the same tag and id "2". A
            // source child lacking the key looks for an empty value, which a child without the
            // attribute does not satisfy.
            CRNXmlElement* pMatch =
                bKeyed ? FindChildElementByAttribute(szTag, szKeyAttribute,
                                                     pSource->GetAttribute(szKeyAttribute).GetBuffer())
                       : FindChildElement(szTag);
            if (pMatch != nullptr)
            {
                pMatch->MergeFrom(*pSource, szKeyAttribute);
                continue;
            }
        }
        // The import gives a deep copy belonging to this document and without parent, so the
        // source tree keeps its own node.
        IRNXmlNode* pCopy = pDocument->ImportNode(pChild);
        if (pCopy != nullptr)
            AppendChild(pCopy);
    }
}

// Walks the children and descends only into elements that stay; a removed element takes its whole
// subtree along, so its descendants are not tested. This element itself is not tested either. An
// element without the attribute stays even under RN_XML_COMPARE_NOT_EQUAL, and a null text
// compares as an empty one.
void CRNXmlElement::RemoveElementsByAttribute(const char* szAttributeName, const char* szText,
                                              int nComparison)
{
    CRNXmlNodeIterator it = m_children.GetIterator();
    while (!it.IsEnd())
    {
        CRNXmlElement* pChild = asElement(it.Get());
        if (pChild == nullptr)
        {
            it.Next();
            continue;
        }
        const CRNXmlAttribute* pAttribute = pChild->GetAttributeNode(szAttributeName);
        if (pAttribute != nullptr && comparisonHolds(nComparison, pAttribute->GetValueRef().CompareText(
                                                                      szText != nullptr ? szText : "")))
        {
            // There is no Next() after this, because the loop counts on Erase to leave the
            // iterator at the following node; advancing as well would skip one.
            it.Erase();
            continue;
        }
        pChild->RemoveElementsByAttribute(szAttributeName, szText, nComparison);
        it.Next();
    }
}

const CRNString& CRNXmlElement::GetTagName() const
{
    return m_pName->GetString();
}

CRNString CRNXmlElement::GetAttribute(const char* szName) const
{
    const CRNXmlAttribute* pAttribute = GetAttributeNode(szName);
    // The caller gets its own copy of the value. A missing attribute and an empty one look the
    // same here; GetAttributeNode tells them apart.
    return pAttribute != nullptr ? pAttribute->valueOf().Copy() : CRNString();
}

RN_LONG CRNXmlElement::GetAttributeInt(const char* szName, RN_LONG nDefault) const
{
    const CRNXmlAttribute* pAttribute = GetAttributeNode(szName);
    if (pAttribute == nullptr || pAttribute->valueOf().Length() == 0)
        return nDefault;
    CRNString strValue = pAttribute->valueOf().Copy();
    // Text that fails the numeric test gives the default without being converted. With default 7,
    // a missing attribute, an empty one and "abc" all give 7, while "12" gives 12.
    if (!strValue.IsNumeric())
        return nDefault;
    return strValue.ToInt(nDefault);
}

bool CRNXmlElement::GetAttributeBool(const char* szName, bool bDefault) const
{
    const CRNXmlAttribute* pAttribute = GetAttributeNode(szName);
    if (pAttribute == nullptr || pAttribute->valueOf().Length() == 0)
        return bDefault;
    return pAttribute->valueOf().Copy().ToBool(bDefault);
}

// Takes a measured length so that a search over many children measures the name only once. The
// cast relies on the map holding nothing but attribute nodes.
CRNXmlAttribute* CRNXmlElement::findAttribute(const char* pBytes, RN_LONG nLength) const
{
    return static_cast<CRNXmlAttribute*>(m_attributes.find(pBytes, nLength));
}

CRNXmlAttribute* CRNXmlElement::GetAttributeNode(const char* szName) const
{
    if (szName == nullptr)
        return nullptr;
    return findAttribute(szName, RNStrLen(szName));
}

void CRNXmlElement::RemoveAttribute(const char* szName)
{
    if (szName != nullptr)
        m_attributes.RemoveNamedItem(szName);
}

void CRNXmlElement::SetAttribute(const char* szName, const char* szValue)
{
    if (szName == nullptr || szValue == nullptr)
        throw new ERNXmlException(RN_MODULE_STD, __FILE__, __LINE__, RN_XML_ERROR_ARGUMENT, 0, nullptr,
                                  nullptr);
    CRNXmlAttribute* pAttribute = GetAttributeNode(szName);
    if (pAttribute != nullptr)
    {
        // An existing attribute keeps its place and needs no owner document for its new value.
        pAttribute->SetNodeValue(szValue);
        return;
    }
    CRNXmlDocument* pDocument = GetOwnerDocument();
    if (pDocument == nullptr)
        throw new ERNXmlException(RN_MODULE_STD, __FILE__, __LINE__, RN_XML_ERROR_ARGUMENT, 0, nullptr,
                                  nullptr);
    pAttribute = pDocument->CreateAttribute(szName);
    // The attribute is attached before it gets its value, so if setting the value throws, the node
    // already belongs to the element and is not left without an owner.
    SetAttributeNode(pAttribute);
    pAttribute->SetNodeValue(szValue);
}

void CRNXmlElement::SetAttributeNode(CRNXmlAttribute* pAttribute)
{
    m_attributes.SetNamedItemNode(pAttribute);
}

// Each match is appended before its own descendants are searched, which gives document order;
// matches inside matches are included, but this element is not tested. A null tag name is treated
// as an empty one, and the list keeps whatever it held before.
void CRNXmlElement::GetElementsByTagName(const char* szTagName, CRNXmlNodeList* pList) const
{
    if (pList == nullptr)
        return;
    RN_LONG nLength = lengthOf(szTagName);
    for (IRNXmlNode* p = m_children.firstNode(); p != nullptr; p = p->nextSibling())
    {
        if (p->typeOf() != RN_XML_NODE_ELEMENT)
            continue;
        CRNXmlElement* pChild = static_cast<CRNXmlElement*>(p);
        if (pChild->m_pName->Equals(szTagName != nullptr ? szTagName : "", nLength))
            pList->Append(pChild);
        pChild->GetElementsByTagName(szTagName, pList);
    }
}

// Looks at direct children only and returns the first match in document order.
CRNXmlElement* CRNXmlElement::FindChildElement(const char* szTagName) const
{
    const char* szTag = szTagName != nullptr ? szTagName : "";
    RN_LONG nLength = RNStrLen(szTag);
    for (IRNXmlNode* p = m_children.firstNode(); p != nullptr; p = p->nextSibling())
    {
        if (p->typeOf() == RN_XML_NODE_ELEMENT &&
            static_cast<CRNXmlElement*>(p)->m_pName->Equals(szTag, nLength))
            return static_cast<CRNXmlElement*>(p);
    }
    return nullptr;
}

// Resolves one segment per call, starting at the children of this element. For "a/b/c" it finds or
// creates "a", then asks that element for "b/c". Only the first child of each name is followed: if
// the second of two "a" children holds the only "b", then "a/b" is not found, or with bCreate a
// new "b" is made under the first.
CRNXmlElement* CRNXmlElement::FindElementByPath(const char* szPath, bool bCreate)
{
    CRNString strHead;
    CRNString strRest;
    if (!SplitPath(szPath, strHead, strRest))
        return nullptr;
    CRNXmlElement* pFound = FindChildElement(strHead.GetBuffer());
    if (pFound == nullptr)
    {
        CRNXmlDocument* pDocument = GetOwnerDocument();
        if (!bCreate || pDocument == nullptr)
            return nullptr;
        pFound = pDocument->CreateElement(strHead.GetBuffer());
        AppendChild(pFound);
    }
    // Nothing is left to resolve, which is also the case for a path with a trailing slash such as
    // "a/".
    if (strRest.GetLength() == 0)
        return pFound;
    return pFound->FindElementByPath(strRest.GetBuffer(), bCreate);
}

bool CRNXmlElement::SplitPath(const char* szPath, CRNString& strHead, CRNString& strRest)
{
    CRNString strPath(szPath);
    RN_LONG nSlash = strPath.FindChar('/');
    // For "a/b/c" the slash is at 1, so the head is "a" and the rest starts at 2 with "b/c". A
    // slash at position 0 does not split: "/a" stays whole as the head.
    strHead = nSlash > 0 ? strPath.Mid(0, nSlash) : strPath;
    strRest = nSlash > 0 ? strPath.MidFrom(nSlash + 1) : CRNString();
    return strHead.GetLength() > 0;
}

// The child must have the attribute; a null value is searched as an empty one and so finds an
// attribute that is present but empty, not one that is missing.
CRNXmlElement* CRNXmlElement::FindChildElementByAttribute(const char* szTagName, const char* szAttributeName,
                                                          const char* szValue) const
{
    if (szAttributeName == nullptr)
        return nullptr;
    const char* szTag = szTagName != nullptr ? szTagName : "";
    const char* szWanted = szValue != nullptr ? szValue : "";
    RN_LONG nTag = RNStrLen(szTag);
    RN_LONG nName = RNStrLen(szAttributeName);
    RN_LONG nWanted = RNStrLen(szWanted);
    for (IRNXmlNode* p = m_children.firstNode(); p != nullptr; p = p->nextSibling())
    {
        if (p->typeOf() != RN_XML_NODE_ELEMENT)
            continue;
        CRNXmlElement* pChild = static_cast<CRNXmlElement*>(p);
        if (!pChild->m_pName->Equals(szTag, nTag))
            continue;
        const CRNXmlAttribute* pAttribute = pChild->findAttribute(szAttributeName, nName);
        if (pAttribute != nullptr && pAttribute->valueOf().Equals(szWanted, nWanted))
            return pChild;
    }
    return nullptr;
}

CRNXmlText* CRNXmlElement::GetFirstTextNode() const
{
    for (IRNXmlNode* p = m_children.firstNode(); p != nullptr; p = p->nextSibling())
    {
        if (p->typeOf() == RN_XML_NODE_TEXT)
            return static_cast<CRNXmlText*>(p);
    }
    return nullptr;
}

// Returns the first text child alone, not the joined text. The loader makes a node of every chunk,
// so a text "a", a comment and a text "b" give "a", and whitespace before the first child element
// counts as a text too.
CRNString CRNXmlElement::GetText() const
{
    const CRNXmlText* pText = GetFirstTextNode();
    return pText != nullptr ? pText->dataOf().Copy() : CRNString();
}

void CRNXmlElement::SetText(const char* szText)
{
    CRNXmlText* pText = GetFirstTextNode();
    if (szText == nullptr || szText[0] == 0)
    {
        // Only this one node goes; a later text child, if there is one, becomes what GetText
        // returns.
        if (pText != nullptr)
            m_children.Remove(pText);
        return;
    }
    if (pText != nullptr)
    {
        pText->SetNodeValue(szText);
        return;
    }
    CRNXmlDocument* pDocument = GetOwnerDocument();
    // Without an owner document no text node can be made, and the call leaves the element
    // unchanged.
    if (pDocument != nullptr)
        AppendChild(pDocument->CreateTextNode(szText));
}

// Writes the start tag, the children one level deeper and the end tag at the element's own level.
// With bInline the element adds no indent before itself and no line break after itself, which lets
// a parent with text keep it on the line.
void CRNXmlElement::Write(IRNStream* pStream, RN_ULONG nLevel, bool bNoChildren, bool bInline) const
{
    if (!bInline)
        writeIndent(pStream, nLevel);
    writeText(pStream, "<");
    writeBytes(pStream, m_pName->GetBytes(), m_pName->GetLength());
    for (CRNXmlNodeConstIterator it = m_attributes.GetConstIterator(); !it.IsEnd(); it.Next())
        it.Get()->Write(pStream, nLevel, false, true);

    // Texts made only of line feeds and tabs count as nothing; an element with other
    // text writes its children on one line.
    bool bText = false;
    bool bContent = false;
    examineChildren(m_children, &bText, &bContent);
    if (bContent && !bNoChildren)
    {
        writeText(pStream, ">");
        // Line breaks and indents are added only where there is no real text, since beside text
        // they would become part of the content when the document is read back.
        if (!bText)
            writeNewLine(pStream);
        // The children get bText as their bInline flag, so one real text among them puts all of
        // them inline.
        for (CRNXmlNodeConstIterator it = m_children.GetConstIterator(); !it.IsEnd(); it.Next())
            it.Get()->Write(pStream, nLevel + 1, false, bText);
        if (!bText)
            writeIndent(pStream, nLevel);
        writeText(pStream, "</");
        writeBytes(pStream, m_pName->GetBytes(), m_pName->GetLength());
        writeText(pStream, ">");
    }
    else
    {
        // Reached for an element without content and also when the caller wants no children; in
        // the second case the tag ends the output, with no line break after it.
        writeText(pStream, "/>");
        if (bNoChildren)
            return;
    }
    if (!bInline)
        writeNewLine(pStream);
}

void CRNXmlElement::Save(IRNStream* pStream, bool bEscape)
{
    CRNXmlDocument* pDocument = GetOwnerDocument();
    // Remembered before opening, so that a stream the caller had already opened is left open at
    // the end.
    bool bOpened = !pStream->IsOpen();
    // The escape table is state of the whole document, not of this element, so it is filled just
    // for this write and emptied again below. Without an owner document bEscape has no effect
    // here.
    if (bEscape && pDocument != nullptr)
        pDocument->FillEscapeTable();
    if (bOpened)
        pStream->Open(RN_OPEN_MODE_WRITE);
    try
    {
        CRNXmlOutputBuffer buffer(pStream);
        Write(&buffer, 0, false, false);
        // Flushing inside the try block means that an error raised while the last bytes go out
        // also empties the escape table.
        buffer.Flush();
    }
    catch (...)
    {
        if (pDocument != nullptr)
            pDocument->EmptyEscapeTable();
        // Passes on the same exception object, which matters because these exceptions are thrown
        // as pointers.
        throw;
    }
    if (pDocument != nullptr)
        pDocument->EmptyEscapeTable();
    if (bOpened)
        pStream->Close();
}
