// The XML pull parser's set-up, input reading, encoding detection, event loop and accessors.
#include "PXPParser.h"

#include <cstring>

namespace
{
// Turns a byte stream into XML events, one per call of Next. SetLimits clears the parse state and
// sizes the buffers, SetInput reads the first bytes to settle the encoding, and Next then chooses
// a reader by the bytes after each '<'. They share one cursor that stands on the current byte; a
// NUL under it leads to onZero, which refills the block, straight from the stream or through the
// translater, or puts the end mark there. The accessors look at the last event and the tables
// behind it, so their answers change with the next call.
const unsigned char kEndMark = 0x1A;
// Enough for a two-byte byte order mark and the ten bytes of "<?xml" in UTF-16.
const int kDetectBytes = 12;
const int kMinBufferSize = 16;
// Keeps the size sums in int range: the largest translation buffer is 3 * 16777216 + 16 = 50331664
// bytes.
const int kMaxBufferSize = 0x1000000;
const int kMaxTableSize = 0x10000;

// Compares in RN_LONG and narrows only afterwards, so a huge value becomes nMax instead of
// wrapping. With the text buffer's range, 5 becomes 16 and 250 stays 250.
int clampLimit(RN_LONG nValue, int nMin, int nMax)
{
    if (nValue < nMin)
        return nMin;
    if (nValue > nMax)
        return nMax;
    return static_cast<int>(nValue);
}

// Keeps a table whose size is unchanged, else makes a new one; false when memory fails.
void releaseBlock(unsigned char** ppBlock, int* pnSize)
{
    // Pointer and size are cleared together, so a second release does nothing and allocate cannot
    // mistake the old block for a usable one.
    PXP_Free(*ppBlock, nullptr);
    *ppBlock = nullptr;
    *pnSize = 0;
}

template <class T> void releaseTable(T** ppTable, int* pnCapacity)
{
    delete[] * ppTable;
    *ppTable = nullptr;
    *pnCapacity = 0;
}

// The old entries are not carried over. For types derived from PXP_Object, new[] is noexcept and
// answers null on failure, which is why the null test below works; the capacity is already 0 by
// then.
template <class T> bool resizeTable(T** ppTable, int* pnCapacity, int nNeed)
{
    if (*ppTable != nullptr && *pnCapacity == nNeed)
        return true;
    delete[] * ppTable;
    *pnCapacity = 0;
    *ppTable = new T[nNeed];
    if (*ppTable == nullptr)
        return false;
    *pnCapacity = nNeed;
    return true;
}

// Reads ten bytes, so the caller must have checked that many. In little-endian order '<' is 3C 00,
// in big-endian order 00 3C.
bool isUtf16Declaration(const unsigned char* p, bool bLittle)
{
    static const char kText[] = "<?xml";
    for (int i = 0; i < 5; ++i)
    {
        unsigned char lo = bLittle ? p[2 * i] : p[2 * i + 1];
        unsigned char hi = bLittle ? p[2 * i + 1] : p[2 * i];
        if (lo != static_cast<unsigned char>(kText[i]) || hi != 0)
            return false;
    }
    return true;
}
} // namespace

// Allocates nothing: m_limits takes its defaults, and the buffers come with the first SetLimits or
// SetInput.
PXP_Parser::PXP_Parser()
    : m_eEvent(PXP_EVENT_NONE), m_nError(PXP_NO_ERROR), m_eState(STATE_PROLOG), m_nKind(PXP_ENCODING_UNKNOWN),
      m_pInput(nullptr), m_pRaw(nullptr), m_nRawSize(0), m_pDecoded(nullptr), m_nDecodedSize(0),
      m_pCursor(nullptr), m_pEnd(nullptr), m_nCarry(0), m_bInputEnded(false), m_nUtf8Class(0),
      m_pTranslater(nullptr), m_pszVersion(nullptr), m_pszEncoding(nullptr), m_bDoctypeSeen(false),
      m_bMarkupPending(false), m_bEmptyElement(false), m_bContinued(false), m_bPrefixedAttribute(false),
      m_nTextBrackets(0), m_nPendingLength(0), m_nDashes(0), m_nBrackets(0), m_pElements(nullptr),
      m_nElementCapacity(0), m_nDepth(0), m_pAttributes(nullptr), m_nAttributeCapacity(0),
      m_nAttributeCount(0), m_pNames(nullptr), m_nNamesSize(0), m_nNamesFill(0), m_pValues(nullptr),
      m_nValuesSize(0), m_nValuesFill(0), m_pNamespaces(nullptr), m_nNamespaceCapacity(0),
      m_nNamespaceCount(0), m_pEntities(nullptr), m_nEntityCapacity(0), m_bHasPrefix(false), m_pText(nullptr),
      m_nTextSize(0), m_nTextLength(0)
{
    m_szVersion[0] = 0;
    m_szEncoding[0] = 0;
    m_szPrefix[0] = 0;
}

