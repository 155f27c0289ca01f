// CRNString: storage, assignment, comparison, searching and substrings, and the free helpers.
#include "RNString.h"

#include "RNException.h"
#include "RNStd.h"
#include "RNStream.h"

#include <cstring>
#include <new>
#include <utility>

namespace
{
// Capacities are multiples of this, so small appends can reuse room already there: 10 bytes with a
// 1-byte terminator get a capacity of 64.
const RN_LONG kBlock = 64;
// Zero bytes kept after every terminator, beyond the capacity, so that reading a narrow
// string as wide text (GetBufferW) always meets a zero unit inside the allocation.
const RN_LONG kSlack = 4;
// Texts up to this length are scanned for a zero byte without a library call.
const RN_LONG kShortScan = 64;
// Largest byte count a buffer may be asked for; beyond it the allocation counts as failed.
const int64_t kMaxLength = INT32_MAX - 2 * kBlock;

const RN_WCHAR kEmptyWide[1] = {0};

// Rounds up to a multiple of kBlock: 64 stays 64, 65 becomes 128. A need of at most kMaxLength
// keeps the result within RN_LONG.
RN_LONG roundUpToBlock(int64_t nNeed)
{
    return static_cast<RN_LONG>((nNeed + kBlock - 1) / kBlock * kBlock);
}

// The capacity passed in excludes the slack bytes added here. Failure comes back as null instead
// of std::bad_alloc, so that the callers can raise the framework's own exception.
RN_BYTE* allocBytes(RN_LONG nCapacity)
{
    RN_BYTE* p = nullptr;
    try
    {
        p = new RN_BYTE[static_cast<size_t>(nCapacity) + kSlack];
    }
    catch (std::bad_alloc&)
    {
        p = nullptr;
    }
    return p;
}
} // namespace

CRNString::CRNString(RNEncodingId nEncoding)
    : m_nEncoding(RN_ENCODING_UTF8), m_nUnitWidth(1), m_pData(nullptr), m_nLength(0), m_nCapacity(0)
{
    SetEncoding(nEncoding);
}

// Delegating matters: once the delegated constructor has finished, the destructor runs if a later
// step throws, so a buffer already allocated is released.
CRNString::CRNString(const char* szText, RNEncodingId nEncoding) : CRNString(RN_ENCODING_UTF8)
{
    SetEncoding(nEncoding);
    AssignText(szText);
}

CRNString::CRNString(const void* pData, RN_LONG nLength, RNEncodingId nEncoding) : CRNString(RN_ENCODING_UTF8)
{
    SetEncoding(nEncoding);
    SetData(pData, nLength, nEncoding);
}

CRNString::CRNString(const CRNString& other) : CRNString(RN_ENCODING_UTF8)
{
    Assign(other);
}

CRNString::CRNString(CRNString&& other) noexcept
    : m_nEncoding(other.m_nEncoding), m_nUnitWidth(other.m_nUnitWidth), m_pData(other.m_pData),
      m_nLength(other.m_nLength), m_nCapacity(other.m_nCapacity)
{
    // Without this both destructors would delete the same buffer. The source keeps its encoding
    // and unit width and is a valid empty string.
    other.m_pData = nullptr;
    other.m_nLength = 0;
    other.m_nCapacity = 0;
}

CRNString& CRNString::operator=(const CRNString& other)
{
    return Assign(other);
}

CRNString& CRNString::operator=(CRNString&& other) noexcept
{
    if (this != &other)
    {
        delete[] m_pData;
        m_nEncoding = other.m_nEncoding;
        m_nUnitWidth = other.m_nUnitWidth;
        m_pData = other.m_pData;
        m_nLength = other.m_nLength;
        m_nCapacity = other.m_nCapacity;
        other.m_pData = nullptr;
        other.m_nLength = 0;
        other.m_nCapacity = 0;
    }
    return *this;
}

CRNString::~CRNString()
{
    delete[] m_pData;
}

RN_LONG CRNString::GetLength() const
{
    return m_pData ? m_nLength : 0;
}

