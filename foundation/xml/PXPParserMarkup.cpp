// The XML pull parser's start tags, attributes, namespace declarations and end tags.
#include "PXPParser.h"

#include <cstring>

namespace
{
bool isWhitespace(unsigned char c)
{
    return c == 0x20 || c == 0x09 || c == 0x0A || c == 0x0D;
}

// The tables are built by the compiler, so that a parse during start-up finds them ready.
// Bytes of an attribute value that are stored as they are: ASCII other than a reference, a
// '<', the whitespace that becomes a space and control characters. Either quote may be plain;
// the run stops at the one that closes the value.
struct PlainValueBytes
{
    bool bPlain[256];
    constexpr PlainValueBytes() : bPlain()
    {
        for (int c = 0x20; c < 0x80; ++c)
            bPlain[c] = c != '<' && c != '&';
    }
};

constexpr PlainValueBytes s_plainValue;

// Name bytes that need nothing but storing: printable ASCII that ends no element name (or,
// for attributes, no attribute name) and is no colon.
struct PlainNameBytes
{
    bool bElement[256];
    bool bAttribute[256];
    constexpr PlainNameBytes() : bElement(), bAttribute()
    {
        for (int c = 0x21; c < 0x7F; ++c)
        {
            bElement[c] = c != '>' && c != '/' && c != ':';
            bAttribute[c] = c != '=' && c != ':';
        }
    }
};

constexpr PlainNameBytes s_plainName;
} // namespace

bool PXP_Parser::readStartTag()
{
    m_nAttributeCount = 0;
    m_nNamesFill = 0;
    m_nValuesFill = 0;
    m_bPrefixedAttribute = false;
    m_bEmptyElement = false;

    unsigned char c = *m_pCursor;
    if (c == '>' || c == '<' || c == ':' || c == '/')
        return fail(PXP_SYNTAX_ERROR);
    if (m_nDepth >= m_limits.nMaxDepth)
        return fail(PXP_BUFFER_OVERFLOW_ERROR);

    // With several colons the segment before the last one is the prefix.
    PXP_ElementInfo& element = m_pElements[m_nDepth];
    int nLocal = 0;
    m_bHasPrefix = false;
    while (c != '>' && c != '/' && !isWhitespace(c) && c != 0x1A)
    {
        if (isControl(c))
            return fail(PXP_SYNTAX_ERROR);
        if (c == ':')
        {
            if (nLocal > PXP_MAX_PREFIX)
                return fail(m_bHasPrefix ? PXP_SYNTAX_ERROR : PXP_BUFFER_OVERFLOW_ERROR);
            memcpy(m_szPrefix, element.szLocalName, static_cast<size_t>(nLocal));
            m_szPrefix[nLocal] = 0;
            nLocal = 0;
            m_bHasPrefix = true;
        }
        else
        {
            if (nLocal >= PXP_MAX_LOCAL_NAME)
                return fail(PXP_BUFFER_OVERFLOW_ERROR);
            element.szLocalName[nLocal++] = static_cast<char>(c);
            if (m_nUtf8Class == 0)
            {
                // ASCII after ASCII passes every step unchanged: the run is taken at once.
                const unsigned char* p = m_pCursor + 1;
                while (nLocal < PXP_MAX_LOCAL_NAME && s_plainName.bElement[*p])
                    element.szLocalName[nLocal++] = static_cast<char>(*p++);
                m_pCursor = const_cast<unsigned char*>(p) - 1;
            }
        }
        c = step();
    }
    element.szLocalName[nLocal] = 0;
    if (nLocal == 0)
        return fail(PXP_SYNTAX_ERROR); // an element needs a name

    int nNamespacesBefore = m_nNamespaceCount;
    while (c != '>' && c != '/')
    {
        if (!isWhitespace(c))
            return fail(PXP_SYNTAX_ERROR);
        c = skipWhitespace();
        if (c == 0x1A || c == '<')
            return fail(PXP_SYNTAX_ERROR);
        if (c == '>' || c == '/')
            break;
        if (!readAttribute())
            return false;
        c = step();
    }
    if (c == '/')
    {
        m_bEmptyElement = true;
        c = step();
    }
    if (c != '>')
        return fail(PXP_SYNTAX_ERROR);

    element.pNamespace = findNamespace(m_szPrefix, m_bHasPrefix);
    if (m_bHasPrefix && element.pNamespace == nullptr)
        return fail(PXP_SYNTAX_ERROR);
    element.nNamespaceCount = m_nNamespaceCount - nNamespacesBefore;
    if (m_bPrefixedAttribute)
    {
        for (int i = 0; i < m_nAttributeCount; ++i)
        {
            PXP_AttributeInfo& attribute = m_pAttributes[i];
            if (!attribute.bPrefixed)
                continue;
            char* pColon = strchr(attribute.pszName, ':');
            *pColon = 0;
            attribute.pNamespace = findNamespace(attribute.pszName, true);
            if (attribute.pNamespace == nullptr)
                return fail(PXP_SYNTAX_ERROR);
            attribute.pszName = pColon + 1;
        }
    }
    ++m_nDepth;
    return true;
}