// The input stream is not deleted here; it stays with the caller.
PXP_Parser::~PXP_Parser()
{
    releaseBuffers();
}

void PXP_Parser::releaseBuffers()
{
    releaseTranslation();
    releaseBlock(&m_pRaw, &m_nRawSize);
    releaseBlock(&m_pText, &m_nTextSize);
    releaseBlock(reinterpret_cast<unsigned char**>(&m_pNames), &m_nNamesSize);
    releaseBlock(reinterpret_cast<unsigned char**>(&m_pValues), &m_nValuesSize);
    releaseTable(&m_pElements, &m_nElementCapacity);
    releaseTable(&m_pAttributes, &m_nAttributeCapacity);
    releaseTable(&m_pNamespaces, &m_nNamespaceCapacity);
    releaseTable(&m_pEntities, &m_nEntityCapacity);
}

// A null m_pTranslater is also what tells refill to hand out raw bytes, so dropping it returns the
// parser to untranslated reading.
void PXP_Parser::releaseTranslation()
{
    delete m_pTranslater;
    m_pTranslater = nullptr;
    releaseBlock(&m_pDecoded, &m_nDecodedSize);
}

// Leaves the buffers and limits alone. The null cursor makes Next fail until SetInput has bound a
// stream.
void PXP_Parser::resetState()
{
    m_eEvent = PXP_EVENT_NONE;
    m_nError = PXP_NO_ERROR;
    m_eState = STATE_PROLOG;
    m_nKind = PXP_ENCODING_UNKNOWN;
    m_pInput = nullptr;
    m_pCursor = nullptr;
    m_pEnd = nullptr;
    m_nCarry = 0;
    m_bInputEnded = false;
    m_nUtf8Class = 0;
    m_pszVersion = nullptr;
    m_pszEncoding = nullptr;
    m_szVersion[0] = 0;
    m_szEncoding[0] = 0;
    m_bDoctypeSeen = false;
    m_bMarkupPending = false;
    m_bEmptyElement = false;
    m_bContinued = false;
    m_bPrefixedAttribute = false;
    m_nTextBrackets = 0;
    m_nPendingLength = 0;
    m_nDashes = 0;
    m_nBrackets = 0;
    m_nDepth = 0;
    m_nAttributeCount = 0;
    m_nNamesFill = 0;
    m_nValuesFill = 0;
    m_nNamespaceCount = 0;
    m_szPrefix[0] = 0;
    m_bHasPrefix = false;
    m_nTextLength = 0;
}

// Reuses a block only when its size matches exactly; otherwise the old one is freed first and its
// contents are lost. On failure the pointer is null and the size 0.
bool PXP_Parser::allocate(unsigned char** ppBuffer, int* pnSize, int nNeed)
{
    if (*ppBuffer != nullptr && *pnSize == nNeed)
        return true;
    PXP_Free(*ppBuffer, nullptr);
    *pnSize = 0;
    *ppBuffer = static_cast<unsigned char*>(PXP_Malloc(static_cast<size_t>(nNeed), nullptr));
    if (*ppBuffer == nullptr)
        return false;
    *pnSize = nNeed;
    return true;
}