RNEncodingId CRNString::GetEncoding() const
{
    return m_nEncoding;
}

int CRNString::GetUnitWidth() const
{
    return m_nUnitWidth;
}

void CRNString::SetEncoding(RNEncodingId nEncoding)
{
    if (nEncoding == m_nEncoding)
        return;
    m_nEncoding = nEncoding;
    m_nUnitWidth = RNGetEncodingUnitWidth(nEncoding);
    if (m_pData == nullptr)
        return;
    // Example: 63 bytes in a capacity of 64 leave room for a 1-byte terminator, but a 2-byte one
    // needs 65, so a buffer of 128 is made.
    if (m_nCapacity < m_nLength + m_nUnitWidth)
    {
        // A wider unit needs one more terminator byte than the buffer has room for.
        RN_BYTE* pOld = m_pData;
        RN_LONG nLength = m_nLength;
        // Detaching the old buffer keeps the Free inside Reserve from deleting it before its bytes
        // are copied. If Reserve throws, the string is left empty under the new encoding.
        m_pData = nullptr;
        m_nCapacity = 0;
        m_nLength = 0;
        try
        {
            Reserve(nLength);
        }
        catch (...)
        {
            delete[] pOld;
            throw;
        }
        RNStdMemcpy(m_pData, pOld, static_cast<size_t>(nLength));
        m_nLength = nLength;
        delete[] pOld;
    }
    writeTerminator();
}

// Needs a buffer and m_nLength + m_nUnitWidth <= m_nCapacity. The four zero bytes then end inside
// the slack at the latest and cover a terminator of either width.
void CRNString::writeTerminator()
{
    RN_BYTE* p = m_pData + m_nLength;
    for (RN_LONG i = 0; i < kSlack; ++i)
        p[i] = 0;
}

void CRNString::Reserve(RN_LONG nLength)
{
    int64_t nNeed = static_cast<int64_t>(nLength < 0 ? 0 : nLength) + m_nUnitWidth;
    // Enough room leaves content and length untouched, so Reserve must not be relied on to clear
    // the string.
    if (m_pData != nullptr && m_nCapacity >= nNeed)
        return;
    // The old buffer goes before the new one is requested, so a failed allocation leaves the
    // string empty rather than with its former content.
    Free();
    RN_BYTE* p = nNeed <= kMaxLength ? allocBytes(roundUpToBlock(nNeed)) : nullptr;
    if (p == nullptr)
        throw new ERNMemoryAllocException(RN_MODULE_STD, __FILE__, __LINE__);
    m_pData = p;
    m_nCapacity = roundUpToBlock(nNeed);
    m_nLength = 0;
    writeTerminator();
}

void CRNString::Empty()
{
    if (m_pData == nullptr)
        return;
    m_nLength = 0;
    writeTerminator();
}

void CRNString::Clear()
{
    Empty();
}

void CRNString::Free()
{
    delete[] m_pData;
    m_pData = nullptr;
    m_nLength = 0;
    m_nCapacity = 0;
}

