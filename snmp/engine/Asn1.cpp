// Asn1: BER identifier and length octets, element walking, integers, OIDs, bit strings
// and addresses.
#include "Asn1.h"

#include <cstring>
#include <utility>

namespace
{
// Indefinite-length elements nest at most this deep; deeper ones are refused.
const int kMaxIndefiniteDepth = 32;

using Header = Asn1::Header;

// Reads the identifier and length octets at nPos. A length is read as unsigned, of at
// most 32 bits in any number of octets, and must fit into what remains; an indefinite
// length is followed to its end-of-contents octets. The element ends at or before nCount.
bool readHeader(const unsigned char* p, int32_t nCount, int32_t nPos, Header& h, int nDepth)
{
    // The checks here and below keep reads in front of nCount. On false h may be partly filled, so
    // callers use it only after true.
    if (nPos < 0 || nPos >= nCount)
        return false;
    unsigned char c = p[nPos++];
    h.nClass = c & 0xC0;
    h.bConstructed = (c & 0x20) != 0 ? 1 : 0;
    h.nTagNumber = c & 0x1F;
    if (h.nTagNumber == 0x1F)
    {
        uint32_t nTag = 0;
        int nOctets = 0;
        for (;;)
        {
            // A tag number of 31 or more follows in base 128, at most five octets of it: 1F 81 00
            // is tag 128.
            if (nPos >= nCount || ++nOctets > 5)
                return false;
            unsigned char b = p[nPos++];
            nTag = (nTag << 7) | (b & 0x7F);
            if ((b & 0x80) == 0)
                break;
        }
        if (nTag > 0x7FFFFFFF)
            return false;
        h.nTagNumber = static_cast<int32_t>(nTag);
    }
    if (nPos >= nCount)
        return false;
    unsigned char l = p[nPos++];
    h.bIndefinite = 0;
    uint32_t nLength = 0;
    if (l < 0x80)
        nLength = l;
    else if (l == 0x80)
        h.bIndefinite = 1;
    else
    {
        // A sender may write a length in more octets than it needs (X.690 8.1.3.5): leading
        // zero octets are taken, a value above 32 bits is not, nor the reserved form FF.
        int nOctets = l & 0x7F;
        if (nOctets == 0x7F || nOctets > nCount - nPos)
            return false;
        for (int i = 0; i < nOctets; ++i)
        {
            // The top octet must still be zero before the shift, or bits would be lost: 84 00 00
            // 01 00 gives 256, while 85 01 00 00 00 00 is refused at its fifth octet.
            if ((nLength >> 24) != 0)
                return false;
            nLength = (nLength << 8) | p[nPos++];
        }
    }
    h.nContentStart = nPos;
    if (h.bIndefinite == 0)
    {
        // Compared as unsigned against what remains, a length of 2^31 or more is refused before
        // the cast, and nEnd can neither overflow nor pass nCount.
        if (nLength > static_cast<uint32_t>(nCount - nPos))
            return false;
        h.nContentLength = static_cast<int32_t>(nLength);
        h.nEnd = nPos + h.nContentLength;
        return true;
    }
    // Only constructed elements may use the indefinite form (X.690 8.1.3.2).
    if (h.bConstructed == 0 || nDepth >= kMaxIndefiniteDepth)
        return false;
    // Walks whole elements until 00 00 stands where one would begin. For 30 80 02 01 05 00 00 the
    // contents start at 2 and the inner element ends at 5, so the length is 3 and nEnd is 7.
    int32_t q = nPos;
    for (;;)
    {
        if (q > nCount - 2)
            return false;
        if (p[q] == 0 && p[q + 1] == 0)
        {
            h.nContentLength = q - nPos;
            h.nEnd = q + 2;
            return true;
        }
        Header inner;
        // The recursion goes deeper only through indefinite elements; a definite one is passed
        // over by its length, without a look inside. Each success moves q ahead by at least two
        // octets, so the loop ends.
        if (!readHeader(p, nCount, q, inner, nDepth + 1))
            return false;
        q = inner.nEnd;
    }
}

int headerLength(int32_t nTagNumber, int32_t nLength, bool bIndefinite)
{
    // Has to count just what headerOctets writes, because room is taken by this number. Tag 31
    // with length 128 gives 4: one identifier octet, one for the tag number, then 81 80.
    int n = 1;
    if (nTagNumber < 0 || nTagNumber >= 31)
        for (uint32_t t = static_cast<uint32_t>(nTagNumber); t != 0; t >>= 7)
            ++n;
    if (bIndefinite || nLength < 128)
        return n + 1;
    for (uint32_t l = static_cast<uint32_t>(nLength); l != 0; l >>= 8)
        ++n;
    return n + 1;
}

// Writes a value in base 128, most significant group first; the number of octets.
int base128Octets(uint32_t nValue, unsigned char* aOut)
{
    // Counted first because the octets are written from the last to the first. 840 takes two: 0x48
    // at the end, then 6 with the continuation bit, so 86 48. Zero still takes one octet, and 32
    // bits at most five.
    int n = 1;
    for (uint32_t v = nValue >> 7; v != 0; v >>= 7)
        ++n;
    for (int i = n - 1; i >= 0; --i, nValue >>= 7)
        aOut[i] = static_cast<unsigned char>((nValue & 0x7F) | (i == n - 1 ? 0 : 0x80));
    return n;
}

// Identifier and length octets (at most 12) into aOut; their number.
int headerOctets(unsigned char* aOut, int32_t nClass, int32_t bConstructed, int32_t nTagNumber, int32_t nLength,
                 bool bIndefinite)
{
    unsigned char cId = static_cast<unsigned char>((nClass & 0xC0) | (bConstructed != 0 ? 0x20 : 0));
    int n = 0;
    if (nTagNumber >= 0 && nTagNumber < 31)
        aOut[n++] = static_cast<unsigned char>(cId | nTagNumber);
    else
    {
        aOut[n++] = static_cast<unsigned char>(cId | 0x1F);
        n += base128Octets(static_cast<uint32_t>(nTagNumber), aOut + n);
    }
    // The indefinite form writes 80 and no length; nLength is not used, and the caller must add
    // the closing 00 00, as EncodeTo does.
    if (bIndefinite)
        aOut[n++] = 0x80;
    else if (nLength < 128)
        aOut[n++] = static_cast<unsigned char>(nLength);
    else
    {
        int nOctets = 0;
        for (uint32_t l = static_cast<uint32_t>(nLength); l != 0; l >>= 8)
            ++nOctets;
        aOut[n++] = static_cast<unsigned char>(0x80 + nOctets);
        for (int i = nOctets - 1; i >= 0; --i)
            aOut[n++] = static_cast<unsigned char>(static_cast<uint32_t>(nLength) >> (8 * i));
    }
    return n;
}

void writeHeader(Binary& out, int32_t nClass, int32_t bConstructed, int32_t nTagNumber, int32_t nLength,
                 bool bIndefinite)
{
    int n = headerLength(nTagNumber, nLength, bIndefinite);
    headerOctets(out.AppendRoom(n), nClass, bConstructed, nTagNumber, nLength, bIndefinite);
    out.Commit(n);
}

// The number of minimal two's-complement octets of a signed value.
int signedOctetCount(int64_t nValue)
{
    int n = 1;
    // A count is enough once the bits from its sign bit up are all equal: 127 takes 1, 128 takes 2
    // (00 80), and -128 takes 1 (80).
    while (n < 8 && (nValue >> (8 * n - 1)) != 0 && (nValue >> (8 * n - 1)) != -1)
        ++n;
    return n;
}

// The minimal two's-complement octets of a signed value.
int signedOctets(int64_t nValue, unsigned char* aOut)
{
    int n = signedOctetCount(nValue);
    for (int i = 0; i < n; ++i)
        aOut[i] = static_cast<unsigned char>(static_cast<uint64_t>(nValue) >> (8 * (n - 1 - i)));
    return n;
}

// The octets of an unsigned value written as a non-negative number.
int unsignedOctets(uint64_t nValue, unsigned char* aOut)
{
    // Eight octets of value and one leading zero at most. The zero keeps a set top bit from
    // reading as a minus sign: 128 becomes 00 80. The do loop gives 0 its single octet.
    unsigned char aTmp[9];
    int n = 0;
    do
    {
        aTmp[n++] = static_cast<unsigned char>(nValue & 0xFF);
        nValue >>= 8;
    } while (nValue != 0);
    if ((aTmp[n - 1] & 0x80) != 0)
        aTmp[n++] = 0;
    for (int i = 0; i < n; ++i)
        aOut[i] = aTmp[n - 1 - i];
    return n;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// One sub-identifier of OID contents in base 128. An arc wider than 32 bits cannot be
// shown and fails, and so does one cut by the end of the contents (its last octet still
// carries bit 0x80): read as ending there, it would name another, valid-looking OID.
bool readSubIdentifier(const unsigned char* p, int32_t n, int32_t& nPos, uint32_t& nValue)
{
    nValue = 0;
    for (int nOctets = 1;; ++nOctets)
    {
        // Refusing a value above 0x1FFFFFF before the shift keeps the result within 32 bits: 8F FF
        // FF FF 7F still gives 0xFFFFFFFF, while 90 80 80 80 00 fails at its fifth octet.
        if (nOctets > 5 || nValue > (0xFFFFFFFFu >> 7) || nPos >= n)
            return false;
        unsigned char b = p[nPos++];
        nValue = (nValue << 7) | (b & 0x7F);
        if ((b & 0x80) == 0)
            return true;
    }
}

// The first sub-identifier of OID contents, which stands for the first two arcs X and Y
// as 40 X + Y (X.690 8.19.4): X is 0 or 1 below 80, and 2 with Y the rest from 80 on, so
// that the arcs under 2 (joint-iso-itu-t) take more than one octet from 2.48 on.
bool readFirstArcs(const unsigned char* p, int32_t n, int32_t& nPos, uint32_t& nX, uint32_t& nY)
{
    uint32_t nValue = 0;
    if (!readSubIdentifier(p, n, nPos, nValue))
        return false;
    // 43 gives 1.3, 80 gives 2.0 and 180 (octets 81 34) gives 2.100.
    nX = nValue < 80 ? nValue / 40 : 2;
    nY = nValue - 40 * nX;
    return true;
}

// Reads one arc of dotted text at i as OidToChars writes arcs: 1 to 10 digits, no leading
// zero, at most 32 bits.
bool readTextArc(const char* pText, size_t nText, size_t& i, uint32_t& nValue)
{
    size_t nStart = i;
    uint64_t nAcc = 0;
    while (i < nText && isDigit(pText[i]) && i - nStart < 11)
        nAcc = nAcc * 10 + static_cast<uint64_t>(pText[i++] - '0');
    size_t nDigits = i - nStart;
    if (nDigits == 0 || nDigits > 10 || (nDigits > 1 && pText[nStart] == '0') || nAcc > 0xFFFFFFFFu)
        return false;
    nValue = static_cast<uint32_t>(nAcc);
    return true;
}

// Reads one arc of dotted text as the encoder does, and the dot after it: one or more
// digits up to pEnd, at most 32 bits, then a dot and another arc (bMore) or the end.
// False for anything else: read as arcs, other characters would name another OID.
bool readEncoderArc(const char*& p, const char* pEnd, uint32_t& nValue, bool& bMore)
{
    if (p == pEnd || !isDigit(*p))
        return false;
    uint64_t nAcc = 0;
    // The limit is tested after each digit, so nAcc cannot overflow however long the run of
    // digits. Leading zeros are accepted, unlike in readTextArc.
    for (; p != pEnd && isDigit(*p); ++p)
        if ((nAcc = nAcc * 10 + static_cast<uint64_t>(*p - '0')) > 0xFFFFFFFFu)
            return false;
    nValue = static_cast<uint32_t>(nAcc);
    // A dot promises another arc. For "1.3." the next call finds p at pEnd and fails, which is how
    // a trailing dot is refused.
    bMore = p != pEnd && *p == '.';
    if (bMore)
        ++p;
    return bMore || p == pEnd;
}

// Hands each sub-identifier of dotted text [p, pEnd) to the sink, the first two arcs as
// one, 40 X + Y (X.690 8.19.4): false, at the first that does not fit, for a character
// other than digits and dots between them, a first arc above 2, a second of 40 or more
// under 0 or 1, an arc or a first sub-identifier above 32 bits.
template <typename Sink> bool walkOidText(const char* p, const char* pEnd, Sink&& sink)
{
    uint32_t nX = 0;
    uint32_t nY = 0;
    bool bMore = false;
    // A first arc on its own is taken with a second of 0, so "1" gives 40.
    if (!readEncoderArc(p, pEnd, nX, bMore) || (bMore && !readEncoderArc(p, pEnd, nY, bMore)))
        return false;
    if (nX > 2 || (nX < 2 && nY >= 40) || nY > 0xFFFFFFFFu - 40 * nX)
        return false;
    // From here on the sink may have received values before a later arc fails, so callers have to
    // drop them when the result is false.
    sink(40 * nX + nY);
    while (bMore)
    {
        uint32_t nArc = 0;
        if (!readEncoderArc(p, pEnd, nArc, bMore))
            return false;
        sink(nArc);
    }
    return true;
}

void appendDecimal(std::string& out, uint32_t nValue)
{
    char aDigits[10];
    int n = 0;
    do
    {
        aDigits[n++] = static_cast<char>('0' + nValue % 10);
        nValue /= 10;
    } while (nValue != 0);
    while (n > 0)
        out.push_back(aDigits[--n]);
}
}

// A new element is empty with its count known: 0 elements, ending at 0. The cursor index -1 means
// that no position is remembered. Constructors that fill m_value after this must drop the count
// through contentsChanged.
Asn1::Asn1()
    : m_nClass(0), m_bConstructed(0), m_nTagNumber(0), m_bIndefinite(0), m_nCursorIndex(-1), m_nCursorPos(0),
      m_nCount(0), m_nCountEnd(0)
{
}

Asn1::Asn1(int32_t nTagNumber, int32_t nClass, int32_t bConstructed) : Asn1()
{
    m_nTagNumber = nTagNumber;
    m_nClass = nClass & 0xC0;
    m_bConstructed = bConstructed != 0 ? 1 : 0;
}

Asn1::Asn1(const Binary& contents, int32_t nTagNumber, int32_t nClass, int32_t bConstructed)
    : Asn1(nTagNumber, nClass, bConstructed)
{
    m_value = contents;
    contentsChanged();
}

Asn1::Asn1(Binary&& contents, int32_t nTagNumber, int32_t nClass, int32_t bConstructed)
    : Asn1(nTagNumber, nClass, bConstructed)
{
    m_value = std::move(contents);
    contentsChanged();
}

Asn1::Asn1(const unsigned char* pBytes, int32_t nCount, int32_t nTagNumber, int32_t nClass)
    : Asn1(nTagNumber, nClass, 0)
{
    m_value = Binary(pBytes, nCount);
    contentsChanged();
}

Asn1::Asn1(int32_t nValue) : Asn1(2, kUniversal, 0)
{
    SetInt(nValue);
}

Asn1::Asn1(uint32_t nLow, uint32_t nHigh, int32_t nTagNumber, int32_t nClass) : Asn1(nTagNumber, nClass, 0)
{
    SetUnsigned64((static_cast<uint64_t>(nHigh) << 32) | nLow);
}

Asn1::Asn1(const char* szText, int32_t nTagNumber, int32_t nClass) : Asn1(nTagNumber, nClass, 0)
{
    // The delegated constructor has set class and tag by now, and SetText needs them to choose the
    // encoding.
    SetText(szText);
}

Asn1::Asn1(const std::string& strText, int32_t nTagNumber, int32_t nClass) : Asn1(nTagNumber, nClass, 0)
{
    SetText(strText.c_str());
}

Asn1::Asn1(const Binary& encoding) : Asn1()
{
    Decode(encoding);
}

Asn1::Asn1(const Asn1& other) = default;

Asn1::Asn1(Asn1&& other) noexcept = default;

Asn1::~Asn1() = default;

Asn1& Asn1::operator=(const Asn1& other) = default;

Asn1& Asn1::operator=(Asn1&& other) noexcept = default;

Asn1 Asn1::MakeInt(int32_t nValue, int32_t nTagNumber, int32_t nClass)
{
    Asn1 element(nTagNumber, nClass, 0);
    element.SetInt(nValue);
    return element;
}

Asn1 Asn1::MakeUnsigned(uint32_t nValue, int32_t nTagNumber, int32_t nClass)
{
    Asn1 element(nTagNumber, nClass, 0);
    element.SetUnsigned(nValue);
    return element;
}

bool Asn1::IsEmpty() const
{
    return m_nClass == 0 && m_bConstructed == 0 && m_nTagNumber == 0 && m_bIndefinite == 0 && m_value.IsEmpty();
}

bool Asn1::Is(int32_t nClass, int32_t bConstructed, int32_t nTagNumber) const
{
    Header h = {};
    h.nClass = m_nClass;
    h.bConstructed = m_bConstructed;
    h.nTagNumber = m_nTagNumber;
    return h.Is(nClass, bConstructed, nTagNumber);
}

void Asn1::Clear()
{
    m_nClass = 0;
    m_bConstructed = 0;
    m_nTagNumber = 0;
    m_bIndefinite = 0;
    m_value.Clear();
    contentsChanged();
}

void Asn1::Assign(const Asn1& other)
{
    *this = other;
}

Binary Asn1::Encode() const
{
    Binary out;
    EncodeTo(out);
    return out;
}

void Asn1::EncodeTo(Binary& out) const
{
    bool bIndefinite = m_bIndefinite != 0;
    int32_t nLength = m_value.GetLength();
    // Header, contents and closing octets are placed in one piece. out must not be this element's
    // own m_value, since making room may move the octets to be copied; AddElement makes a copy for
    // that case.
    unsigned char* p = out.AppendRoom(headerLength(m_nTagNumber, nLength, bIndefinite) + nLength + (bIndefinite ? 2 : 0));
    int n = headerOctets(p, m_nClass, m_bConstructed, m_nTagNumber, nLength, bIndefinite);
    if (nLength > 0)
        std::memcpy(p + n, m_value.GetData(), static_cast<size_t>(nLength));
    n += nLength;
    if (bIndefinite)
    {
        p[n++] = 0;
        p[n++] = 0;
    }
    out.Commit(n);
}

void Asn1::Decode(const Binary& encoding)
{
    if (&encoding == &m_value)
    {
        // The contents are about to be replaced, so when they are also the input they are read
        // from a copy.
        Binary copy(encoding);
        Decode(copy.GetData(), copy.GetLength());
        return;
    }
    Decode(encoding.GetData(), encoding.GetLength());
}

void Asn1::Decode(const unsigned char* pBytes, int32_t nCount)
{
    Header h;
    // Octets that form no element leave this one cleared, not with its former value. Octets after
    // the first element are ignored.
    if (pBytes == nullptr || !readHeader(pBytes, nCount, 0, h, 0))
    {
        Clear();
        return;
    }
    m_nClass = h.nClass;
    m_bConstructed = h.bConstructed;
    m_nTagNumber = h.nTagNumber;
    m_bIndefinite = h.bIndefinite;
    m_value = Binary(pBytes + h.nContentStart, h.nContentLength);
    contentsChanged();
}

void Asn1::contentsChanged()
{
    // -1 in m_nCount and m_nCountEnd means not counted, and in the cursor index it means start
    // from the front. Code that changes m_value calls this or, when it only appends, keeps the
    // values right itself.
    m_nCursorIndex = -1;
    m_nCursorPos = 0;
    m_nCount = -1;
    m_nCountEnd = -1;
}

bool Asn1::skip(int32_t& nPos) const
{
    Header h;
    // nPos moves only on success, so after a failure it still marks the end of the last readable
    // element; GetElementCount relies on this.
    if (!readHeader(m_value.GetData(), m_value.GetLength(), nPos, h, 0))
        return false;
    nPos = h.nEnd;
    return true;
}

bool Asn1::locate(int32_t nIndex, int32_t& nStart, int32_t& nEnd) const
{
    if (nIndex < 0)
        return false;
    int32_t i = 0;
    int32_t nPos = 0;
    // The cursor is the index and position after the last element found, so a loop over rising
    // indexes does not start over each time. After index 2 it stands at 3; asking for 1 starts
    // again from position 0. It is updated by const calls, so threads may not read one element at
    // the same time without a lock.
    if (m_nCursorIndex >= 0 && m_nCursorIndex <= nIndex)
    {
        i = m_nCursorIndex;
        nPos = m_nCursorPos;
    }
    for (; i < nIndex; ++i)
        if (!skip(nPos))
            return false;
    nStart = nPos;
    if (!skip(nPos))
        return false;
    nEnd = nPos;
    m_nCursorIndex = nIndex + 1;
    m_nCursorPos = nEnd;
    return true;
}

int32_t Asn1::GetElementCount() const
{
    if (m_nCount >= 0)
        return m_nCount;
    int32_t nCount = 0;
    int32_t nPos = 0;
    // Counts up to the end or to the first octets that form no element; m_nCountEnd then tells the
    // two apart, being equal to the length only when all of it was read.
    while (skip(nPos))
        ++nCount;
    m_nCount = nCount;
    m_nCountEnd = nPos;
    return nCount;
}

Asn1 Asn1::GetElement(int32_t nIndex) const
{
    // An index out of range gives back this empty element.
    Asn1 element;
    int32_t nStart = 0;
    int32_t nEnd = 0;
    if (locate(nIndex, nStart, nEnd))
        element.Decode(m_value.GetData() + nStart, nEnd - nStart);
    return element;
}

int32_t Asn1::AddElement(const Asn1& element, int32_t nPosition)
{
    // An empty element is not added, and the caller's position comes back unchanged, -1 included.
    if (element.IsEmpty())
        return nPosition;
    if (nPosition < 0)
    {
        int32_t nInFront = GetElementCount();
        // After unreadable octets at the end, the appended ones may be read together with them, so
        // the count is kept only if the old contents were read to their end. The cursor stays
        // valid, since the elements before it do not change.
        bool bExact = m_nCountEnd == m_value.GetLength();
        if (&element == this)
        {
            // Encoding into its own contents would read and grow the same buffer, hence the copy.
            Asn1 copy(element);
            copy.EncodeTo(m_value);
        }
        else
            element.EncodeTo(m_value);
        if (bExact)
        {
            m_nCount = nInFront + 1;
            m_nCountEnd = m_value.GetLength();
        }
        else
        {
            m_nCount = -1;
            m_nCountEnd = -1;
        }
        return nInFront;
    }
    int32_t nInFront = 0;
    int32_t nPos = 0;
    while (nInFront < nPosition)
    {
        int32_t nNext = nPos;
        // A position beyond the last readable element inserts after that element, and the index
        // really used is returned.
        if (!skip(nNext))
            break;
        nPos = nNext;
        ++nInFront;
    }
    Binary joined = m_value.Left(nPos);
    // joined is a buffer of its own, so an element can be inserted into itself here without a
    // copy.
    element.EncodeTo(joined);
    joined += m_value.Mid(nPos, -1);
    m_value = std::move(joined);
    contentsChanged();
    return nInFront;
}

void Asn1::AddEncoded(Binary&& encoding)
{
    // The octets are not parsed: the count goes up by one, so the caller must pass exactly one
    // whole element.
    int32_t nInFront = GetElementCount();
    bool bExact = m_nCountEnd == m_value.GetLength();
    if (m_value.IsEmpty())
        m_value = std::move(encoding);
    else
        m_value += encoding;
    m_nCount = bExact ? nInFront + 1 : -1;
    m_nCountEnd = bExact ? m_value.GetLength() : -1;
}

int32_t Asn1::RemoveElement(int32_t nIndex)
{
    int32_t nCount = GetElementCount();
    if (nCount == 0)
        return 0;
    // An index outside the contents, -1 for instance, means the last element. The index removed is
    // returned, which makes 0 the answer both for the first element and for none.
    if (nIndex < 0 || nIndex >= nCount)
        nIndex = nCount - 1;
    int32_t nStart = 0;
    int32_t nEnd = 0;
    if (!locate(nIndex, nStart, nEnd))
        return 0;
    Binary joined = m_value.Left(nStart);
    joined += m_value.Mid(nEnd, -1);
    m_value = std::move(joined);
    contentsChanged();
    return nIndex;
}

int32_t Asn1::ToInt() const
{
    return static_cast<int32_t>(ToInt64());
}

int64_t Asn1::ToInt64() const
{
    return IntFromBytes(m_value.GetData(), m_value.GetLength());
}

std::string Asn1::ToText() const
{
    return std::string(reinterpret_cast<const char*>(m_value.GetData()), static_cast<size_t>(m_value.GetLength()));
}

std::string Asn1::OidToText() const
{
    return OidContentsToText(m_value.GetData(), m_value.GetLength());
}

bool Asn1::ReadHeaderAt(const unsigned char* pBytes, int32_t nCount, int32_t nPos, Header& header)
{
    return pBytes != nullptr && readHeader(pBytes, nCount, nPos, header, 0);
}

bool Asn1::ReadHeaderAt(const unsigned char* pBytes, int32_t nCount, int32_t nPos, int32_t* pContentStart,
                        int32_t* pEnd, int32_t* pType)
{
    Header h;
    if (pBytes == nullptr || !readHeader(pBytes, nCount, nPos, h, 0))
        return false;
    if (pType != nullptr)
        *pType = h.nClass | h.nTagNumber;
    if (pContentStart != nullptr)
        *pContentStart = h.nContentStart;
    if (pEnd != nullptr)
        *pEnd = h.nEnd;
    return true;
}

std::string Asn1::OidContentsToText(const unsigned char* p, int32_t n)
{
    std::string text;
    if (!AppendOidText(p, n, text))
        text.clear();
    return text;
}

bool Asn1::AppendOidText(const unsigned char* p, int32_t n, std::string& text)
{
    // No contents are no error: nothing is appended and the result is true. On false, text keeps
    // the arcs appended before the bad one; OidContentsToText clears it for that reason.
    if (p == nullptr || n <= 0)
        return true;
    int32_t nPos = 0;
    uint32_t nX = 0;
    uint32_t nY = 0;
    if (!readFirstArcs(p, n, nPos, nX, nY))
        return false;
    appendDecimal(text, nX);
    text.push_back('.');
    appendDecimal(text, nY);
    while (nPos < n)
    {
        uint32_t nValue = 0;
        if (!readSubIdentifier(p, n, nPos, nValue))
            return false;
        text.push_back('.');
        appendDecimal(text, nValue);
    }
    return true;
}

int32_t Asn1::OidToChars(const unsigned char* p, int32_t n, char* pOut, int32_t nCapacity)
{
    // The result is the length written, without a closing zero, 0 for no contents, -1 for contents
    // that cannot be read and -2 for too little room. On a negative result pOut may hold part of
    // the text.
    if (p == nullptr || n <= 0)
        return 0;
    int32_t nLength = 0;
    auto put = [&](uint32_t nValue, bool bDot) {
        char aDigits[10];
        int nDigits = 0;
        do
        {
            aDigits[nDigits++] = static_cast<char>('0' + nValue % 10);
            nValue /= 10;
        } while (nValue != 0);
        // The one extra is for the dot. It is counted for the first arc too, which costs no room,
        // since a second arc always follows with its own dot.
        if (nLength + nDigits + 1 > nCapacity)
            return false;
        if (bDot)
            pOut[nLength++] = '.';
        while (nDigits > 0)
            pOut[nLength++] = aDigits[--nDigits];
        return true;
    };
    int32_t nPos = 0;
    uint32_t nX = 0;
    uint32_t nY = 0;
    if (!readFirstArcs(p, n, nPos, nX, nY))
        return -1;
    if (!put(nX, false) || !put(nY, true))
        return -2;
    while (nPos < n)
    {
        uint32_t nValue = 0;
        if (!readSubIdentifier(p, n, nPos, nValue))
            return -1;
        if (!put(nValue, true))
            return -2;
    }
    return nLength;
}

bool Asn1::OidEqualsText(const unsigned char* p, int32_t n, const char* pText, size_t nText)
{
    if (p == nullptr || n <= 0 || pText == nullptr)
        return false;
    size_t i = 0;
    uint32_t nArc = 0;
    int32_t nPos = 0;
    uint32_t nX = 0;
    uint32_t nY = 0;
    // Both forms are walked together without building text. The text must be in the one form
    // OidToChars writes, so 2B matches "1.3" but not "1.03".
    if (!readFirstArcs(p, n, nPos, nX, nY) || !readTextArc(pText, nText, i, nArc) || nArc != nX || i >= nText ||
        pText[i++] != '.' || !readTextArc(pText, nText, i, nArc) || nArc != nY)
        return false;
    while (nPos < n)
    {
        if (i >= nText || pText[i++] != '.')
            return false;
        // Arcs below ten, the most common, are one octet and one digit; a digit after it
        // fails at the next separator or at the end.
        if (p[nPos] < 10)
        {
            if (i >= nText || pText[i++] != '0' + p[nPos++])
                return false;
            continue;
        }
        uint32_t nValue = 0;
        if (!readSubIdentifier(p, n, nPos, nValue) || !readTextArc(pText, nText, i, nArc) || nArc != nValue)
            return false;
    }
    return i == nText;
}

int64_t Asn1::IntFromBytes(const unsigned char* p, int32_t n)
{
    if (p == nullptr || n <= 0)
        return 0;
    // Starting from all ones or all zeros extends the sign: FF gives -1, 00 80 gives 128. Of
    // longer contents only the last eight octets count.
    uint64_t nAcc = (p[0] & 0x80) != 0 ? ~static_cast<uint64_t>(0) : 0;
    for (int32_t i = n > 8 ? n - 8 : 0; i < n; ++i)
        nAcc = (nAcc << 8) | p[i];
    return static_cast<int64_t>(nAcc);
}

bool Asn1::IntegerIn(const unsigned char* p, int32_t n, int64_t nMin, uint64_t nMax, uint64_t& nValue)
{
    if (p == nullptr || n <= 0)
        return false;
    const bool bNegative = (p[0] & 0x80) != 0;
    const unsigned char cSign = bNegative ? 0xFF : 0x00;
    int32_t i = 0;
    // Drops octets that only repeat the sign, so the width is judged by the value: 00 00 05 leaves
    // 05, but 00 80 keeps its zero, without which it would be negative.
    while (i + 1 < n && p[i] == cSign && ((p[i + 1] & 0x80) != 0) == bNegative)
        ++i;
    // A non-negative number of 64 bits has a 00 in front of its top bit.
    if (!bNegative && n - i == 9 && p[i] == 0)
        ++i;
    if (n - i > 8)
        return false;
    uint64_t nAcc = bNegative ? ~static_cast<uint64_t>(0) : 0;
    for (; i < n; ++i)
        nAcc = (nAcc << 8) | p[i];
    // nMin limits only negative numbers and nMax only the others. A negative result is handed out
    // as its 64-bit two's complement, -1 as 0xFFFFFFFFFFFFFFFF; on false nValue is left alone.
    if (bNegative ? static_cast<int64_t>(nAcc) < nMin : nAcc > nMax)
        return false;
    nValue = nAcc;
    return true;
}

bool Asn1::OidContentsFit(const unsigned char* p, int32_t n)
{
    // Empty contents fail here, although AppendOidText accepts them. The first sub-identifier
    // needs no case of its own, as the same 32-bit limit holds for it.
    if (p == nullptr || n <= 0)
        return false;
    int32_t nPos = 0;
    uint32_t nValue = 0;
    while (nPos < n)
        if (!readSubIdentifier(p, n, nPos, nValue))
            return false;
    return true;
}

int32_t Asn1::HeaderLength(int32_t nTagNumber, int32_t nLength)
{
    return headerLength(nTagNumber, nLength, false);
}

int32_t Asn1::EncodedLength() const
{
    // Must stay equal to the number of octets EncodeTo commits, including the two that close an
    // indefinite element.
    int32_t nLength = m_value.GetLength();
    return headerLength(m_nTagNumber, nLength, m_bIndefinite != 0) + nLength + (m_bIndefinite != 0 ? 2 : 0);
}

void Asn1::AppendInteger(Binary& out, int64_t nValue)
{
    // A value takes at most eight octets, so one length octet is enough: 128 gives 02 02 00 80.
    int n = signedOctetCount(nValue);
    unsigned char* p = out.AppendRoom(n + 2);
    p[0] = 0x02;
    p[1] = static_cast<unsigned char>(signedOctets(nValue, p + 2));
    out.Commit(n + 2);
}

int32_t Asn1::IntegerLength(int64_t nValue)
{
    return signedOctetCount(nValue) + 2;
}

void Asn1::AppendHeader(Binary& out, int32_t nClass, int32_t bConstructed, int32_t nTagNumber, int32_t nLength)
{
    writeHeader(out, nClass, bConstructed, nTagNumber, nLength, false);
}

void Asn1::Set(int32_t nTagNumber, int32_t nClass, int32_t bConstructed, const unsigned char* pBytes, int32_t nCount)
{
    m_nTagNumber = nTagNumber;
    m_nClass = nClass & 0xC0;
    m_bConstructed = bConstructed != 0 ? 1 : 0;
    m_bIndefinite = 0;
    // m_value is emptied before pBytes is read, so pBytes must not point into this element's own
    // contents.
    m_value.Clear();
    m_value.AppendBytes(pBytes, nCount);
    contentsChanged();
}

Binary Asn1::TakeValue()
{
    Binary out(std::move(m_value));
    // The class, tag and form remain. Clear puts the moved-from buffer into a known state before
    // the caches are reset.
    m_value.Clear();
    contentsChanged();
    return out;
}

void Asn1::SetInt(int32_t nValue)
{
    SetInt64(nValue);
}

void Asn1::SetInt64(int64_t nValue)
{
    unsigned char aOctets[9];
    int n = signedOctets(nValue, aOctets);
    m_value = Binary(aOctets, n);
    contentsChanged();
}

void Asn1::SetUnsigned(uint32_t nValue)
{
    SetUnsigned64(nValue);
}

void Asn1::SetUnsigned64(uint64_t nValue)
{
    unsigned char aOctets[9];
    int n = unsignedOctets(nValue, aOctets);
    m_value = Binary(aOctets, n);
    contentsChanged();
}

void Asn1::SetBytes(const unsigned char* pBytes, int32_t nCount)
{
    m_value = Binary(pBytes, nCount);
    contentsChanged();
}

void Asn1::SetText(const char* szText)
{
    // Universal 3 takes bits, universal 6 dotted arcs and application 0 a dotted address; with
    // other tags the text itself becomes the contents. An OID text that does not fit leaves the
    // contents empty without a report.
    if (m_nClass == kUniversal && m_nTagNumber == 3)
        m_value = EncodeBitString(szText);
    else if (m_nClass == kUniversal && m_nTagNumber == 6)
        m_value = EncodeOid(szText);
    else if (m_nClass == kApplication && m_nTagNumber == 0)
        m_value = EncodeIpAddress(szText);
    else
        m_value = Binary(szText, 1);
    contentsChanged();
}

Binary Asn1::EncodeBitString(const char* szText)
{
    Binary out;
    // The first octet tells how many bits of the last one are unused and is set at the end. "101"
    // gives 05 A0: three bits moved up by five.
    out.AppendByte(0);
    if (szText == nullptr)
        return out;
    int nBits = 0;
    unsigned char cOctet = 0;
    for (const char* p = szText; *p != '\0'; ++p)
    {
        if (static_cast<unsigned char>(*p) <= 0x20)
            continue;
        cOctet = static_cast<unsigned char>((cOctet << 1) | (*p == '0' ? 0 : 1));
        if (++nBits == 8)
        {
            out.AppendByte(cOctet);
            nBits = 0;
            cOctet = 0;
        }
    }
    if (nBits > 0)
    {
        out.AppendByte(static_cast<unsigned char>(cOctet << (8 - nBits)));
        out.SetAt(0, static_cast<unsigned char>(8 - nBits));
    }
    return out;
}

Binary Asn1::EncodeOid(const char* szText)
{
    Binary out;
    AppendOidContents(szText, out);
    return out;
}

bool Asn1::AppendOidContents(const char* szText, Binary& out)
{
    // A null text counts as one without arcs: true, with nothing appended. OidTextFits answers
    // false for it.
    return szText == nullptr || AppendOidContents(szText, std::strlen(szText), out);
}

bool Asn1::AppendOidContents(const char* szText, size_t nText, Binary& out)
{
    // The text is its nText characters. Every arc after the second takes at most as many
    // octets as it has characters, its separator included, and the first two arcs together
    // at most five: room for all is the text's length and five.
    if (nText > 0x7FFFFFF0)
        return false;
    unsigned char* pOut = out.AppendRoom(static_cast<int32_t>(nText) + 5);
    int32_t n = 0;
    auto put = [&](uint32_t nValue)
    {
        if (nValue < 0x80)
            pOut[n++] = static_cast<unsigned char>(nValue);
        else
            n += base128Octets(nValue, pOut + n);
    };
    // "2.100.3" hands put 180 and 3, which writes 81 34 03.
    bool bFits = szText != nullptr && walkOidText(szText, szText + nText, put);
    // Text that names no OID gives no octets at all rather than those of another OID.
    out.Commit(bFits ? n : 0);
    return bFits;
}

bool Asn1::OidTextFits(const char* szText)
{
    return szText != nullptr && OidTextFits(szText, std::strlen(szText));
}

bool Asn1::OidTextFits(const char* pText, size_t nText)
{
    return pText != nullptr && walkOidText(pText, pText + nText, [](uint32_t) {});
}

Binary Asn1::EncodeIpAddress(const char* szText)
{
    Binary out(4);
    const char* p = szText != nullptr ? szText : "";
    for (int32_t i = 0; i < 4; ++i)
    {
        unsigned int nPart = 0;
        while (isDigit(*p))
            nPart = (nPart * 10 + static_cast<unsigned int>(*p++ - '0')) % 256;
        out.SetAt(i, static_cast<unsigned char>(nPart));
        // One character of any kind separates the parts, and p does not pass the closing zero, so
        // missing parts become 0: "10.1" gives 10.1.0.0.
        if (*p != '\0')
            ++p;
    }
    return out;
}
