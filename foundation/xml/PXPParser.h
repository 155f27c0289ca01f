// PXP_Parser, the system's XML pull parser: one event at a time from a byte input, text as UTF-8.
#pragma once

#include "PXPAttributeInfo.h"
#include "PXPElementInfo.h"
#include "PXPEncodeTranslater.h"
#include "PXPEntityInfo.h"
#include "PXPInputStream.h"
#include "PXPLimits.h"
#include "PXPNamespaceInfo.h"
#include "PXPObject.h"
#include "PXPTypes.h"

// Usage: SetLimits, SetInput, then Next until PXP_EVENT_END_DOCUMENT or PXP_EVENT_ERROR.
// Names, values and texts are NUL-terminated UTF-8 and stay valid until the next call.
// Nothing is thrown: a failure is PXP_EVENT_ERROR with GetErrorCode telling which.
class PXP_Parser : public PXP_Object
{
public:
    PXP_Parser();
    ~PXP_Parser() override;

    // Resets the parse state and sizes the buffers; false (error 5) when memory fails.
    // Sizes too small to work with are raised to the smallest that work (16 bytes of
    // text and input, one of every table).
    bool SetLimits(const PXP_Limits& limits);
    // Binds the input and detects its encoding; false with error 3 for a null stream or
    // a failed first read, with error 5 when memory fails.
    bool SetInput(PXP_InputStream* pInput);
    PXP_EVENT Next();

    int GetErrorCode() const { return m_nError; }
    const char* GetVersion() const;
    const char* GetEncoding() const;
    const char* GetText() const;
    // Byte length of GetText, -1 on other events.
    int GetTextLength() const;
    const char* GetName() const;
    const char* GetPrefix() const;
    int GetAttributeCount() const;
    const char* GetAttributeName(int nIndex) const;
    const char* GetAttributePrefix(int nIndex) const;
    const char* GetAttributeValue(int nIndex) const;
    int GetNamespaceCount() const;
    const char* GetNamespacePrefix(int nIndex) const;
    const char* GetNamespaceURI(int nIndex) const;

    PXP_Parser(const PXP_Parser&) = delete;
    PXP_Parser& operator=(const PXP_Parser&) = delete;

private:
    // Input and stepping (PXPParser.cpp).
    void releaseBuffers();
    void releaseTranslation();
    void resetState();
    bool allocate(unsigned char** ppBuffer, int* pnSize, int nNeed);
    int readInput(unsigned char* pBuffer, int nSize);
    bool startTranslation(int nKind, unsigned char* pFrom, int nCount);
    unsigned char onZero();
    void refill();
    int translateBlock(int nCount, bool bFinal);
    unsigned char step()
    {
        // An ASCII byte after a single byte needs no more: it is no zero and passes the check.
        unsigned char c = *++m_pCursor;
        if (static_cast<unsigned char>(c - 1) < 0x7F && m_nUtf8Class == 0)
            return c;
        return stepSlow(c);
    }
    unsigned char stepSlow(unsigned char c)
    {
        if (c == 0)
            c = onZero();
        if (m_nKind == PXP_ENCODING_UTF8)
            c = checkUtf8(c);
        return c;
    }
    unsigned char checkUtf8(unsigned char c)
    {
        int nClass = c < 0x80 ? 0 : (c < 0xC0 ? 2 : 1);
        if (c >= 0xF8 || (nClass == 2 && m_nUtf8Class == 0) || (nClass != 2 && m_nUtf8Class == 1))
        {
            *m_pCursor = 0x1A;
            return 0x1A;
        }
        m_nUtf8Class = nClass;
        return c;
    }
    unsigned char skipWhitespace();
    // A C0 control character other than tab, line feed and carriage return is no XML
    // character; 0x1A keeps its meaning as the end mark.
    static bool isControl(unsigned char c)
    {
        return c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D && c != 0x1A;
    }
    bool fail(int nError);
    PXP_EVENT failEvent(int nError);

    // Markup (PXPParserMarkup.cpp).
    bool readStartTag();
    bool readAttribute();
    bool addNamespace(const char* pszPrefix, const char* pszURI);
    PXP_NamespaceInfo* findNamespace(const char* pszPrefix, bool bPrefixed) const;
    bool readEndTag();
    void popElement();

    // Content (PXPParserContent.cpp).
    bool readDeclaration();
    bool readAssignment(unsigned char* pnQuote);
    bool readPseudoValue(char* pszTarget, int nMax);
    bool matchBytes(const char* pszText);
    bool readText();
    // Stores the current byte and the run of ordinary text bytes after it.
    void takeTextRun();
    bool readReference(unsigned char nForbidden, unsigned char* pTarget, int* pnLength);
    bool readComment();
    bool readCData();
    bool readProcessingInstruction();
    bool readDoctype();
    void completeUtf8();
    bool storeText(unsigned char c)
    {
        if (m_nTextLength >= m_limits.nTextBufferSize)
            return false;
        m_pText[m_nTextLength++] = c;
        return true;
    }
    void endChunk(bool bContinued);
    // Stores the byte while the count is above nKeep (once without a count); false when
    // the chunk filled up, which is then ended for continuation.
    bool storeCounted(unsigned char c, long long* pnCount, long long nKeep);

    // Where the parse stands in the document.
    enum State
    {
        STATE_PROLOG = 0,      // before the root element
        STATE_CONTENT = 1,     // inside the root element
        STATE_EPILOG = 2,      // after the root element
        STATE_DECLARATION = 3, // the XML declaration is still to be read
    };

    PXP_Limits m_limits;
    PXP_EVENT m_eEvent;
    int m_nError;
    State m_eState;
    int m_nKind;
    PXP_InputStream* m_pInput;

    unsigned char* m_pRaw; // nInputBufferSize + 6 bytes (and room for a carried character)
    int m_nRawSize;
    unsigned char* m_pDecoded; // separate only for translated kinds
    int m_nDecodedSize;
    unsigned char* m_pCursor;
    unsigned char* m_pEnd; // one past the valid bytes around the cursor
    int m_nCarry;          // raw bytes of an incomplete character kept for the next block
    bool m_bInputEnded;
    int m_nUtf8Class;
    PXP_EncodeTranslater* m_pTranslater;

    char m_szVersion[PXP_MAX_VERSION + 1];
    const char* m_pszVersion;
    char m_szEncoding[PXP_MAX_ENCODING + 1];
    const char* m_pszEncoding;

    bool m_bDoctypeSeen;
    bool m_bMarkupPending;
    bool m_bEmptyElement;
    bool m_bContinued;
    bool m_bPrefixedAttribute;
    int m_nTextBrackets; // ']' read in a row in character data, for the ']]>' it must not hold

    unsigned char m_pending[20]; // a reference that did not fit into the previous chunk
    int m_nPendingLength;
    long long m_nDashes;
    long long m_nBrackets;

    PXP_ElementInfo* m_pElements;
    int m_nElementCapacity;
    int m_nDepth;
    PXP_AttributeInfo* m_pAttributes;
    int m_nAttributeCapacity;
    int m_nAttributeCount;
    char* m_pNames;
    int m_nNamesSize;
    int m_nNamesFill;
    char* m_pValues;
    int m_nValuesSize;
    int m_nValuesFill;
    PXP_NamespaceInfo* m_pNamespaces;
    int m_nNamespaceCapacity;
    int m_nNamespaceCount;
    PXP_EntityInfo* m_pEntities;
    int m_nEntityCapacity;
    char m_szPrefix[PXP_MAX_PREFIX + 1];
    bool m_bHasPrefix;

    unsigned char* m_pText;
    int m_nTextSize;
    int m_nTextLength;
};