// The bytes are copied first and the copy is then scanned for a zero unit, so m_nLength can end
// below nLength. Null data or a length of 0 or less empties the string but still applies the
// encoding; RN_ENCODING_NONE keeps the present one.
void CRNString::SetData(const void* pData, RN_LONG nLength, RNEncodingId nEncoding)
{
    if (pData == nullptr || nLength <= 0)
    {
        Empty();
        if (nEncoding != RN_ENCODING_NONE)
            SetEncoding(nEncoding);
        return;
    }
    if (nEncoding != RN_ENCODING_NONE)
        SetEncoding(nEncoding);

    const RN_BYTE* pSource = static_cast<const RN_BYTE*>(pData);
    // Data taken from this string's own buffer must survive a reallocation.
    if (m_pData != nullptr && pSource >= m_pData && pSource < m_pData + m_nCapacity + kSlack)
    {
        // The bytes go into a separate string first. The nested call cannot take this branch
        // again, because the copy starts without a buffer.
        CRNString copy(m_nEncoding);
        copy.SetData(pData, nLength, RN_ENCODING_NONE);
        *this = std::move(copy);
        return;
    }

    if (m_pData == nullptr || m_nCapacity < static_cast<int64_t>(nLength) + m_nUnitWidth)
        Reserve(nLength);
    RNStdMemcpy(m_pData, pSource, static_cast<size_t>(nLength));
    RN_LONG nKept = 0;
    // For the bytes 41 00 42 00 43 the scan stops at 4 and keeps two units. One zero byte inside a
    // unit does not end the text; both must be zero.
    if (m_nUnitWidth == 2)
    {
        // Whole units only: an odd trailing byte is no unit and is dropped.
        while (nKept + 1 < nLength && (m_pData[nKept] != 0 || m_pData[nKept + 1] != 0))
            nKept += 2;
    }
    else
    {
        // Names and short texts are scanned in place; the library's scan pays off on long ones.
        if (nLength <= kShortScan)
        {
            while (nKept < nLength && m_pData[nKept] != 0)
                ++nKept;
        }
        else
        {
            const void* pZero = RNStdMemchr(m_pData, 0, static_cast<size_t>(nLength));
            nKept = pZero == nullptr ? nLength : static_cast<RN_LONG>(static_cast<const RN_BYTE*>(pZero) - m_pData);
        }
    }
    m_nLength = nKept;
    writeTerminator();
}

void CRNString::SetDataByName(const void* pData, RN_LONG nLength, const char* szCharsetName)
{
    RNEncodingId nId = RNStrLen(szCharsetName) == 0 ? RN_ENCODING_NONE : RNGetEncodingByName(szCharsetName);
    SetData(pData, nLength, nId);
}

void CRNString::AppendBytes(const void* pData, RN_LONG nLength)
{
    if (nLength < 1 || pData == nullptr)
        return;
    if (m_pData == nullptr)
        Reserve(nLength);
    int64_t nNeed = static_cast<int64_t>(m_nLength) + nLength + m_nUnitWidth;
    // Growth goes only to the next multiple of 64: 60 bytes plus 10 plus a 1-byte terminator make
    // 71, so 128. Reserve cannot do this, as it drops the content. A failed allocation throws
    // before anything here has changed, so the old content stays.
    if (m_nCapacity < nNeed)
    {
        RN_BYTE* p = nNeed <= kMaxLength ? allocBytes(roundUpToBlock(nNeed)) : nullptr;
        if (p == nullptr)
            throw new ERNMemoryAllocException(RN_MODULE_STD, __FILE__, __LINE__);
        RNStdMemcpy(p, m_pData, static_cast<size_t>(m_nLength));
        // The source may lie in the old buffer, so it is copied before that is released.
        RNStdMemcpy(p + m_nLength, pData, static_cast<size_t>(nLength));
        delete[] m_pData;
        m_pData = p;
        m_nCapacity = roundUpToBlock(nNeed);
    }
    else
    {
        memmove(m_pData + m_nLength, pData, static_cast<size_t>(nLength));
    }
    m_nLength += nLength;
    writeTerminator();
}

CRNString& CRNString::AssignChar(char cValue)
{
    if (cValue == 0)
        Empty();
    else
        SetData(&cValue, 1, RN_ENCODING_NONE);
    return *this;
}

// Takes the bytes as they lie in memory, two per unit, whatever this string's unit width. At width
// 1 SetData stops at the first zero byte, so a little-endian wide "ab" leaves one byte.
CRNString& CRNString::AssignWide(const RN_WCHAR* szText)
{
    if (szText == nullptr)
        Empty();
    else
        SetData(szText, 2 * RNWcsLen(szText), RN_ENCODING_NONE);
    return *this;
}

CRNString& CRNString::AssignText(const char* szText)
{
    if (szText == nullptr)
        Empty();
    else
        SetData(szText, RNStrLen(szText), RN_ENCODING_NONE);
    return *this;
}

