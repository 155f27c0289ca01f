// Conversion of the XML parser's multi-byte input encodings to UTF-8.
#include "PXPEncodeTranslater.h"

#include "PXPSjisTable.h"
#include "PXPTypes.h"

namespace
{
const unsigned int kReplacement = 0xFFFD;
const unsigned char kEndMark = 0x1A;

// The gap between the two ranges, 0xA1 to 0xDF, holds the single-byte half-width katakana.
bool isSjisLead(unsigned char b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// Looks up the code point of a double-byte character. The lead byte must have passed isSjisLead,
// or the row would lie outside the table's range.
unsigned int sjisCode(unsigned char nLead, unsigned char nTrail)
{
    if (nTrail < 0x40 || nTrail > 0xFC)
        return PXP_SJIS_INVALID;
    // Leads 0x81 to 0x9F fill rows 0 to 30, so 0xE0 carries on at row 31. Columns start at trail
    // 0x40: the bytes 0x82 0xA0 give row 1, column 96.
    int nRow = nLead < 0xA0 ? nLead - 0x81 : nLead - 0xE0 + 31;
    return g_PXPSjisTable[nRow * PXP_SJIS_TRAIL_COUNT + (nTrail - 0x40)];
}
} // namespace

PXP_EncodeTranslater::PXP_EncodeTranslater() : m_nKind(PXP_ENCODING_UTF16LE) {}

// The kind is not checked: Translate decodes whatever is neither Shift_JIS nor EUC-JP as UTF-16,
// and as big-endian unless it is PXP_ENCODING_UTF16LE.
void PXP_EncodeTranslater::SetKind(int nKind)
{
    m_nKind = nKind;
}

// Writes one to four bytes without a terminator and returns their count; the caller provides the
// room. U+20AC, for example, becomes E2 82 AC.
int PXP_EncodeTranslater::PutUtf8(unsigned int nCode, unsigned char* p)
{
    if (nCode < 0x80)
    {
        p[0] = static_cast<unsigned char>(nCode);
        return 1;
    }
    if (nCode < 0x800)
    {
        p[0] = static_cast<unsigned char>(0xC0 | (nCode >> 6));
        p[1] = static_cast<unsigned char>(0x80 | (nCode & 0x3F));
        return 2;
    }
    if (nCode < 0x10000)
    {
        p[0] = static_cast<unsigned char>(0xE0 | (nCode >> 12));
        p[1] = static_cast<unsigned char>(0x80 | ((nCode >> 6) & 0x3F));
        p[2] = static_cast<unsigned char>(0x80 | (nCode & 0x3F));
        return 3;
    }
    p[0] = static_cast<unsigned char>(0xF0 | (nCode >> 18));
    p[1] = static_cast<unsigned char>(0x80 | ((nCode >> 12) & 0x3F));
    p[2] = static_cast<unsigned char>(0x80 | ((nCode >> 6) & 0x3F));
    p[3] = static_cast<unsigned char>(0x80 | (nCode & 0x3F));
    return 4;
}

int PXP_EncodeTranslater::GetMaxOutput(int nKind, int nSize)
{
    // A 2-byte unit yields at most 3 bytes, and a surrogate pair 4 from 4. The extra 3 are for an
    // odd last byte that turns into U+FFFD, the 2 for the closing zeros: 5 bytes of input need 6 +
    // 3 + 2 = 11.
    if (nKind == PXP_ENCODING_UTF16LE || nKind == PXP_ENCODING_UTF16BE)
        return (nSize / 2) * 3 + 3 + 2;
    // A single byte can grow to 3: half-width katakana start at U+FF61.
    return nSize * 3 + 2;
}

// Returns the length without the closing zeros; pTarget needs the room GetMaxOutput gives. Nothing
// is remembered between calls, so the caller must pass the bytes from *pnConsumed on again, in
// front of the next block.
int PXP_EncodeTranslater::Translate(const unsigned char* pSource, int nSize, unsigned char* pTarget,
                                    int* pnConsumed, bool bFinal) const
{
    int i = 0;
    int o = 0;
    while (i < nSize)
    {
        unsigned int nCode = 0;
        int nUsed = 0;
        bool bComplete;
        if (m_nKind == PXP_ENCODING_SHIFT_JIS)
            bComplete = decodeShiftJis(pSource + i, nSize - i, &nCode, &nUsed);
        else if (m_nKind == PXP_ENCODING_EUC_JP)
            bComplete = decodeEucJp(pSource + i, nSize - i, &nCode, &nUsed);
        else
            bComplete = decodeUtf16(pSource + i, nSize - i, &nCode, &nUsed);
        if (!bComplete)
        {
            // More input may follow, so the cut character stays unconsumed.
            if (!bFinal)
                break;
            nCode = (m_nKind == PXP_ENCODING_SHIFT_JIS || m_nKind == PXP_ENCODING_EUC_JP) ? PXP_SJIS_INVALID
                                                                                          : kReplacement;
            // At the end of the input the whole rest counts as one bad character, which also ends
            // the loop: a high surrogate and one stray byte give a single U+FFFD.
            nUsed = nSize - i;
        }
        // A zero character would look like the end of the zero-terminated output, so the end mark
        // takes its place.
        if (nCode == 0)
            pTarget[o++] = kEndMark;
        else
            o += PutUtf8(nCode, pTarget + o);
        i += nUsed;
    }
    pTarget[o] = 0;
    pTarget[o + 1] = 0;
    *pnConsumed = i;
    return o;
}

// Like the other two decoders, returns false when the character is cut off by the end of the
// block; the caller then ignores or replaces the code and length.
bool PXP_EncodeTranslater::decodeUtf16(const unsigned char* p, int n, unsigned int* pnCode, int* pnUsed) const
{
    bool bLittle = m_nKind == PXP_ENCODING_UTF16LE;
    if (n < 2)
        return false;
    unsigned int u = bLittle ? (p[0] | (p[1] << 8)) : ((p[0] << 8) | p[1]);
    *pnUsed = 2;
    if (u >= 0xDC00 && u <= 0xDFFF)
    {
        *pnCode = kReplacement; // a low surrogate without its high one
        return true;
    }
    if (u < 0xD800 || u > 0xDBFF)
    {
        *pnCode = u;
        return true;
    }
    if (n < 4)
        return false;
    // Each half carries 10 bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    unsigned int v = bLittle ? (p[2] | (p[3] << 8)) : ((p[2] << 8) | p[3]);
    if (v < 0xDC00 || v > 0xDFFF)
    {
        *pnCode = kReplacement; // a high surrogate without its low one; the next unit stands alone
        return true;
    }
    *pnCode = 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00);
    *pnUsed = 4;
    return true;
}

