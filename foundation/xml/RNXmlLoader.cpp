// The document loader: pull parser events into nodes of the document's arena.
#include "RNXmlLoader.h"

#include "PXPParser.h"
#include "RNXmlArena.h"
#include "RNXmlDocument.h"
#include "RNXmlName.h"

#include <cstring>

namespace
{
// A namespace declaration's attribute name: "xmlns" or "xmlns:" and more.
bool isDeclarationName(const char* pBytes, size_t nLength)
{
    return nLength >= 5 && memcmp(pBytes, "xmlns", 5) == 0 && (nLength == 5 || pBytes[5] == ':');
}

// True when the name is the prefix, a colon and the local name (or the local name alone).
bool spells(const CRNXmlName* pName, const char* szPrefix, const char* szLocal)
{
    const char* p = pName->GetBytes();
    const char* pEnd = p + pName->GetLength();
    if (szPrefix != nullptr)
    {
        for (; *szPrefix != 0; ++szPrefix, ++p)
        {
            if (p == pEnd || *p != *szPrefix)
                return false;
        }
        if (p == pEnd || *p++ != ':')
            return false;
    }
    for (; *szLocal != 0; ++szLocal, ++p)
    {
        if (p == pEnd || *p != *szLocal)
            return false;
    }
    return p == pEnd;
}
} // namespace

CRNXmlLoader::CRNXmlLoader(CRNXmlDocument* pDocument)
    : m_pDocument(pDocument), m_pArena(pDocument->arena()), m_nNamespaceIndex(0), m_elementNames(),
      m_attributeNames()
{
}

CRNXmlName* CRNXmlLoader::cachedName(CRNXmlName** ppSlot, const char* szPrefix, const char* szLocal)
{
    if (*ppSlot == nullptr || !spells(*ppSlot, szPrefix, szLocal))
        *ppSlot = name(szPrefix, szLocal);
    return *ppSlot;
}

CRNXmlName* CRNXmlLoader::name(const char* szPrefix, const char* szLocal)
{
    if (szPrefix == nullptr)
        return m_pArena->Intern(szLocal, RNStrLen(szLocal));
    m_strScratch.assign(szPrefix);
    m_strScratch += ':';
    m_strScratch += szLocal;
    return m_pArena->Intern(m_strScratch.data(), static_cast<RN_LONG>(m_strScratch.size()));
}

void CRNXmlLoader::attribute(CRNXmlElement* pElement, CRNXmlName* pName, const char* szValue)
{
    // Everything that may fail comes before the node, so no node is ever left outside the tree.
    RN_LONG nLength = RNStrLen(szValue);
    appendAttribute(pElement, pName, m_pArena->CopyText(szValue, nLength), nLength);
}

void CRNXmlLoader::appendAttribute(CRNXmlElement* pElement, CRNXmlName* pName, const char* pValue,
                                   RN_LONG nLength)
{
    CRNXmlAttribute* pAttribute = m_pDocument->adopt(new (m_pArena) CRNXmlAttribute(pName));
    m_pArena->CountTreeNode();
    pAttribute->m_value.Borrow(pValue, nLength);
    pElement->m_attributes.appendNamed(pAttribute, pName);
}

void CRNXmlLoader::Begin()
{
    m_pArena->NoteLoad();
}

CRNXmlName* CRNXmlLoader::Name(const char* pBytes, RN_LONG nLength)
{
    return m_pArena->Intern(pBytes, nLength);
}

const char* CRNXmlLoader::CopyText(const char* pBytes, RN_LONG nLength)
{
    return m_pArena->CopyText(pBytes, nLength);
}

CRNXmlElement* CRNXmlLoader::AppendElement(IRNXmlNode* pParent, CRNXmlName* pName)
{
    CRNXmlNodeList* pChildren = pParent == m_pDocument ? &m_pDocument->m_children
                                                       : &static_cast<CRNXmlElement*>(pParent)->m_children;
    CRNXmlElement* pElement = m_pDocument->adopt(new (m_pArena) CRNXmlElement(pName));
    append(pParent, pChildren, pElement);
    return pElement;
}

void CRNXmlLoader::SetAttribute(CRNXmlElement* pElement, CRNXmlName* pName, const char* pValue, RN_LONG nLength)
{
    IRNXmlNode* pFound = pElement->m_attributes.find(pName->GetBytes(), pName->GetLength());
    if (pFound != nullptr)
        static_cast<CRNXmlAttribute*>(pFound)->m_value.Borrow(pValue, nLength);
    else
        appendAttribute(pElement, pName, pValue, nLength);
}

void CRNXmlLoader::AppendText(CRNXmlElement* pElement, const char* pBytes, RN_LONG nLength)
{
    const char* pCopy = m_pArena->CopyText(pBytes, nLength);
    append(pElement, &pElement->m_children,
           m_pDocument->adopt(new (m_pArena) CRNXmlText(pCopy, nLength, CRNXmlText::ArenaBytes())));
}

