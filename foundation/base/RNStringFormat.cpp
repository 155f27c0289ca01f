// CRNString: number, truth-value and hex parsing and formatting, and trimming.
#include "RNString.h"

#include "RNByteOrder.h"
#include "RNStd.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
bool isWorkForm(RNEncodingId nId)
{
    // The parsers and trimmers here read the buffer byte by byte, so only text in these two
    // encodings is used directly; other text is converted first.
    return nId == RN_ENCODING_UTF8 || nId == RN_ENCODING_ASCII;
}

// Control characters and the zero byte count as blanks too. The byte is unsigned, so UTF-8 bytes
// from 0x80 up never do.
bool isBlank(RN_BYTE b)
{
    return b <= 0x20;
}

// The value 0 to 15, or -1 for other characters, including the terminating zero, which HexToBytes
// relies on at the end of its text.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads an optional sign and decimal digits as the C library's strto* functions do: the
// magnitude saturates at nMax (the overflow flag is set), a "-" negates.
uint64_t parseDecimal(const char* sz, uint64_t nMax, bool* pbNegative, bool* pbOverflow)
{
    *pbNegative = false;
    *pbOverflow = false;
    if (*sz == '+' || *sz == '-')
        *pbNegative = *sz++ == '-';
    uint64_t n = 0;
    // Stops at the first character that is no digit, so "12.9" gives 12 and "1,234" gives 1,
    // although IsNumeric accepts both.
    for (; *sz >= '0' && *sz <= '9'; ++sz)
    {
        uint64_t nDigit = static_cast<uint64_t>(*sz - '0');
        // Tested before multiplying, so n cannot wrap. With nMax 4294967295 and n 429496729, digit
        // 5 still fits, while digit 6 lowers the limit to 429496728 and sets the flag. Later
        // digits are then skipped.
        if (*pbOverflow || n > (nMax - nDigit) / 10)
            *pbOverflow = true;
        else
            n = n * 10 + nDigit;
    }
    return *pbOverflow ? nMax : n;
}

// Signed parse as atol over a value range of [-nMax - 1, nMax], saturating.
int64_t parseSigned(const char* sz, uint64_t nMax)
{
    bool bNegative;
    bool bOverflow;
    // The limit is one above nMax because the negative side reaches one further: "-2147483648"
    // must parse without overflow.
    uint64_t n = parseDecimal(sz, nMax + 1, &bNegative, &bOverflow);
    // The minimum is built as -nMax - 1, since its magnitude does not fit the signed type when
    // nMax is INT64_MAX.
    if (bNegative)
        return n > nMax ? -static_cast<int64_t>(nMax) - 1 : -static_cast<int64_t>(n);
    return static_cast<int64_t>(n > nMax ? nMax : n);
}

// Unsigned parse as strtoul: saturates at nMax, a "-" negates within the range.
uint64_t parseUnsigned(const char* sz, uint64_t nMax)
{
    bool bNegative;
    bool bOverflow;
    uint64_t n = parseDecimal(sz, nMax, &bNegative, &bOverflow);
    // Overflow wins over the sign: a negative number too large for the range gives nMax, not its
    // negation.
    if (bOverflow || !bNegative)
        return n;
    // Works as a mask because callers pass an nMax with all bits set: "-1" with UINT32_MAX gives
    // 4294967295.
    return (0 - n) & nMax;
}

// Decimal digits of a magnitude, with an optional "-".
void formatDecimal(char* pBuffer, uint64_t nValue, bool bNegative)
{
    char aDigits[24];
    int n = 0;
    // Runs at least once, so that 0 gives "0". Digits come out lowest first and are written back
    // in reverse below.
    do
    {
        aDigits[n++] = static_cast<char>('0' + nValue % 10);
        nValue /= 10;
    } while (nValue != 0);
    if (bNegative)
        *pBuffer++ = '-';
    while (n > 0)
        *pBuffer++ = aDigits[--n];
    *pBuffer = 0;
}