// Copies through SetData, so of a string holding zero units, which AppendBytes can store, only the
// part before the first one arrives; the move operations hand over the whole buffer. The encoding
// is taken over even when the other string has no buffer.
CRNString& CRNString::Assign(const CRNString& other)
{
    if (&other == this)
        return *this;
    if (other.m_pData != nullptr)
    {
        SetData(other.m_pData, other.m_nLength, other.m_nEncoding);
    }
    else
    {
        Empty();
        SetEncoding(other.m_nEncoding);
    }
    return *this;
}

// A zero byte is ignored and leaves the length as it was; AppendBytes is the way to store one.
CRNString& CRNString::AppendChar(char cValue)
{
    if (cValue != 0)
        AppendBytes(&cValue, 1);
    return *this;
}

CRNString& CRNString::Append(const CRNString& other)
{
    if (other.m_pData != nullptr)
        AppendBytes(other.m_pData, other.m_nLength);
    return *this;
}

CRNString& CRNString::AppendWide(const RN_WCHAR* szText)
{
    if (szText != nullptr)
        AppendBytes(szText, 2 * RNWcsLen(szText));
    return *this;
}

CRNString& CRNString::AppendText(const char* szText)
{
    if (szText != nullptr)
        AppendBytes(szText, RNStrLen(szText));
    return *this;
}

char CRNString::GetAt(RN_LONG nIndex) const
{
    if (m_pData == nullptr || nIndex < 0 || nIndex >= m_nLength)
        return 0;
    return static_cast<char>(m_pData[nIndex]);
}

const char* CRNString::GetBuffer() const
{
    return m_pData ? reinterpret_cast<const char*>(m_pData) : "";
}

// Nothing is converted: the bytes are read as 2-byte units. With an odd length the last unit pairs
// the final byte with a zero from the slack.
const RN_WCHAR* CRNString::GetBufferW() const
{
    return m_pData ? reinterpret_cast<const RN_WCHAR*>(m_pData) : kEmptyWide;
}

void CRNString::UpperCaseUnit(RN_BYTE* pDestination, const RN_BYTE* pSource, int nWidth) const
{
    int nNonZero = 0;
    for (int i = 0; i < nWidth; ++i)
    {
        pDestination[i] = pSource[i];
        if (pSource[i] != 0)
            ++nNonZero;
    }
    // An ASCII letter in a 2-byte unit has one non-zero byte, in front in little-endian and last
    // in big-endian order. A unit with two, such as 61 04, is another character and stays as
    // copied.
    if (nNonZero != 1)
        return;
    RN_BYTE& b = pSource[0] != 0 ? pDestination[0] : pDestination[nWidth - 1];
    if (b >= 'a' && b <= 'z')
        b = static_cast<RN_BYTE>(b - 0x20);
}