bool PXP_Parser::readAttribute()
{
    char* pszName = m_pNames + m_nNamesFill;
    bool bPrefixed = false;
    unsigned char c = *m_pCursor;
    while (!isWhitespace(c) && c != '=')
    {
        if (c == 0x1A || isControl(c))
            return fail(PXP_SYNTAX_ERROR);
        if (m_nNamesFill >= m_limits.nAttributeNameBufferSize)
            return fail(PXP_BUFFER_OVERFLOW_ERROR);
        if (c == ':')
            bPrefixed = true;
        m_pNames[m_nNamesFill++] = static_cast<char>(c);
        if (m_nUtf8Class == 0)
        {
            const unsigned char* p = m_pCursor + 1;
            int nLimit = m_limits.nAttributeNameBufferSize;
            while (m_nNamesFill < nLimit && s_plainName.bAttribute[*p])
                m_pNames[m_nNamesFill++] = static_cast<char>(*p++);
            m_pCursor = const_cast<unsigned char*>(p) - 1;
        }
        c = step();
    }
    int nNameLength = static_cast<int>(m_pNames + m_nNamesFill - pszName);
    m_pNames[m_nNamesFill++] = 0;
    c = skipWhitespace();

    bool bDeclaration = false;
    const char* pszDeclared = nullptr; // the declared prefix, null for a default declaration
    // Names of the "xml" family are told by their length and bytes, without a search.
    bool bXml = nNameLength >= 4 && memcmp(pszName, "xml", 3) == 0;
    if (!bXml)
    {
        if (nNameLength == 0)
            return fail(PXP_SYNTAX_ERROR);
    }
    else if (nNameLength >= 6 && memcmp(pszName, "xmlns:", 6) == 0)
    {
        pszDeclared = pszName + 6;
        if (nNameLength - 6 > PXP_MAX_PREFIX)
            return fail(PXP_BUFFER_OVERFLOW_ERROR);
        // An empty prefix cannot be bound (no name could use it), nor one of the reserved "xml" ones.
        if (pszDeclared[0] == 0 || strncmp(pszDeclared, "xml", 3) == 0)
            return fail(PXP_SYNTAX_ERROR);
        bDeclaration = true;
        bPrefixed = false;
    }
    else if (nNameLength == 5 && pszName[3] == 'n' && pszName[4] == 's')
    {
        bDeclaration = true;
        bPrefixed = false;
    }
    else if (pszName[3] == ':')
        bPrefixed = false;

    unsigned char nQuote = 0;
    if (!readAssignment(&nQuote))
        return false;

    char* pszValue = m_pValues + m_nValuesFill;
    int nLimit = m_limits.nAttributeValueBufferSize;
    c = step();
    while (c != nQuote)
    {
        if (s_plainValue.bPlain[c] && m_nValuesFill < nLimit)
        {
            // A run of plain ASCII is taken at once, as character data is.
            const unsigned char* p = m_pCursor;
            char* pOut = m_pValues + m_nValuesFill;
            char* pLimit = m_pValues + nLimit;
            do
                *pOut++ = static_cast<char>(*p++);
            while (pOut < pLimit && s_plainValue.bPlain[*p] && *p != nQuote);
            m_nValuesFill = static_cast<int>(pOut - m_pValues);
            m_pCursor = const_cast<unsigned char*>(p) - 1;
            c = step();
            continue;
        }
        if (c == 0x1A || c == '<' || isControl(c))
            return fail(PXP_SYNTAX_ERROR);
        if (c == '&')
        {
            unsigned char replacement[20];
            int n = 0;
            if (!readReference(nQuote, replacement, &n))
                return false;
            if (m_nValuesFill + n > nLimit)
                return fail(PXP_BUFFER_OVERFLOW_ERROR);
            memcpy(m_pValues + m_nValuesFill, replacement, static_cast<size_t>(n));
            m_nValuesFill += n;
            c = step();
            continue;
        }
        if (m_nValuesFill >= nLimit)
            return fail(PXP_BUFFER_OVERFLOW_ERROR);
        if (c == '\r')
        {
            // CR LF and a lone CR are one space, as tab and line feed are.
            m_pValues[m_nValuesFill++] = ' ';
            c = step();
            if (c == '\n')
                c = step();
            continue;
        }
        m_pValues[m_nValuesFill++] = (c == '\t' || c == '\n') ? ' ' : static_cast<char>(c);
        c = step();
    }
    m_pValues[m_nValuesFill++] = 0;

    if (m_nAttributeCount >= m_limits.nMaxAttributes)
        return fail(PXP_BUFFER_OVERFLOW_ERROR);
    for (int i = 0; i < m_nAttributeCount; ++i)
    {
        const PXP_AttributeInfo& other = m_pAttributes[i];
        if (other.nNameLength == nNameLength &&
            memcmp(other.pszName, pszName, static_cast<size_t>(nNameLength)) == 0)
            return fail(PXP_SYNTAX_ERROR);
    }
    PXP_AttributeInfo& attribute = m_pAttributes[m_nAttributeCount++];
    attribute.pszName = pszName;
    attribute.nNameLength = nNameLength;
    attribute.pszValue = pszValue;
    attribute.bPrefixed = bPrefixed;
    attribute.pNamespace = nullptr;
    if (bPrefixed)
        m_bPrefixedAttribute = true;
    if (bDeclaration)
        return addNamespace(pszDeclared, pszValue);
    return true;
}