// The string in a working form: a pointer to itself for ids 72 and 0, else to a converted copy.
class CWorkForm
{
public:
    CWorkForm(const CRNString& str, RNEncodingId nForm) : m_pString(&str)
    {
        if (!isWorkForm(str.GetEncoding()))
        {
            m_copy = str.Convert(nForm);
            m_pString = &m_copy;
        }
    }
    const CRNString& Get() const { return *m_pString; }

private:
    // Points at the caller's string or at m_copy, so the caller's string must outlive this object.
    const CRNString* m_pString;
    CRNString m_copy;
};
} // namespace

void CRNString::assignFormatted(const char* szText)
{
    if (isWorkForm(m_nEncoding))
    {
        AssignText(szText);
        return;
    }
    // The formatted text is plain ASCII, hence valid UTF-8, and is converted from there to the
    // encoding this string already has.
    CRNString text(szText, RN_ENCODING_UTF8);
    Assign(text.Convert(m_nEncoding));
}

// Checks characters, not number syntax: a sign may stand only first, but "1.2.3", "," and "+"
// pass. An empty string that has a buffer also passes, which is why the To... methods test the
// length first.
bool CRNString::IsNumeric() const
{
    CWorkForm work(*this, RN_ENCODING_ASCII);
    const CRNString& str = work.Get();
    if (str.m_pData == nullptr)
        return false;
    for (const char* p = str.GetBuffer(); *p != 0; ++p)
    {
        char c = *p;
        if ((c == '+' || c == '-') && p == str.GetBuffer())
            continue;
        if ((c >= '0' && c <= '9') || c == '.' || c == ',')
            continue;
        return false;
    }
    return true;
}

// The default covers only empty or non-numeric text. A value out of range saturates, so
// "3000000000" gives 2147483647, and a lone "+" gives 0.
RN_LONG CRNString::ToInt(RN_LONG nDefault) const
{
    CWorkForm work(*this, RN_ENCODING_ASCII);
    if (work.Get().GetLength() == 0 || !work.Get().IsNumeric())
        return nDefault;
    return static_cast<RN_LONG>(parseSigned(work.Get().GetBuffer(), INT32_MAX));
}

RN_ULONG CRNString::ToUInt(RN_ULONG nDefault) const
{
    CWorkForm work(*this, RN_ENCODING_ASCII);
    if (work.Get().GetLength() == 0 || !work.Get().IsNumeric())
        return nDefault;
    return static_cast<RN_ULONG>(parseUnsigned(work.Get().GetBuffer(), UINT32_MAX));
}

int64_t CRNString::ToInt64(int64_t nDefault) const
{
    CWorkForm work(*this, RN_ENCODING_ASCII);
    if (work.Get().GetLength() == 0 || !work.Get().IsNumeric())
        return nDefault;
    return parseSigned(work.Get().GetBuffer(), INT64_MAX);
}

uint64_t CRNString::ToUInt64(uint64_t nDefault) const
{
    CWorkForm work(*this, RN_ENCODING_ASCII);
    if (work.Get().GetLength() == 0 || !work.Get().IsNumeric())
        return nDefault;
    return parseUnsigned(work.Get().GetBuffer(), UINT64_MAX);
}

double CRNString::ToDouble(double dDefault) const
{
    CWorkForm work(*this, RN_ENCODING_ASCII);
    if (work.Get().GetLength() == 0 || !work.Get().IsNumeric())
        return dDefault;
    // strtod stops at the first character it cannot use; in the "C" locale "1,5" therefore gives
    // 1.
    return strtod(work.Get().GetBuffer(), nullptr);
}

bool CRNString::ToBool(bool bDefault) const
{
    if (GetLength() == 0)
        return bDefault;
    if (CompareNoCaseText("true") == 0)
        return true;
    if (CompareNoCaseText("false") == 0)
        return false;
    // Other text counts as a number whose integer part decides: "2" is true, "0.5" is false, and
    // "yes" gives the default.
    return ToInt(bDefault ? 1 : 0) != 0;
}