void CRNXmlLoader::attributes(CRNXmlElement* pElement, PXP_Parser& parser)
{
    // This tag's declarations are the last ones in scope. They come first, as ordinary "xmlns"
    // attributes, when the remembered index marks the start of them all. After end tags have
    // lowered the count it lies past that start, and then every declaration stays in its
    // place: moving only the last of them would swap declarations on each load and save.
    int nCount = parser.GetNamespaceCount();
    int nAttributes = parser.GetAttributeCount();
    int nOwn = 0;
    for (int i = 0; nCount > m_nNamespaceIndex && i < nAttributes; ++i)
    {
        const char* szName = parser.GetAttributeName(i);
        if (parser.GetAttributePrefix(i) == nullptr && isDeclarationName(szName, strlen(szName)))
            ++nOwn;
    }
    bool bFirst = nOwn > 0 && m_nNamespaceIndex <= nCount - nOwn;
    for (int i = m_nNamespaceIndex; bFirst && i < nCount; ++i)
    {
        const char* szDeclared = parser.GetNamespacePrefix(i);
        attribute(pElement, szDeclared != nullptr ? name("xmlns", szDeclared) : m_pArena->Intern("xmlns", 5),
                  parser.GetNamespaceURI(i));
    }
    m_nNamespaceIndex = nCount;
    for (int i = 0; i < nAttributes; ++i)
    {
        const char* szPrefix = parser.GetAttributePrefix(i);
        const char* szLocal = parser.GetAttributeName(i);
        CRNXmlName* pName = i < kCachedAttributes ? cachedName(&m_attributeNames[i], szPrefix, szLocal)
                                                  : name(szPrefix, szLocal);
        // Only a declaration can be there already, set above with this very value.
        if (bFirst && isDeclarationName(pName->GetBytes(), static_cast<size_t>(pName->GetLength())) &&
            pElement->m_attributes.find(pName->GetBytes(), pName->GetLength()) != nullptr)
            continue;
        attribute(pElement, pName, parser.GetAttributeValue(i));
    }
}

void CRNXmlLoader::append(IRNXmlNode* pParent, CRNXmlNodeList* pChildren, IRNXmlNode* pNode)
{
    m_pArena->CountTreeNode();
    pNode->m_pParent = pParent;
    pChildren->linkLoaded(pNode);
}

void CRNXmlLoader::Load(PXP_InputStream* pInput, const char* szSource)
{
    PXP_Parser parser;
    PXP_Limits limits(32704, 32, 100, 4096, 32, 512, 1024, 10);
    if (!parser.SetLimits(limits) || !parser.SetInput(pInput))
        throw new ERNXmlException(RN_MODULE_STD, __FILE__, __LINE__, RN_XML_ERROR_PARSER,
                                  parser.GetErrorCode(), szSource, nullptr);

    // From here on the arena tells whether the tree is still as loaded.
    m_pArena->NoteLoad();

    // The open nodes and their child lists.
    IRNXmlNode* open[kMaxOpen];
    CRNXmlNodeList* children[kMaxOpen];
    int nOpen = 1;
    open[0] = m_pDocument;
    children[0] = &m_pDocument->m_children;
    CRNXmlElement* pLast = nullptr;
    for (;;)
    {
        PXP_EVENT eEvent = parser.Next();
        switch (eEvent)
        {
            case PXP_EVENT_START_DOCUMENT:
            {
                m_pDocument->SetVersion(parser.GetVersion());
                if (m_pDocument->GetVersion().CompareText("1.0") != 0)
                    throw new ERNXmlException(RN_MODULE_STD, __FILE__, __LINE__, RN_XML_ERROR_VERSION, 0,
                                              szSource, nullptr);
                const char* szEncoding = parser.GetEncoding();
                m_pDocument->SetEncoding(szEncoding != nullptr ? szEncoding : "");
                break;
            }
            case PXP_EVENT_START_TAG:
            {
                CRNXmlName* pName =
                    cachedName(&m_elementNames[nOpen - 1], parser.GetPrefix(), parser.GetName());
                CRNXmlElement* pElement = m_pDocument->adopt(new (m_pArena) CRNXmlElement(pName));
                append(open[nOpen - 1], children[nOpen - 1], pElement);
                pLast = pElement;
                attributes(pElement, parser);
                if (nOpen < kMaxOpen)
                {
                    open[nOpen] = pElement;
                    children[nOpen] = &pElement->m_children;
                    ++nOpen;
                }
                break;
            }
            case PXP_EVENT_END_TAG:
                if (nOpen > 1)
                    --nOpen;
                break;
            case PXP_EVENT_TEXT:
            case PXP_EVENT_COMMENT:
            {
                // Every chunk is a node of its own, whitespace included.
                RN_LONG nLength = parser.GetTextLength();
                const char* pBytes = m_pArena->CopyText(parser.GetText(), nLength);
                IRNXmlNode* pNode;
                if (eEvent == PXP_EVENT_TEXT)
                    pNode = m_pDocument->adopt(new (m_pArena)
                                                   CRNXmlText(pBytes, nLength, CRNXmlText::ArenaBytes()));
                else
                    pNode = m_pDocument->adopt(
                        new (m_pArena) CRNXmlComment(pBytes, nLength, CRNXmlComment::ArenaBytes()));
                append(open[nOpen - 1], children[nOpen - 1], pNode);
                break;
            }
            case PXP_EVENT_END_DOCUMENT:
                return;
            case PXP_EVENT_ERROR:
                throw new ERNXmlException(RN_MODULE_STD, __FILE__, __LINE__, RN_XML_ERROR_PARSER,
                                          parser.GetErrorCode(), szSource, pLast);
            default:
                // Processing instructions, CDATA sections and the document type leave no trace.
                break;
        }
    }
}
