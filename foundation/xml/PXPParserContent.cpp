// The XML pull parser's declaration, texts, references, comments, CDATA sections, PIs and DOCTYPE.
#include "PXPParser.h"

#include <cstring>

namespace
{
// Reads what stands between tags, byte by byte: *m_pCursor is the byte in hand and step() moves on
// and returns the next one. Text, comments and CDATA are collected in m_pText and handed out in
// chunks. When the buffer fills, endChunk(true) marks the chunk as continued, and the next call
// resumes at the cursor with the dash or bracket count kept in members. PIs and the DOCTYPE are
// only checked and passed over. A reader that returns true on a full buffer has not failed; errors
// go through fail().
const unsigned char kEndMark = 0x1A;

bool isWhitespace(unsigned char c)
{
    return c == 0x20 || c == 0x09 || c == 0x0A || c == 0x0D;
}

// The ranges leave out 0, most control characters, the surrogates D800 to DFFF, and FFFE and FFFF,
// so a numeric reference cannot bring them in.
bool isAllowedChar(unsigned long n)
{
    return n == 0x9 || n == 0xA || n == 0xD || (n >= 0x20 && n <= 0xD7FF) || (n >= 0xE000 && n <= 0xFFFD) ||
           (n >= 0x10000 && n <= 0x10FFFF);
}

// Returns -1 for a byte that is no digit in nBase; letters count only in base 16.
int digitValue(unsigned char c, int nBase)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (nBase == 16 && c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (nBase == 16 && c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

struct PredefinedEntity
{
    const char* pszName;
    unsigned char nChar;
};

const PredefinedEntity kPredefined[] = {
    {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"apos", '\''}, {"quot", '"'},
};
} // namespace

// On success the cursor stands on the byte after pszText. After a mismatch it may already have
// moved past the bytes that agreed, so the callers treat false as a syntax error and try nothing
// else.
bool PXP_Parser::matchBytes(const char* pszText)
{
    // ASCII that lies in the buffer already is compared in place: stepping over it would
    // change nothing. The buffer's terminator stops a comparison that reaches its end.
    const unsigned char* p = m_pCursor;
    const unsigned char* q = reinterpret_cast<const unsigned char*>(pszText);
    while (*q != 0 && *q < 0x80 && *p == *q)
    {
        ++p;
        ++q;
    }
    if (*q == 0 && q != reinterpret_cast<const unsigned char*>(pszText))
    {
        // The cursor is put on the last matched byte so that step() makes the move onto the next
        // one, with whatever work that move needs.
        m_pCursor = const_cast<unsigned char*>(p) - 1;
        step();
        return true;
    }
    // Reached on a mismatch, a non-ASCII byte, the buffer's end or an empty pszText. The cursor
    // has not moved yet, so the comparison starts again from the first byte, now through step().
    for (const char* p = pszText; *p != 0; ++p)
    {
        if (*m_pCursor != static_cast<unsigned char>(*p))
            return false;
        step();
    }
    return true;
}

// Each round of the loop starts on whitespace, so two pseudo-attributes without a space between
// them fail. The version is required and must come before the encoding. On success the cursor is
// left on the closing '>', unless the input is handed to startTranslation().
bool PXP_Parser::readDeclaration()
{
    if (!matchBytes("<?xml"))
        return fail(PXP_SYNTAX_ERROR);
    unsigned char c = *m_pCursor;
    bool bVersion = false;
    bool bEncoding = false;
    while (isWhitespace(c))
    {
        c = skipWhitespace();
        if (c == 'v')
        {
            if (bVersion || !matchBytes("version") || !readPseudoValue(m_szVersion, PXP_MAX_VERSION))
                return fail(PXP_SYNTAX_ERROR);
            bVersion = true;
            c = step();
        }
        else if (c == 'e')
        {
            if (!bVersion || bEncoding || !matchBytes("encoding") ||
                !readPseudoValue(m_szEncoding, PXP_MAX_ENCODING))
                return fail(PXP_SYNTAX_ERROR);
            bEncoding = true;
            c = step();
        }
        else if (c == 's')
        {
            // From an 's' on, everything up to the next '?' is passed over without being stored.
            while (c != '?')
            {
                if (c == kEndMark || isControl(c))
                    return fail(PXP_SYNTAX_ERROR);
                c = step();
            }
        }
        else if (c != '?')
            return fail(PXP_SYNTAX_ERROR);
    }
    if (c != '?' || step() != '>' || !bVersion)
        return fail(PXP_SYNTAX_ERROR);
    m_pszVersion = m_szVersion;

    if (bEncoding)
    {
        // Set before the name is compared, so the declared encoding is available even when the
        // disagreement error follows.
        m_pszEncoding = m_szEncoding;
        char szUpper[PXP_MAX_ENCODING + 1];
        int i = 0;
        for (; m_szEncoding[i] != 0; ++i)
        {
            unsigned char b = static_cast<unsigned char>(m_szEncoding[i]);
            // readPseudoValue() lets through only 21 to 7E, so subtracting 20 hex is enough to
            // fold case: 'u' (75) becomes 'U' (55). The few signs above 60 change too, but match
            // none of the names below.
            szUpper[i] = static_cast<char>(b > 0x60 ? b - 0x20 : b);
        }
        szUpper[i] = 0;
        // A kind that is already known must agree with the declared name; only an unknown kind can
        // be settled by it. Names not listed here are not accepted.
        int nKind = m_nKind;
        bool bAccepted = false;
        int nSwitchTo = -1;
        if (strcmp(szUpper, "UTF-8") == 0)
        {
            bAccepted = nKind == PXP_ENCODING_UNKNOWN || nKind == PXP_ENCODING_UTF8;
            if (nKind == PXP_ENCODING_UNKNOWN)
                m_nKind = PXP_ENCODING_UTF8;
        }
        else if (strcmp(szUpper, "UTF-16") == 0)
            bAccepted = nKind == PXP_ENCODING_UTF16LE || nKind == PXP_ENCODING_UTF16BE;
        else if (strcmp(szUpper, "UTF-16LE") == 0)
            bAccepted = nKind == PXP_ENCODING_UTF16LE;
        else if (strcmp(szUpper, "UTF-16BE") == 0)
            bAccepted = nKind == PXP_ENCODING_UTF16BE;
        else if (strcmp(szUpper, "SHIFT_JIS") == 0)
        {
            bAccepted = nKind == PXP_ENCODING_UNKNOWN;
            nSwitchTo = PXP_ENCODING_SHIFT_JIS;
        }
        else if (strcmp(szUpper, "EUC-JP") == 0)
        {
            bAccepted = nKind == PXP_ENCODING_UNKNOWN;
            nSwitchTo = PXP_ENCODING_EUC_JP;
        }
        if (!bAccepted)
            return fail(PXP_ENCODING_DISAGREEMENT_ERROR);
        // The bytes from the '>' to the end of the buffer are still in the declared encoding, so
        // they go along to be translated.
        if (nSwitchTo >= 0)
            return startTranslation(nSwitchTo, m_pCursor, static_cast<int>(m_pEnd - m_pCursor));
    }
    // Without an encoding declaration an unknown kind becomes UTF-8, which also turns on the
    // sequence check in takeTextRun().
    if (m_nKind == PXP_ENCODING_UNKNOWN)
        m_nKind = PXP_ENCODING_UTF8;
    return true;
}

// Accepts whitespace on both sides of the '='. The cursor stays on the opening quote, so the
// caller has to step before it reads the value.
bool PXP_Parser::readAssignment(unsigned char* pnQuote)
{
    if (skipWhitespace() != '=')
        return fail(PXP_SYNTAX_ERROR);
    step();
    unsigned char c = skipWhitespace();
    if (c != '\'' && c != '"')
        return fail(PXP_SYNTAX_ERROR);
    *pnQuote = c;
    return true;
}

// pszTarget needs nMax + 1 bytes, for the terminator. The cursor ends on the closing quote, and an
// empty value is an error.
bool PXP_Parser::readPseudoValue(char* pszTarget, int nMax)
{
    unsigned char nQuote = 0;
    if (!readAssignment(&nQuote))
        return false;
    int n = 0;
    unsigned char c = step();
    while (c != nQuote)
    {
        // The range also shuts out spaces and the end mark, so an unclosed value cannot run on
        // past the input.
        if (c < 0x21 || c > 0x7E || c == '>')
            return fail(PXP_SYNTAX_ERROR);
        if (n >= nMax)
            return fail(PXP_BUFFER_OVERFLOW_ERROR);
        pszTarget[n++] = static_cast<char>(c);
        c = step();
    }
    pszTarget[n] = 0;
    return n > 0 || fail(PXP_SYNTAX_ERROR);
}

// The terminator is written at m_nTextLength, so the buffer needs room beyond the text itself.
void PXP_Parser::endChunk(bool bContinued)
{
    m_bContinued = bContinued;
    m_pText[m_nTextLength] = 0;
}

// How character data takes each byte: as it is (ASCII other than markup, references, line
// ends, brackets and control characters), as part of a UTF-8 sequence, or by the rules below.
enum TextByte : unsigned char
{
    TEXT_SPECIAL,
    TEXT_PLAIN,
    TEXT_CONTINUATION,
    TEXT_LEAD,
    TEXT_INVALID,
};

// Built by the compiler, so that a parse during the start-up of the program finds it ready.
struct TextBytes
{
    TextByte kind[256];
    constexpr TextBytes() : kind()
    {
        for (int c = 0; c < 256; ++c)
        {
            // A carriage return is special because it becomes a line feed, and ']' and '>' because
            // "]]>" has to be noticed. Byte 0 is special too, so the buffer's terminator ends a
            // run.
            if (c < 0x80)
                kind[c] =
                    (c >= 0x20 || c == '\t' || c == '\n') && c != '<' && c != '&' && c != ']' && c != '>'
                        ? TEXT_PLAIN
                        : TEXT_SPECIAL;
            else
                kind[c] = c < 0xC0 ? TEXT_CONTINUATION : (c < 0xF8 ? TEXT_LEAD : TEXT_INVALID);
        }
    }
};

constexpr TextBytes s_textBytes;

// The caller has checked that the byte at the cursor is not special and that there is room for one
// more, so the first byte is stored without a test.
void PXP_Parser::takeTextRun()
{
    // The run is taken at once. Its bytes pass the UTF-8 check as the steps onto them would
    // make it; the byte that would not, or that needs more than storing, is stepped onto as usual.
    const unsigned char* p = m_pCursor;
    unsigned char* pOut = m_pText + m_nTextLength;
    unsigned char* pLimit = m_pText + m_limits.nTextBufferSize;
    *pOut++ = *p++;
    if (m_nKind == PXP_ENCODING_UTF8)
    {
        // The classes of the check: 0 a single byte, 1 a lead byte, 2 a continuation byte.
        int nClass = m_nUtf8Class;
        // For C3 A9 61 the class goes 1, 2, 0 and all three are taken. For C3 61 the run stops
        // before 61, because a plain byte may not follow a lead byte.
        while (pOut < pLimit)
        {
            TextByte eKind = s_textBytes.kind[*p];
            int nNext;
            if (eKind == TEXT_PLAIN && nClass != 1)
                nNext = 0;
            else if (eKind == TEXT_LEAD && nClass != 1)
                nNext = 1;
            else if (eKind == TEXT_CONTINUATION && nClass != 0)
                nNext = 2;
            else
                break;
            nClass = nNext;
            *pOut++ = *p++;
        }
        // Must describe the last byte taken, since the step below judges the next byte against it.
        m_nUtf8Class = nClass;
    }
    else
    {
        // Translated input is not checked.
        while (pOut < pLimit && s_textBytes.kind[*p] != TEXT_SPECIAL)
            *pOut++ = *p++;
    }
    m_nTextLength = static_cast<int>(pOut - m_pText);
    m_pCursor = const_cast<unsigned char*>(p) - 1;
    // A run holds no ']', so brackets counted before it can no longer be part of "]]>".
    m_nTextBrackets = 0;
    step();
}

// Returns with the cursor on '<' when the text is complete, or with a continued chunk when the
// buffer is full. A reference that did not fit last time is put first.
bool PXP_Parser::readText()
{
    m_nTextLength = 0;
    if (m_nPendingLength > 0)
    {
        memcpy(m_pText, m_pending, static_cast<size_t>(m_nPendingLength));
        m_nTextLength = m_nPendingLength;
        m_nPendingLength = 0;
    }
    const int nSize = m_limits.nTextBufferSize;
    for (;;)
    {
        unsigned char c = *m_pCursor;
        if (s_textBytes.kind[c] != TEXT_SPECIAL && m_nTextLength < nSize)
        {
            takeTextRun();
            continue;
        }
        // Tested before the full buffer, so text that fills the buffer exactly and is followed by
        // '<' ends here and leaves no empty chunk behind.
        if (c == '<')
        {
            m_bMarkupPending = true;
            m_nTextBrackets = 0;
            endChunk(false);
            return true;
        }
        if (m_nTextLength >= nSize)
        {
            completeUtf8();
            endChunk(true);
            return true;
        }
        if (c == kEndMark || isControl(c))
            return fail(PXP_SYNTAX_ERROR);
        if (c == '&')
        {
            unsigned char replacement[20];
            int n = 0;
            if (!readReference('<', replacement, &n))
                return false;
            step();
            // Keeps "]]&gt;" legal: the '>' from a reference is never compared with the brackets
            // before it.
            m_nTextBrackets = 0;
            if (m_nTextLength + n > nSize)
            {
                // The next chunk begins with it.
                memcpy(m_pending, replacement, static_cast<size_t>(n));
                m_nPendingLength = n;
                endChunk(true);
                return true;
            }
            memcpy(m_pText + m_nTextLength, replacement, static_cast<size_t>(n));
            m_nTextLength += n;
            continue;
        }
        if (c == '\r')
        {
            m_pText[m_nTextLength++] = '\n';
            m_nTextBrackets = 0;
            // The line feed of a CR LF pair is dropped before the buffer is tested again, so a
            // pair is never split between two chunks.
            if (step() == '\n')
                step();
            continue;
        }
        // "]]>" ends a CDATA section and nothing else: in character data it is no XML.
        if (c == '>' && m_nTextBrackets >= 2)
            return fail(PXP_SYNTAX_ERROR);
        m_nTextBrackets = c == ']' ? m_nTextBrackets + 1 : 0;
        m_pText[m_nTextLength++] = c;
        step();
    }
}

// Keeps a character from being cut in two at a chunk's end. It may add up to three bytes beyond
// nTextBufferSize, and endChunk() adds its terminator after them, so m_pText must be larger than
// the limit by that much.
void PXP_Parser::completeUtf8()
{
    int nLength = m_nTextLength;
    int i = nLength - 1;
    while (i >= 0 && (m_pText[i] & 0xC0) == 0x80 && nLength - i < 4)
        --i;
    if (i < 0 || m_pText[i] < 0xC0)
        return;
    unsigned char nLead = m_pText[i];
    // With E3 81 at the end, the lead byte needs 3 bytes and 2 are there, so one more is taken
    // from the input.
    int nNeed = nLead <= 0xDF ? 2 : (nLead <= 0xEF ? 3 : 4);
    for (int nMissing = nNeed - (nLength - i); nMissing > 0; --nMissing)
    {
        unsigned char c = *m_pCursor;
        if ((c & 0xC0) != 0x80)
            break;
        m_pText[m_nTextLength++] = c;
        step();
    }
}

// Starts on '&' and ends on the last byte used, so the caller steps afterwards. pTarget needs room
// for 16 bytes, the longest reference kept as written. nForbidden is the byte that would end the
// surrounding text or value.
bool PXP_Parser::readReference(unsigned char nForbidden, unsigned char* pTarget, int* pnLength)
{
    unsigned char raw[17];
    int n = 0;
    raw[n++] = '&';
    bool bTerminated = false;
    for (int i = 0; i < 15; ++i)
    {
        unsigned char c = step();
        if (c == nForbidden || c == kEndMark || isControl(c))
            return fail(PXP_SYNTAX_ERROR);
        raw[n++] = c;
        if (c == ';')
        {
            bTerminated = true;
            break;
        }
    }
    if (bTerminated)
    {
        const unsigned char* pName = raw + 1;
        // n counts the '&' and the ';' as well: "&lt;" gives n = 4 and a name of 2 bytes.
        int nName = n - 2;
        for (const PredefinedEntity& entity : kPredefined)
        {
            if (static_cast<int>(strlen(entity.pszName)) == nName &&
                memcmp(entity.pszName, pName, nName) == 0)
            {
                pTarget[0] = entity.nChar;
                *pnLength = 1;
                return true;
            }
        }
        if (nName > 0 && pName[0] == '#')
        {
            int nBase = 10;
            int i = 1;
            if (i < nName && pName[i] == 'x')
            {
                nBase = 16;
                ++i;
            }
            unsigned long nValue = 0;
            for (; i < nName; ++i)
            {
                int d = digitValue(pName[i], nBase);
                if (d < 0)
                    return fail(PXP_SYNTAX_ERROR);
                nValue = nValue * nBase + d;
                // Tested after each digit, so the next multiplication starts from at most 10FFFF
                // and cannot overflow.
                if (nValue > 0x10FFFF)
                    return fail(PXP_SYNTAX_ERROR);
            }
            // "&#;" and "&#x;" have no digits and arrive here as 0, which is not allowed.
            if (!isAllowedChar(nValue))
                return fail(PXP_SYNTAX_ERROR);
            *pnLength = PXP_EncodeTranslater::PutUtf8(static_cast<unsigned int>(nValue), pTarget);
            return true;
        }
    }
    // Without ';' within reach, or for an undeclared name, the reference stays as written.
    memcpy(pTarget, raw, static_cast<size_t>(n));
    *pnLength = n;
    return true;
}

// Stores c until the count is down to nKeep. False means the buffer is full and the chunk closed;
// what is left stays in *pnCount, and the caller returns without stepping, so the next call goes
// on with the same byte.
bool PXP_Parser::storeCounted(unsigned char c, long long* pnCount, long long nKeep)
{
    // Without a count the byte is stored once.
    long long nOne = 1;
    long long* pn = pnCount != nullptr ? pnCount : &nOne;
    for (; *pn > nKeep; --*pn)
    {
        if (!storeText(c))
        {
            endChunk(true);
            return false;
        }
    }
    return true;
}

// Dashes are only counted until the byte after them shows whether they close the comment. In "a-b"
// the dash is stored when 'b' arrives; "--->" leaves one dash as content.
bool PXP_Parser::readComment()
{
    m_nTextLength = 0;
    for (;;)
    {
        unsigned char c = *m_pCursor;
        if (c == '-')
        {
            ++m_nDashes;
            step();
            continue;
        }
        if (c == '>' && m_nDashes >= 2)
        {
            // Every dash beyond the closing two belongs to the comment.
            if (!storeCounted('-', &m_nDashes, 2))
                return true;
            m_nDashes = 0;
            endChunk(false);
            return true;
        }
        if (c == kEndMark || isControl(c))
            return fail(PXP_SYNTAX_ERROR);
        if (!storeCounted('-', &m_nDashes, 0) || !storeCounted(c, nullptr, 0))
            return true;
        step();
    }
}

// Holds back at most two brackets, which may turn out to be the end of the section.
bool PXP_Parser::readCData()
{
    m_nTextLength = 0;
    for (;;)
    {
        unsigned char c = *m_pCursor;
        if (c == ']')
        {
            // With two already held, a third ']' proves that the oldest is content, so one is
            // stored and two stay held: "]]]>" yields "]".
            if (m_nBrackets < 2)
                ++m_nBrackets;
            else if (!storeCounted(']', nullptr, 0))
                return true;
            step();
            continue;
        }
        if (c == '>' && m_nBrackets == 2)
        {
            m_nBrackets = 0;
            endChunk(false);
            return true;
        }
        if (c == kEndMark || isControl(c))
            return fail(PXP_SYNTAX_ERROR);
        // Any other byte shows that the held brackets were content, so they are stored ahead of
        // it.
        if (!storeCounted(']', &m_nBrackets, 0) || !storeCounted(c, nullptr, 0))
            return true;
        step();
    }
}

// Nothing of the instruction is stored. The cursor ends on the '>' of the "?>".
bool PXP_Parser::readProcessingInstruction()
{
    // A processing instruction begins with its target's name.
    unsigned char c = step();
    if (isWhitespace(c) || c == '?')
        return fail(PXP_SYNTAX_ERROR);
    bool bQuestion = false;
    for (;; c = step())
    {
        if (c == kEndMark || isControl(c))
            return fail(PXP_SYNTAX_ERROR);
        if (c == '>' && bQuestion)
            return true;
        bQuestion = c == '?';
    }
}

// Checks only that something follows the keyword and where the declaration ends; no name or subset
// is kept.
bool PXP_Parser::readDoctype()
{
    if (!matchBytes("DOCTYPE") || !isWhitespace(*m_pCursor))
        return fail(PXP_SYNTAX_ERROR);
    // The declaration names the root element.
    unsigned char c = skipWhitespace();
    if (c == '>' || c == '[')
        return fail(PXP_SYNTAX_ERROR);
    for (;; c = step())
    {
        if (c == kEndMark || isControl(c))
            return fail(PXP_SYNTAX_ERROR);
        if (c == '>')
            return true;
        if (c == '[')
        {
            // The internal subset is passed over up to its first ']'.
            do
            {
                c = step();
                if (c == kEndMark || isControl(c))
                    return fail(PXP_SYNTAX_ERROR);
            } while (c != ']');
            // After the ']' only whitespace may come before the closing '>'.
            step();
            return skipWhitespace() == '>' || fail(PXP_SYNTAX_ERROR);
        }
    }
}