RN_LONG CRNString::HexToBytes(RN_BYTE* pBuffer, RN_LONG nSize) const
{
    if (pBuffer == nullptr || nSize <= 0)
        return 0;
    // Cleared before parsing, so bytes past the returned count are zero.
    RNStdMemset(pBuffer, 0, static_cast<size_t>(nSize));
    CWorkForm work(*this, RN_ENCODING_ASCII);
    const CRNString& str = work.Get();
    const char* szText = str.GetBuffer();
    RN_LONG nLength = str.GetLength();
    // Only a lower-case "x" is taken as a prefix. In "0X1F" the run ends at the "X", and the
    // result is 0 once the loop reaches it.
    if (nLength >= 2 && szText[0] == '0' && szText[1] == 'x')
    {
        if (nLength == 2)
            return 0;
        szText += 2;
        nLength -= 2;
    }

    // A leading "0" gives an odd count of digits its high half-byte. The digits are those
    // before the first character that is none: a trailing blank or mark must not shift them.
    RN_LONG nRun = 0;
    while (nRun < nLength && hexDigit(szText[nRun]) >= 0)
        ++nRun;
    // "1F3" becomes "01F3" and gives the bytes 01 F3.
    CRNString digits(nRun % 2 != 0 ? "0" : "", RN_ENCODING_ASCII);
    digits.AppendBytes(szText, nLength);

    const char* p = digits.GetBuffer();
    const RN_LONG nDigits = digits.GetLength();
    RN_LONG nBytes = 0;
    // With the run even, a pair that is not two digits begins at the first character that
    // is none: the result is then 0, and the bytes before it stay.
    for (RN_LONG i = 0; nBytes < nSize && i < nDigits && p[i] != 0; i += 2)
    {
        int nHigh = hexDigit(p[i]);
        // For the last character of an odd-length text this reads the terminating zero, which is
        // no digit. "1F3 " thus returns 0 when nSize is above 2, but 2 when nSize is 2, as the
        // loop ends before the blank.
        int nLow = hexDigit(p[i + 1]);
        if (nHigh < 0 || nLow < 0)
            return 0;
        pBuffer[nBytes++] = static_cast<RN_BYTE>(nHigh << 4 | nLow);
    }
    return nBytes;
}

bool CRNString::HexToByte(RN_BYTE* pnValue) const
{
    // Takes the first byte of the padded digits: "1F2C" gives 1F, but "1F2" is read as "01F2" and
    // gives 01.
    return HexToBytes(pnValue, 1) > 0;
}

bool CRNString::HexToBytesRightAligned(RN_BYTE* pDestination, RN_BYTE* pScratch, RN_LONG nSize) const
{
    if (pDestination == nullptr || pScratch == nullptr || nSize <= 0)
        return false;
    RNStdMemset(pDestination, 0, static_cast<size_t>(nSize));
    RN_LONG n = HexToBytes(pScratch, nSize);
    if (n <= 0)
        return false;
    // HexToBytes fills from the front, so its n bytes are moved to the end: "1F3" with nSize 4
    // gives 00 00 01 F3. The two buffers must not overlap.
    RNStdMemcpy(pDestination + (nSize - n), pScratch, static_cast<size_t>(n));
    return true;
}

bool CRNString::HexToUInt32(RN_ULONG* pnValue) const
{
    if (pnValue == nullptr)
        return false;
    *pnValue = 0;
    RN_BYTE aValue[4];
    RN_BYTE aScratch[4];
    // Right alignment puts the lowest byte last, as the big-endian read expects: "1F3" gives 499.
    // Of more than eight digits only the first four bytes count.
    if (!HexToBytesRightAligned(aValue, aScratch, 4))
        return false;
    *pnValue = RNReadUInt32(RN_BYTE_ORDER_BIG, aValue);
    return true;
}

void CRNString::FormatHex(const RN_BYTE* pBytes, RN_LONG nCount, bool bUpperCase)
{
    const char* szDigits = bUpperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    // Built in a separate string, so this one changes only after all of pBytes has been read.
    CRNString text(RN_ENCODING_UTF8);
    if (pBytes != nullptr && nCount > 0)
    {
        text.Reserve(2 * nCount);
        for (RN_LONG i = 0; i < nCount; ++i)
        {
            text.AppendChar(szDigits[pBytes[i] >> 4]);
            text.AppendChar(szDigits[pBytes[i] & 0x0F]);
        }
    }
    assignFormatted(text.GetBuffer());
}

void CRNString::FormatHexByte(RN_BYTE nValue, bool bUpperCase)
{
    FormatHex(&nValue, 1, bUpperCase);
}