// Must run before each further document, since it is what resets the parse state; buffers whose
// sizes did not change are kept.
bool PXP_Parser::SetLimits(const PXP_Limits& limits)
{
    m_limits.nTextBufferSize = clampLimit(limits.nTextBufferSize, kMinBufferSize, kMaxBufferSize);
    m_limits.nMaxAttributes = clampLimit(limits.nMaxAttributes, 1, kMaxTableSize);
    m_limits.nMaxDepth = clampLimit(limits.nMaxDepth, 1, kMaxTableSize);
    m_limits.nInputBufferSize = clampLimit(limits.nInputBufferSize, kMinBufferSize, kMaxBufferSize);
    m_limits.nMaxNamespaces = clampLimit(limits.nMaxNamespaces, 1, kMaxTableSize);
    m_limits.nAttributeNameBufferSize = clampLimit(limits.nAttributeNameBufferSize, 1, kMaxBufferSize);
    m_limits.nAttributeValueBufferSize = clampLimit(limits.nAttributeValueBufferSize, 1, kMaxBufferSize);
    m_limits.nMaxEntities = clampLimit(limits.nMaxEntities, 1, kMaxTableSize);
    resetState();
    releaseTranslation();

    // The allocator wants unsigned char pointers, so these two go through locals. They are written
    // back even after a failure, because allocate may already have freed the old block and
    // releaseBuffers would free it again.
    unsigned char* pNames = reinterpret_cast<unsigned char*>(m_pNames);
    unsigned char* pValues = reinterpret_cast<unsigned char*>(m_pValues);
    // The spare raw bytes hold the two NULs after a block, the one extra byte of refill's
    // byte-wise loop, or the carried bytes in front of a translated block.
    bool bOk = allocate(&m_pRaw, &m_nRawSize, m_limits.nInputBufferSize + 6) &&
               allocate(&m_pText, &m_nTextSize, m_limits.nTextBufferSize + 6) &&
               allocate(&pNames, &m_nNamesSize, m_limits.nAttributeNameBufferSize + 6) &&
               allocate(&pValues, &m_nValuesSize, m_limits.nAttributeValueBufferSize + 6);
    m_pNames = reinterpret_cast<char*>(pNames);
    m_pValues = reinterpret_cast<char*>(pValues);
    bOk = bOk && resizeTable(&m_pElements, &m_nElementCapacity, m_limits.nMaxDepth) &&
          resizeTable(&m_pAttributes, &m_nAttributeCapacity, m_limits.nMaxAttributes) &&
          resizeTable(&m_pNamespaces, &m_nNamespaceCapacity, m_limits.nMaxNamespaces) &&
          resizeTable(&m_pEntities, &m_nEntityCapacity, m_limits.nMaxEntities);
    if (!bOk)
    {
        // With everything released m_pRaw is null, so a later SetInput tries the allocation again.
        releaseBuffers();
        m_nError = PXP_MEMORY_ALLOCATION_ERROR;
        return false;
    }
    m_pText[0] = 0;
    return true;
}

// A negative count is passed on, because SetInput must tell a failed first read from an empty
// input; refill treats both as the end.
int PXP_Parser::readInput(unsigned char* pBuffer, int nSize)
{
    int n = m_pInput->Read(pBuffer, nSize);
    if (n > nSize)
        n = nSize; // a stream that claims more than it was asked for is not believed
    return n;
}

// Resets the state only when it has to allocate, through SetLimits; with buffers already present
// it relies on the caller having called SetLimits.
bool PXP_Parser::SetInput(PXP_InputStream* pInput)
{
    if (m_pRaw == nullptr && !SetLimits(m_limits))
        return false;
    if (pInput == nullptr)
    {
        m_nError = PXP_INPUT_STREAM_ERROR;
        return false;
    }
    m_pInput = pInput;

    int n = 0;
    while (n < kDetectBytes)
    {
        // A stream may deliver fewer bytes than asked, so reading goes on until twelve are there
        // or the input stops. A failure after the first bytes counts as the end of the input.
        int r = readInput(m_pRaw + n, kDetectBytes - n);
        if (r < 0 && n == 0)
        {
            m_nError = PXP_INPUT_STREAM_ERROR;
            return false;
        }
        if (r <= 0)
            break;
        n += r;
    }
    m_pRaw[n] = 0;
    m_pRaw[n + 1] = 0;
    m_pEnd = m_pRaw + n;

    const unsigned char* p = m_pRaw;
    int nSkip = 0;
    bool bDeclaration = false;
    m_nKind = PXP_ENCODING_UNKNOWN;
    // With a plain "<?xml" the kind stays unknown, so that refill stops at the '>' of the
    // declaration and the bytes after it can still be read in the encoding it names.
    if (n >= 2 && p[0] == 0x3C && p[1] == 0x3F)
        bDeclaration = n >= 5 && memcmp(p + 2, "xml", 3) == 0;
    else if (n >= 10 && isUtf16Declaration(p, true))
    {
        m_nKind = PXP_ENCODING_UTF16LE;
        bDeclaration = true;
    }
    else if (n >= 10 && isUtf16Declaration(p, false))
    {
        m_nKind = PXP_ENCODING_UTF16BE;
        bDeclaration = true;
    }
    else if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
    {
        // The mark settles the encoding and is skipped; a declaration after it is still read as
        // one.
        m_nKind = PXP_ENCODING_UTF8;
        nSkip = 3;
        bDeclaration = n >= 8 && memcmp(p + 3, "<?xml", 5) == 0;
    }
    else if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE)
    {
        m_nKind = PXP_ENCODING_UTF16LE;
        nSkip = 2;
        bDeclaration = n >= 12 && isUtf16Declaration(p + 2, true);
    }
    else if (n >= 2 && p[0] == 0xFE && p[1] == 0xFF)
    {
        m_nKind = PXP_ENCODING_UTF16BE;
        nSkip = 2;
        bDeclaration = n >= 12 && isUtf16Declaration(p + 2, false);
    }
    m_eState = bDeclaration ? STATE_DECLARATION : STATE_PROLOG;
    // Without a mark or a declaration the input is taken as UTF-8, the default of XML.
    if (!bDeclaration && m_nKind == PXP_ENCODING_UNKNOWN)
        m_nKind = PXP_ENCODING_UTF8;

    if (m_nKind == PXP_ENCODING_UTF16LE || m_nKind == PXP_ENCODING_UTF16BE)
    {
        if (!startTranslation(m_nKind, m_pRaw + nSkip, n - nSkip))
            return false;
    }
    else
        m_pCursor = m_pRaw + nSkip;
    // The cursor must stand on a real byte before Next looks at it. Empty input, or a byte order
    // mark alone, leaves it on the terminator, and onZero then fetches more or sets the end mark.
    if (*m_pCursor == 0)
        onZero();
    return true;
}