bool PXP_Parser::addNamespace(const char* pszPrefix, const char* pszURI)
{
    // The table holds the declarations in scope; one more is a capacity overflow.
    if (m_nNamespaceCount >= m_limits.nMaxNamespaces)
        return fail(PXP_BUFFER_OVERFLOW_ERROR);
    size_t nLength = strlen(pszURI);
    if (nLength > PXP_MAX_URI)
        return fail(PXP_BUFFER_OVERFLOW_ERROR);
    PXP_NamespaceInfo& info = m_pNamespaces[m_nNamespaceCount++];
    memcpy(info.szURI, pszURI, nLength + 1);
    info.pszURI = info.szURI;
    if (pszPrefix != nullptr)
    {
        strcpy(info.szPrefix, pszPrefix);
        info.pszPrefix = info.szPrefix;
    }
    else
    {
        info.szPrefix[0] = 0;
        info.pszPrefix = nullptr;
    }
    return true;
}

PXP_NamespaceInfo* PXP_Parser::findNamespace(const char* pszPrefix, bool bPrefixed) const
{
    for (int i = m_nNamespaceCount - 1; i >= 0; --i)
    {
        PXP_NamespaceInfo& info = m_pNamespaces[i];
        if (bPrefixed ? (info.pszPrefix != nullptr && strcmp(info.pszPrefix, pszPrefix) == 0)
                      : info.pszPrefix == nullptr)
            return &info;
    }
    return nullptr;
}

bool PXP_Parser::readEndTag()
{
    unsigned char c = step();
    if (m_nDepth == 0 || c == ':' || c == '<' || c == '>')
        return fail(PXP_SYNTAX_ERROR);
    const PXP_ElementInfo& element = m_pElements[m_nDepth - 1];
    if (element.pNamespace != nullptr && element.pNamespace->pszPrefix != nullptr)
    {
        if (!matchBytes(element.pNamespace->pszPrefix) || *m_pCursor != ':')
            return fail(PXP_SYNTAX_ERROR);
        step();
    }
    if (!matchBytes(element.szLocalName))
        return fail(PXP_SYNTAX_ERROR);
    if (skipWhitespace() != '>')
        return fail(PXP_SYNTAX_ERROR);
    return true;
}