namespace
{
// The unit with an a-z in its one non-zero byte raised to A-Z, as UpperCaseUnit gives it,
// read as a big-endian number so that numeric order is byte order.
inline unsigned upperUnit2(const RN_BYTE* p)
{
    unsigned nFirst = p[0];
    unsigned nLast = p[1];
    if ((nFirst == 0) != (nLast == 0))
    {
        unsigned& nByte = nFirst != 0 ? nFirst : nLast;
        if (nByte >= 'a' && nByte <= 'z')
            nByte -= 0x20;
    }
    // The bytes 61 00 give 0x4100, and 00 61 give 0x0041.
    return (nFirst << 8) | nLast;
}

inline unsigned upperByte(unsigned nByte)
{
    return nByte >= 'a' && nByte <= 'z' ? nByte - 0x20 : nByte;
}

// The comparison of Compare and CompareNoCase over two byte spans, stepping in units of
// nWidth bytes. Whole units compare as their bytes do, so one memcmp over the units both
// spans have decides the case-sensitive comparison.
int compareSpans(const RN_BYTE* pLeft, RN_LONG nLeft, const RN_BYTE* pRight, RN_LONG nRight, int nWidth,
                 bool bNoCase)
{
    // The empty cases are settled before any pointer is read, so a null pointer with length 0 is
    // allowed.
    if (nRight == 0)
        return nLeft == 0 ? 0 : 1;
    if (nLeft == 0)
        return -1;
    RN_LONG nCommon = nLeft < nRight ? nLeft : nRight;
    // An odd trailing byte is left out of the common part: lengths 5 and 4 share 4 bytes, and the
    // length difference of 1 then decides.
    if (nWidth == 2)
        nCommon &= ~RN_LONG(1);
    if (!bNoCase)
    {
        const int n = RNStdMemcmp(pLeft, pRight, static_cast<size_t>(nCommon));
        if (n != 0)
            return n < 0 ? -1 : 1;
    }
    else if (nWidth == 2)
    {
        for (RN_LONG i = 0; i < nCommon; i += 2)
        {
            const unsigned a = upperUnit2(pLeft + i);
            const unsigned b = upperUnit2(pRight + i);
            if (a != b)
                return a < b ? -1 : 1;
        }
    }
    else
    {
        for (RN_LONG i = 0; i < nCommon; ++i)
        {
            const unsigned a = upperByte(pLeft[i]);
            const unsigned b = upperByte(pRight[i]);
            if (a != b)
                return a < b ? -1 : 1;
        }
    }
    // Both spans agree up to where one has no whole unit left.
    return nLeft - nRight;
}
} // namespace

// This string's unit width governs both sides. It matters when case is ignored: the bytes 61 62
// equal 41 42 at width 1, but at width 2 each pair is one unit with two non-zero bytes, and they
// differ. Callers should use only the sign of the result.
int CRNString::compareBytes(const void* pOther, RN_LONG nOther, bool bNoCase) const
{
    return compareSpans(m_pData, m_pData ? m_nLength : 0, static_cast<const RN_BYTE*>(pOther), nOther,
                        m_nUnitWidth == 2 ? 2 : 1, bNoCase);
}

int CRNString::Compare(const CRNString& other) const
{
    return compareBytes(other.m_pData, other.m_pData ? other.m_nLength : 0, false);
}

int CRNString::CompareNoCase(const CRNString& other) const
{
    return compareBytes(other.m_pData, other.m_pData ? other.m_nLength : 0, true);
}

// The text forms compare with what SetData would keep of the text in this string's unit
// width, without building that string: a C string has no zero byte before its end, so
// width 1 keeps all of it and width 2 its whole units; a wide C string has no zero unit,
// so width 2 keeps all of it and width 1 the bytes before its first zero byte.

RN_LONG CRNString::textKept(const char* szText) const
{
    const RN_LONG n = RNStrLen(szText);
    return m_nUnitWidth == 2 ? n & ~RN_LONG(1) : n;
}

RN_LONG CRNString::wideKept(const RN_WCHAR* szText) const
{
    const RN_LONG n = 2 * RNWcsLen(szText);
    if (m_nUnitWidth == 2)
        return n;
    const RN_BYTE* p = reinterpret_cast<const RN_BYTE*>(szText);
    RN_LONG nKept = 0;
    while (nKept < n && p[nKept] != 0)
        ++nKept;
    return nKept;
}

int CRNString::CompareText(const char* szText) const
{
    return compareBytes(szText, textKept(szText), false);
}

int CRNString::CompareWide(const RN_WCHAR* szText) const
{
    return compareBytes(szText, wideKept(szText), false);
}

int CRNString::CompareNoCaseText(const char* szText) const
{
    return compareBytes(szText, textKept(szText), true);
}

int CRNString::CompareNoCaseWide(const RN_WCHAR* szText) const
{
    return compareBytes(szText, wideKept(szText), true);
}