// Switches the input to translated reading, starting with nCount bytes already read. On failure
// the translater is dropped again and the error is set.
bool PXP_Parser::startTranslation(int nKind, unsigned char* pFrom, int nCount)
{
    int nBlock = m_limits.nInputBufferSize;
    // Two UTF-16 bytes give at most three in UTF-8, while a single-byte Shift_JIS katakana gives
    // three by itself, hence the two factors. A block of 4096 needs 8208 or 12304 bytes.
    int nNeed =
        (nKind == PXP_ENCODING_UTF16LE || nKind == PXP_ENCODING_UTF16BE) ? 2 * nBlock + 16 : 3 * nBlock + 16;
    if (m_pTranslater == nullptr)
        m_pTranslater = new PXP_EncodeTranslater();
    if (m_pTranslater == nullptr || !allocate(&m_pDecoded, &m_nDecodedSize, nNeed))
    {
        releaseTranslation();
        m_nError = PXP_MEMORY_ALLOCATION_ERROR;
        return false;
    }
    m_pTranslater->SetKind(nKind);
    m_nKind = nKind;
    // The source may lie inside m_pRaw, two bytes in after a byte order mark, so the ranges can
    // overlap.
    memmove(m_pRaw, pFrom, static_cast<size_t>(nCount));
    translateBlock(nCount, false);
    return true;
}

// Converts the first nCount bytes of m_pRaw and points the cursor at the result. Unused bytes move
// to the front, where refill appends the next block: of five bytes of ASCII text in UTF-16, four
// are used and one is carried, so the next read starts at m_pRaw + 1.
int PXP_Parser::translateBlock(int nCount, bool bFinal)
{
    int nConsumed = 0;
    int nOut;
    if (bFinal && nCount == 1 && m_pRaw[0] == kEndMark)
    {
        // The end mark of the byte input arrives as one byte, whatever the encoding.
        m_pDecoded[0] = kEndMark;
        m_pDecoded[1] = 0;
        m_pDecoded[2] = 0;
        nOut = 1;
        nConsumed = 1;
    }
    else
        nOut = m_pTranslater->Translate(m_pRaw, nCount, m_pDecoded, &nConsumed, bFinal);
    m_nCarry = nCount - nConsumed;
    if (m_nCarry > 0)
        memmove(m_pRaw, m_pRaw + nConsumed, static_cast<size_t>(m_nCarry));
    m_pCursor = m_pDecoded;
    m_pEnd = m_pDecoded + nOut;
    return nOut;
}