// The bytes 0x80, 0xA0 and 0xFD to 0xFF start no character here and are used up one at a time as
// invalid.
bool PXP_EncodeTranslater::decodeShiftJis(const unsigned char* p, int n, unsigned int* pnCode,
                                          int* pnUsed) const
{
    unsigned char b = p[0];
    *pnUsed = 1;
    if (b < 0x80)
        *pnCode = b;
    else if (b >= 0xA1 && b <= 0xDF)
        *pnCode = 0xFF61 + (b - 0xA1);
    else if (isSjisLead(b))
    {
        if (n < 2)
            return false;
        *pnCode = sjisCode(b, p[1]);
        *pnUsed = 2;
    }
    else
        *pnCode = PXP_SJIS_INVALID;
    return true;
}

// The presets, invalid and one byte long, stand unless a branch knows better. A lead with a bad
// second byte thus uses up just itself: A4 41 gives the invalid code, then the letter A.
bool PXP_EncodeTranslater::decodeEucJp(const unsigned char* p, int n, unsigned int* pnCode, int* pnUsed) const
{
    unsigned char b = p[0];
    *pnUsed = 1;
    *pnCode = PXP_SJIS_INVALID;
    if (b < 0x80)
        *pnCode = b;
    else if (b == 0x8F)
    {
        // A JIS X 0212 character: not mapped, its two bytes are passed over.
        if (n < 3)
            return false;
        *pnUsed = 3;
    }
    else if (b == 0x8E)
    {
        if (n < 2)
            return false;
        if (p[1] >= 0xA1 && p[1] <= 0xDF)
            *pnCode = 0xFF61 + (p[1] - 0xA1);
        *pnUsed = 2;
    }
    else if (b >= 0xA1 && b <= 0xFE)
    {
        if (n < 2)
            return false;
        unsigned char c = p[1];
        if (c >= 0xA1 && c <= 0xFE)
        {
            // The same JIS X 0208 row and cell in Shift_JIS form.
            int nRow = b - 0xA0;
            int nCell = c - 0xA0;
            // Two rows share one lead byte, odd rows taking the lower trails and even rows those
            // from 0x9F. A4 A2 is row 4, cell 2, hence 82 A0. Rows from 63 on jump to lead 0xE0,
            // past the single-byte range.
            unsigned char nLead = static_cast<unsigned char>(((nRow - 1) >> 1) + (nRow <= 62 ? 0x81 : 0xC1));
            // Shift_JIS has no trail 0x7F, so in odd rows cell 63 gives 0x7E and cell 64 gives
            // 0x80.
            int nTrail = (nRow & 1) ? nCell + 0x3F + (nCell >= 64 ? 1 : 0) : nCell + 0x9E;
            *pnCode = sjisCode(nLead, static_cast<unsigned char>(nTrail));
            *pnUsed = 2;
        }
    }
    return true;
}