// A start outside the data gives an empty string tagged RN_ENCODING_UTF8, not this string's
// encoding; a count of 0 or less from a valid start gives an empty one with this encoding.
CRNString CRNString::Mid(RN_LONG nStart, RN_LONG nCount) const
{
    CRNString result(RN_ENCODING_UTF8);
    RN_LONG nLength = GetLength();
    if (nStart >= 0 && nStart < nLength)
    {
        // Length 10, start 7 and count 5 would reach 12, so the count becomes 3. The 64-bit sum
        // keeps a count of INT32_MAX from overflowing.
        if (static_cast<int64_t>(nStart) + nCount > nLength)
            nCount = nLength - nStart;
        result.SetData(m_pData + nStart, nCount, m_nEncoding);
    }
    return result;
}

namespace
{
// The units from nStart to nLength, held at INT32_MAX for a start far below 0.
RN_LONG restFrom(RN_LONG nLength, RN_LONG nStart)
{
    const int64_t nRest = static_cast<int64_t>(nLength) - nStart;
    return nRest > INT32_MAX ? INT32_MAX : static_cast<RN_LONG>(nRest);
}
} // namespace

CRNString CRNString::MidFrom(RN_LONG nStart) const
{
    return Mid(nStart, restFrom(GetLength(), nStart));
}

CRNString CRNString::MidChars(RN_LONG nStart, RN_LONG nCount) const
{
    // The range test relies on the UTF-16 ids lying together in the enumeration, from
    // RN_ENCODING_UTF16 to RN_ENCODING_UTF16LE.
    if (m_nEncoding >= RN_ENCODING_UTF16 && m_nEncoding <= RN_ENCODING_UTF16LE)
    {
        const int64_t w = m_nUnitWidth;
        int64_t nByteStart = static_cast<int64_t>(nStart) * w;
        int64_t nByteCount = static_cast<int64_t>(nCount) * w;
        // A byte start beyond RN_LONG cannot lie inside the data, so the answer is empty at once.
        // An outsized count is only clamped, since Mid cuts it to the data anyway.
        if (nByteStart < INT32_MIN || nByteStart > INT32_MAX)
            return CRNString(RN_ENCODING_UTF8);
        if (nByteCount > INT32_MAX)
            nByteCount = INT32_MAX;
        if (nByteCount < INT32_MIN)
            nByteCount = INT32_MIN;
        return Mid(static_cast<RN_LONG>(nByteStart), static_cast<RN_LONG>(nByteCount));
    }
    // Other encodings may use a varying number of bytes per character, so the cut is made on a
    // UTF-16 copy and converted back.
    return Convert(RN_ENCODING_UTF16).MidChars(nStart, nCount).Convert(m_nEncoding);
}

CRNString CRNString::MidCharsFrom(RN_LONG nStart) const
{
    // The count comes from the byte length and may exceed the characters left; Mid trims it. In 20
    // bytes of UTF-16, start 3 asks for 17 characters, 34 bytes, and gets the remaining 14 bytes,
    // 7 characters.
    return MidChars(nStart, restFrom(GetLength(), nStart));
}

RN_LONG CRNString::GetCharCount() const
{
    if (m_nEncoding >= RN_ENCODING_UTF16 && m_nEncoding <= RN_ENCODING_UTF16LE)
        return GetLength() / m_nUnitWidth;
    return Convert(RN_ENCODING_UTF16).GetLength() / 2;
}

CRNString CRNString::Convert(RNEncodingId nTargetEncoding) const
{
    return RNConvertEncoding(m_nEncoding, m_pData, GetLength(), nTargetEncoding);
}

CRNString CRNString::ConvertByName(const char* szCharsetName) const
{
    return Convert(RNGetEncodingByName(szCharsetName));
}

// Passing the unit width as the tail lets a pattern end in the terminator: in the width-1 string
// "xa" the wide character with bytes 61 00 is found at 1. The slack keeps that read inside the
// allocation.
RN_LONG CRNString::searchForward(const void* pPattern, RN_LONG nPatternSize, RN_LONG nStart) const
{
    return RNFindBytes(m_pData, nStart, GetLength(), pPattern, nPatternSize, m_nUnitWidth);
}