// Called when the cursor meets a NUL, which is either the terminator at m_pEnd or a byte of the
// data. Only the first case reads on; the check after it also catches a new block that begins with
// NUL.
unsigned char PXP_Parser::onZero()
{
    if (m_pCursor >= m_pEnd)
        refill();
    // A NUL inside the data is no XML character: the document ends there.
    if (*m_pCursor == 0)
        *m_pCursor = kEndMark;
    return *m_pCursor;
}

// Replaces the used-up block and sets the cursor on its first byte, so pointers into the old block
// no longer hold. It leaves at least one byte, the end mark if nothing else.
void PXP_Parser::refill()
{
    int nBlock = m_limits.nInputBufferSize;
    if (m_pTranslater == nullptr)
    {
        int n = 0;
        if (m_nKind == PXP_ENCODING_UNKNOWN)
        {
            // Before the declared encoding is known, nothing after the declaration is read.
            while (n < nBlock + 1)
            {
                if (readInput(m_pRaw + n, 1) <= 0)
                    break;
                if (m_pRaw[n++] == '>')
                    break;
            }
        }
        else
        {
            n = readInput(m_pRaw, nBlock);
            if (n < 0)
                n = 0;
        }
        // These NULs stop the cursor at the end of the block and bring it back here through
        // onZero.
        m_pRaw[n] = 0;
        m_pRaw[n + 1] = 0;
        // The end of the input becomes a byte of its own. Stepping past it meets the NUL behind it
        // and reads again, so the mark repeats while the stream has nothing more.
        if (n == 0)
        {
            m_pRaw[0] = kEndMark;
            n = 1;
        }
        m_pCursor = m_pRaw;
        m_pEnd = m_pRaw + n;
        return;
    }
    int nOut = 0;
    // A short read may bring only part of a character and so no output. The loop reads on until
    // there is a byte to stand on or the input ends.
    for (;;)
    {
        int n = readInput(m_pRaw + m_nCarry, nBlock);
        if (n < 0)
            n = 0;
        // An empty read makes the call final, which turns carried bytes into a replacement
        // character; the end mark then follows on the next refill.
        bool bFinal = n == 0;
        nOut = translateBlock(m_nCarry + n, bFinal);
        if (nOut > 0 || bFinal)
            break;
    }
    if (nOut == 0)
    {
        m_pDecoded[0] = kEndMark;
        m_pDecoded[1] = 0;
        m_pEnd = m_pDecoded + 1;
    }
}

// Leaves the cursor on the first byte that is not white space and returns it; step carries the
// scan across block borders.
unsigned char PXP_Parser::skipWhitespace()
{
    unsigned char c = *m_pCursor;
    while (c == 0x20 || c == 0x09 || c == 0x0A || c == 0x0D)
        c = step();
    return c;
}

bool PXP_Parser::fail(int nError)
{
    // The first failure is the one reported.
    if (m_nError == PXP_NO_ERROR)
        m_nError = nError;
    return false;
}

// A reader that recorded a precise code through fail keeps it, because the general syntax error
// passed by Next only fills an empty slot.
PXP_EVENT PXP_Parser::failEvent(int nError)
{
    if (m_nError == PXP_NO_ERROR)
        m_nError = nError;
    m_eEvent = PXP_EVENT_ERROR;
    return m_eEvent;
}