void CRNString::FormatHexUInt32(RN_ULONG nValue, int nByteOrder, bool bUpperCase)
{
    RN_BYTE aBytes[4];
    // The byte order sets the order of the digit pairs: 0x12345678 gives "12345678" in big-endian
    // order. There are eight digits in any case, leading zeros included.
    RNWriteUInt32(nValue, nByteOrder, aBytes);
    FormatHex(aBytes, 4, bUpperCase);
}

void CRNString::FormatInt(RN_LONG nValue)
{
    FormatInt64(nValue);
}

void CRNString::FormatUInt(RN_ULONG nValue)
{
    FormatUInt64(nValue);
}

void CRNString::FormatInt64(int64_t nValue)
{
    char aText[24];
    // Negated as unsigned, because the magnitude of INT64_MIN does not fit int64_t.
    uint64_t nMagnitude = nValue < 0 ? 0 - static_cast<uint64_t>(nValue) : static_cast<uint64_t>(nValue);
    formatDecimal(aText, nMagnitude, nValue < 0);
    assignFormatted(aText);
}

void CRNString::FormatUInt64(uint64_t nValue)
{
    // UINT64_MAX has 20 digits, which with the terminating zero leaves room to spare.
    char aText[24];
    formatDecimal(aText, nValue, false);
    assignFormatted(aText);
}

void CRNString::FormatDouble(double dValue)
{
    // Room for the fixed-point text of the largest double (309 digits, point and six decimals).
    char aText[400];
    if (std::isnan(dValue))
        RNStdSprintf(aText, "nan");
    else if (std::isinf(dValue))
        RNStdSprintf(aText, dValue < 0 ? "-inf" : "inf");
    else
        snprintf(aText, sizeof(aText), "%f", dValue);
    char* pDot = strchr(aText, '.');
    if (pDot != nullptr)
    {
        size_t nEnd = strlen(aText);
        // Drops trailing zeros but keeps one decimal: "2.500000" becomes "2.5" and "3.000000"
        // becomes "3.0".
        while (nEnd - static_cast<size_t>(pDot - aText) - 1 > 1 && aText[nEnd - 1] == '0')
            aText[--nEnd] = 0;
    }
    assignFormatted(aText);
}

void CRNString::FormatBool(bool bValue)
{
    assignFormatted(bValue ? "true" : "false");
}

// Returns false when the caller must trim the bytes itself, true when the work is done. pTrim runs
// on a UTF-8 copy, where this method answers false, so the call back into the same trim method
// goes one level deep.
bool CRNString::trimInUtf8(void (CRNString::*pTrim)())
{
    if (isWorkForm(m_nEncoding))
        return false;
    // Other encodings trim a UTF-8 copy; a failed conversion leaves this string empty, tagged -2.
    CRNString work = Convert(RN_ENCODING_UTF8);
    if (work.GetEncoding() != RN_ENCODING_NONE)
    {
        (work.*pTrim)();
        work = work.Convert(m_nEncoding);
    }
    Assign(work);
    return true;
}

void CRNString::TrimLeft()
{
    if (trimInUtf8(&CRNString::TrimLeft))
        return;
    RN_LONG i = 0;
    while (i < GetLength() && isBlank(m_pData[i]))
        ++i;
    // A string of blanks only trims to nothing, as TrimRight and Trim do.
    Assign(i < GetLength() ? MidFrom(i) : Mid(0, 0));
}

void CRNString::TrimRight()
{
    if (trimInUtf8(&CRNString::TrimRight))
        return;
    RN_LONG j = GetLength() - 1;
    while (j >= 0 && isBlank(m_pData[j]))
        --j;
    // For an empty or all-blank string j is -1, so the length is 0.
    Assign(Mid(0, j + 1));
}

void CRNString::Trim()
{
    if (trimInUtf8(&CRNString::Trim))
        return;
    RN_LONG i = 0;
    while (i < GetLength() && isBlank(m_pData[i]))
        ++i;
    RN_LONG j = GetLength() - 1;
    while (j >= 0 && isBlank(m_pData[j]))
        --j;
    // With blanks only, i has reached the length and j is -1; resetting i makes this Mid(0, 0)
    // rather than a negative count. For "  ab " i is 2 and j is 3, which keeps two bytes.
    if (i >= GetLength())
        i = 0;
    Assign(Mid(i, j + 1 - i));
}