// Unlike searchForward this passes no tail, so a match must lie wholly within the data bytes.
RN_LONG CRNString::searchBackward(const void* pPattern, RN_LONG nPatternSize, RN_LONG nStart) const
{
    return RNReverseFindBytes(m_pData, nStart, GetLength(), pPattern, nPatternSize);
}

RN_LONG CRNString::FindWideChar(RN_WCHAR cValue, RN_LONG nStart) const
{
    return cValue == 0 ? -1 : searchForward(&cValue, 2, nStart);
}

RN_LONG CRNString::FindWide(const RN_WCHAR* szText, RN_LONG nStart) const
{
    return searchForward(szText, 2 * RNWcsLen(szText), nStart);
}

RN_LONG CRNString::FindChar(char cValue, RN_LONG nStart) const
{
    return cValue == 0 ? -1 : searchForward(&cValue, 1, nStart);
}

RN_LONG CRNString::Find(const char* szText, RN_LONG nStart) const
{
    return searchForward(szText, RNStrLen(szText), nStart);
}

RN_LONG CRNString::ReverseFindWideChar(RN_WCHAR cValue, RN_LONG nStart) const
{
    return cValue == 0 ? -1 : searchBackward(&cValue, 2, nStart);
}

RN_LONG CRNString::ReverseFindWide(const RN_WCHAR* szText, RN_LONG nStart) const
{
    return searchBackward(szText, 2 * RNWcsLen(szText), nStart);
}

RN_LONG CRNString::ReverseFindChar(char cValue, RN_LONG nStart) const
{
    return cValue == 0 ? -1 : searchBackward(&cValue, 1, nStart);
}

RN_LONG CRNString::ReverseFind(const char* szText, RN_LONG nStart) const
{
    return searchBackward(szText, RNStrLen(szText), nStart);
}

CRNString CRNString::ToLower() const
{
    CRNString result(RN_ENCODING_UTF8);
    // Room for the full length is made once, so the appends below never reallocate. AppendChar
    // skips zero bytes, so the result holds only the non-zero ones.
    result.Reserve(GetLength());
    for (RN_LONG i = 0; i < GetLength(); ++i)
        result.AppendChar(RNToLowerAscii(static_cast<char>(m_pData[i])));
    return result;
}

CRNString CRNString::ToUpper() const
{
    CRNString result(RN_ENCODING_UTF8);
    result.Reserve(GetLength());
    for (RN_LONG i = 0; i < GetLength(); ++i)
        result.AppendChar(RNToUpperAscii(static_cast<char>(m_pData[i])));
    return result;
}

// Rebuilds the text in this string's own buffer from a copy. Both arguments are still read after
// the string has been emptied, so neither may point into its buffer.
RN_LONG CRNString::Replace(const char* szSearch, const char* szReplacement)
{
    CRNString copy(*this);
    RN_LONG nSearch = RNStrLen(szSearch);
    RN_LONG nCount = 0;
    Empty();
    RN_LONG nPosition = 0;
    RN_LONG nFound;
    // Replacing "aa" by "b" in "aaa" finds 0, moves on to 2, finds no more and appends the
    // remaining "a": the text is "ba", the answer 1. An empty or null search text is never found,
    // so the loop is not entered and the copy is put back.
    while ((nFound = copy.Find(szSearch, nPosition)) >= 0)
    {
        Append(copy.Mid(nPosition, nFound - nPosition));
        AppendText(szReplacement);
        ++nCount;
        nPosition = nFound + nSearch;
    }
    Append(copy.MidFrom(nPosition));
    return nCount;
}

RN_LONG CRNString::WriteTo(IRNStream* pStream) const
{
    if (pStream == nullptr || GetLength() <= 0)
        return 0;
    pStream->Write(m_pData, m_nLength);
    return m_nLength;
}

// Only the bytes count: two strings with the same bytes are equal even when their encodings
// differ.
bool operator==(const CRNString& left, const CRNString& right)
{
    return left.Compare(right) == 0;
}

bool operator!=(const CRNString& left, const CRNString& right)
{
    return left.Compare(right) != 0;
}

bool operator<(const CRNString& left, const CRNString& right)
{
    return left.Compare(right) < 0;
}