// Advances to the next event. Error and end of document are final and are returned again on each
// further call, until SetLimits resets the state.
PXP_EVENT PXP_Parser::Next()
{
    if (m_eEvent == PXP_EVENT_ERROR || m_eEvent == PXP_EVENT_END_DOCUMENT)
        return m_eEvent;
    if (m_pCursor == nullptr)
        return failEvent(PXP_INPUT_STREAM_ERROR);

    // Finish what the current event left open.
    if (m_eEvent == PXP_EVENT_START_TAG && m_bEmptyElement)
    {
        m_bEmptyElement = false;
        m_eEvent = PXP_EVENT_END_TAG;
        return m_eEvent;
    }
    // The element is dropped one call late, so that its name, prefix and namespaces can still be
    // asked for during the end tag event.
    if (m_eEvent == PXP_EVENT_END_TAG && m_eState == STATE_CONTENT)
        popElement();
    // The last chunk filled the text buffer, so the same event is given again with the next piece.
    // Text with nothing left falls through to whatever follows it.
    if (m_bContinued)
    {
        m_bContinued = false;
        if (m_eEvent == PXP_EVENT_COMMENT)
            return readComment() ? m_eEvent : failEvent(PXP_SYNTAX_ERROR);
        if (m_eEvent == PXP_EVENT_CDATA)
            return readCData() ? m_eEvent : failEvent(PXP_SYNTAX_ERROR);
        if (m_eEvent == PXP_EVENT_TEXT)
        {
            if (!readText())
                return failEvent(PXP_SYNTAX_ERROR);
            if (m_nTextLength > 0)
                return m_eEvent;
        }
    }
    // Only a document with an XML declaration gives a start document event; others begin with
    // their first markup.
    if (m_eState == STATE_DECLARATION)
    {
        if (!readDeclaration())
            return failEvent(PXP_SYNTAX_ERROR);
        m_eState = STATE_PROLOG;
        m_eEvent = PXP_EVENT_START_DOCUMENT;
        return m_eEvent;
    }

    for (;;)
    {
        if (!m_bMarkupPending)
        {
            // A '>' here is the end of the previous markup. Stepping over it only now delays a
            // possible read of the stream until the caller asks for more.
            if (*m_pCursor == '>')
                step();
            if (*m_pCursor == '<')
                m_bMarkupPending = true;
        }
        if (!m_bMarkupPending)
        {
            if (m_eState == STATE_CONTENT)
            {
                if (!readText())
                    return failEvent(PXP_SYNTAX_ERROR);
                if (m_nTextLength > 0)
                {
                    m_eEvent = PXP_EVENT_TEXT;
                    return m_eEvent;
                }
                // No text was stored, so the loop looks at the cursor again instead of reporting
                // an empty event.
                continue;
            }
            unsigned char c = skipWhitespace();
            if (c == '<')
            {
                m_bMarkupPending = true;
                continue;
            }
            // The end is accepted only after the root element has closed; in the prolog it means
            // that no root was found, which is a syntax error.
            if (c == kEndMark && m_eState == STATE_EPILOG)
            {
                m_eEvent = PXP_EVENT_END_DOCUMENT;
                return m_eEvent;
            }
            return failEvent(PXP_SYNTAX_ERROR);
        }

        // From here the cursor is on '<', and the bytes after it select the reader.
        m_bMarkupPending = false;
        unsigned char c = step();
        if (c == '!')
        {
            c = step();
            if (c == '-')
            {
                if (step() != '-')
                    return failEvent(PXP_SYNTAX_ERROR);
                step();
                m_eEvent = PXP_EVENT_COMMENT;
                // Cleared only when a comment begins. The continuation path above leaves the count
                // alone, so dashes at the end of one chunk still count in the next; m_nBrackets
                // works the same way for CDATA.
                m_nDashes = 0;
                return readComment() ? m_eEvent : failEvent(PXP_SYNTAX_ERROR);
            }
            if (c == '[' && m_eState == STATE_CONTENT)
            {
                step();
                if (!matchBytes("CDATA["))
                    return failEvent(PXP_SYNTAX_ERROR);
                m_eEvent = PXP_EVENT_CDATA;
                m_nBrackets = 0;
                return readCData() ? m_eEvent : failEvent(PXP_SYNTAX_ERROR);
            }
            // A document type declaration is accepted once and only before the root element;
            // elsewhere it ends in the syntax error below.
            if (c == 'D' && m_eState == STATE_PROLOG && !m_bDoctypeSeen)
            {
                m_bDoctypeSeen = true;
                if (!readDoctype())
                    return failEvent(PXP_SYNTAX_ERROR);
                m_eEvent = PXP_EVENT_DOCTYPE;
                return m_eEvent;
            }
            return failEvent(PXP_SYNTAX_ERROR);
        }
        if (c == '/')
        {
            if (m_eState != STATE_CONTENT || !readEndTag())
                return failEvent(PXP_SYNTAX_ERROR);
            m_eEvent = PXP_EVENT_END_TAG;
            return m_eEvent;
        }
        if (c == '?')
        {
            if (!readProcessingInstruction())
                return failEvent(PXP_SYNTAX_ERROR);
            m_eEvent = PXP_EVENT_PROCESSING_INSTRUCTION;
            return m_eEvent;
        }
        // A second root element is refused, while comments and processing instructions after the
        // root were handled above.
        if (m_eState == STATE_EPILOG)
            return failEvent(PXP_SYNTAX_ERROR);
        if (!readStartTag())
            return failEvent(PXP_SYNTAX_ERROR);
        m_eState = STATE_CONTENT;
        m_eEvent = PXP_EVENT_START_TAG;
        return m_eEvent;
    }
}