bool operator<=(const CRNString& left, const CRNString& right)
{
    return left.Compare(right) <= 0;
}

bool operator>(const CRNString& left, const CRNString& right)
{
    return left.Compare(right) > 0;
}

// A const char* on the right has no overload for this operator, so it is first made into a
// temporary CRNString by the converting constructor.
bool operator>=(const CRNString& left, const CRNString& right)
{
    return left.Compare(right) >= 0;
}

// A null text compares as an empty one, so a string without data equals null.
bool operator==(const CRNString& left, const char* szRight)
{
    return left.CompareText(szRight) == 0;
}

bool operator!=(const CRNString& left, const char* szRight)
{
    return left.CompareText(szRight) != 0;
}

bool operator<(const CRNString& left, const char* szRight)
{
    return left.CompareText(szRight) < 0;
}

bool operator<=(const CRNString& left, const char* szRight)
{
    return left.CompareText(szRight) <= 0;
}

bool operator>(const CRNString& left, const char* szRight)
{
    return left.CompareText(szRight) > 0;
}

RN_LONG RNStrLen(const char* szText)
{
    return szText ? static_cast<RN_LONG>(strlen(szText)) : 0;
}

// wcslen would not do here: wchar_t has four bytes on many POSIX systems, while the callers count
// two bytes per unit.
RN_LONG RNWcsLen(const RN_WCHAR* szText)
{
    if (szText == nullptr)
        return 0;
    RN_LONG n = 0;
    while (szText[n] != 0)
        ++n;
    return n;
}

char RNToUpperAscii(char cValue)
{
    return (cValue >= 'a' && cValue <= 'z') ? static_cast<char>(cValue - 0x20) : cValue;
}

char RNToLowerAscii(char cValue)
{
    return (cValue >= 'A' && cValue <= 'Z') ? static_cast<char>(cValue + 0x20) : cValue;
}

RN_LONG RNFindBytes(const void* pData, RN_LONG nStart, RN_LONG nEnd, const void* pPattern,
                    RN_LONG nPatternSize, RN_LONG nTailSize)
{
    if (pData == nullptr || pPattern == nullptr || nPatternSize <= 0 || nEnd <= 0 || nStart >= nEnd)
        return -1;
    if (nStart < 0)
        nStart = 0;
    const RN_BYTE* p = static_cast<const RN_BYTE*>(pData);
    const int64_t nLimit = static_cast<int64_t>(nEnd) + (nTailSize > 0 ? nTailSize : 0);
    // A match must start before nEnd but may end at nLimit: with nEnd 4, a tail of 1 and a 2-byte
    // pattern, position 3 is still tried. The step is one byte, so an odd position can be answered
    // in 2-byte text.
    for (RN_LONG i = nStart; i < nEnd && i + static_cast<int64_t>(nPatternSize) <= nLimit; ++i)
    {
        if (RNStdMemcmp(p + i, pPattern, static_cast<size_t>(nPatternSize)) == 0)
            return i;
    }
    return -1;
}

RN_LONG RNReverseFindBytes(const void* pData, RN_LONG nStart, RN_LONG nEnd, const void* pPattern,
                           RN_LONG nPatternSize)
{
    if (pData == nullptr || pPattern == nullptr || nPatternSize <= 0 || nEnd <= 0)
        return -1;
    if (nStart < 0 || nStart > nEnd)
        nStart = nEnd;
    const RN_BYTE* p = static_cast<const RN_BYTE*>(pData);
    // The first try is where the pattern ends exactly at nStart: with nEnd 10, a start of -1 and 3
    // pattern bytes that is 7. A start smaller than the pattern makes i negative at once, and the
    // answer is -1.
    for (int64_t i = static_cast<int64_t>(nStart) - nPatternSize; i >= 0; --i)
    {
        if (RNStdMemcmp(p + i, pPattern, static_cast<size_t>(nPatternSize)) == 0)
            return static_cast<RN_LONG>(i);
    }
    return -1;
}