// The namespace table is a stack in step with the elements: with three declarations in scope,
// popping an element that counts two leaves one. Closing the root moves the parse to the epilog.
void PXP_Parser::popElement()
{
    if (m_nDepth <= 0)
        return;
    m_nNamespaceCount -= m_pElements[m_nDepth - 1].nNamespaceCount;
    if (--m_nDepth == 0)
        m_eState = STATE_EPILOG;
}

const char* PXP_Parser::GetVersion() const
{
    return m_eEvent == PXP_EVENT_START_DOCUMENT ? m_pszVersion : nullptr;
}

const char* PXP_Parser::GetEncoding() const
{
    return m_eEvent == PXP_EVENT_START_DOCUMENT ? m_pszEncoding : nullptr;
}

const char* PXP_Parser::GetText() const
{
    if (m_eEvent == PXP_EVENT_TEXT || m_eEvent == PXP_EVENT_COMMENT || m_eEvent == PXP_EVENT_CDATA)
        return reinterpret_cast<const char*>(m_pText);
    return nullptr;
}

// Answers -1 when the event has no text, so that an empty comment, with length 0, can be told
// apart.
int PXP_Parser::GetTextLength() const
{
    return GetText() != nullptr ? m_nTextLength : -1;
}

// Reads the top of the element stack, which is still in place at an end tag because Next pops it
// on the following call.
const char* PXP_Parser::GetName() const
{
    if ((m_eEvent != PXP_EVENT_START_TAG && m_eEvent != PXP_EVENT_END_TAG) || m_nDepth <= 0)
        return nullptr;
    return m_pElements[m_nDepth - 1].szLocalName;
}

// Null stands both for an element without a namespace and for one in a default namespace, whose
// pszPrefix is null.
const char* PXP_Parser::GetPrefix() const
{
    if ((m_eEvent != PXP_EVENT_START_TAG && m_eEvent != PXP_EVENT_END_TAG) || m_nDepth <= 0)
        return nullptr;
    const PXP_NamespaceInfo* pNamespace = m_pElements[m_nDepth - 1].pNamespace;
    return pNamespace != nullptr ? pNamespace->pszPrefix : nullptr;
}

// Tells a start tag without attributes, 0, from an event that has none to ask about, -1.
int PXP_Parser::GetAttributeCount() const
{
    return m_eEvent == PXP_EVENT_START_TAG ? m_nAttributeCount : -1;
}

const char* PXP_Parser::GetAttributeName(int nIndex) const
{
    if (m_eEvent != PXP_EVENT_START_TAG || nIndex < 0 || nIndex >= m_nAttributeCount)
        return nullptr;
    return m_pAttributes[nIndex].pszName;
}

const char* PXP_Parser::GetAttributePrefix(int nIndex) const
{
    if (m_eEvent != PXP_EVENT_START_TAG || nIndex < 0 || nIndex >= m_nAttributeCount)
        return nullptr;
    const PXP_AttributeInfo& info = m_pAttributes[nIndex];
    return info.pNamespace != nullptr ? info.pNamespace->pszPrefix : nullptr;
}

const char* PXP_Parser::GetAttributeValue(int nIndex) const
{
    if (m_eEvent != PXP_EVENT_START_TAG || nIndex < 0 || nIndex >= m_nAttributeCount)
        return nullptr;
    return m_pAttributes[nIndex].pszValue;
}

// Counts the declarations in scope, those of the enclosing elements included, and not just the
// ones on the current tag.
int PXP_Parser::GetNamespaceCount() const
{
    if (m_eEvent != PXP_EVENT_START_TAG && m_eEvent != PXP_EVENT_END_TAG)
        return -1;
    return m_nNamespaceCount;
}

// The call to GetNamespaceCount serves as the event check, as it is negative outside start and end
// tags. Null can also mean a default declaration at a valid index.
const char* PXP_Parser::GetNamespacePrefix(int nIndex) const
{
    if (GetNamespaceCount() < 0 || nIndex < 0 || nIndex >= m_nNamespaceCount)
        return nullptr;
    return m_pNamespaces[nIndex].pszPrefix;
}

const char* PXP_Parser::GetNamespaceURI(int nIndex) const
{
    if (GetNamespaceCount() < 0 || nIndex < 0 || nIndex >= m_nNamespaceCount)
        return nullptr;
    return m_pNamespaces[nIndex].pszURI;
}
