// CRNString, the framework's byte string tagged with an encoding, and its free helpers.
#pragma once

#include "RNEncoding.h"
#include "RNTypes.h"

#include <cstdint>

class IRNStream;

// A byte buffer tagged with an encoding id and a unit width of 1 or 2 bytes. Lengths,
// positions and counts are in bytes unless a name says characters. Assigning, appending,
// comparing and searching work on the raw bytes and never convert. The data is always
// followed by one zero unit. Failed allocations throw ERNMemoryAllocException.
class CRNString
{
public:
    explicit CRNString(RNEncodingId nEncoding = RN_ENCODING_UTF8);
    CRNString(const char* szText, RNEncodingId nEncoding = RN_ENCODING_UTF8);
    CRNString(const void* pData, RN_LONG nLength, RNEncodingId nEncoding);
    CRNString(const CRNString& other);
    CRNString(CRNString&& other) noexcept;
    CRNString& operator=(const CRNString& other);
    CRNString& operator=(CRNString&& other) noexcept;
    virtual ~CRNString();

    virtual RN_LONG GetLength() const;
    // Characters counted as UTF-16 units (surrogate pairs count twice).
    virtual RN_LONG GetCharCount() const;
    virtual RNEncodingId GetEncoding() const;
    // Re-tags the bytes without converting them.
    virtual void SetEncoding(RNEncodingId nEncoding);
    virtual CRNString ConvertByName(const char* szCharsetName) const;
    virtual CRNString Convert(RNEncodingId nTargetEncoding) const;
    virtual void SetDataByName(const void* pData, RN_LONG nLength, const char* szCharsetName);
    // Replaces the content with the bytes before the first zero unit; -2 keeps the id.
    virtual void SetData(const void* pData, RN_LONG nLength, RNEncodingId nEncoding);
    // Appends raw bytes, zero bytes included.
    virtual void AppendBytes(const void* pData, RN_LONG nLength);
    virtual int GetUnitWidth() const;
    virtual CRNString& AssignChar(char cValue);
    virtual CRNString& AssignWide(const RN_WCHAR* szText);
    virtual CRNString& AssignText(const char* szText);
    virtual CRNString& Assign(const CRNString& other);
    virtual CRNString& AppendChar(char cValue);
    // Appends the other's bytes; its encoding is ignored.
    virtual CRNString& Append(const CRNString& other);
    virtual CRNString& AppendWide(const RN_WCHAR* szText);
    virtual CRNString& AppendText(const char* szText);
    virtual char GetAt(RN_LONG nIndex) const;
    virtual const char* GetBuffer() const;
    virtual const RN_WCHAR* GetBufferW() const;
    virtual int CompareWide(const RN_WCHAR* szText) const;
    virtual int CompareText(const char* szText) const;
    virtual int Compare(const CRNString& other) const;
    virtual int CompareNoCaseWide(const RN_WCHAR* szText) const;
    virtual int CompareNoCaseText(const char* szText) const;
    // Ignores the case of the ASCII letters only.
    virtual int CompareNoCase(const CRNString& other) const;
    virtual CRNString Mid(RN_LONG nStart, RN_LONG nCount) const;
    virtual CRNString MidFrom(RN_LONG nStart) const;
    // Substring by characters (UTF-16 units).
    virtual CRNString MidChars(RN_LONG nStart, RN_LONG nCount) const;
    virtual CRNString MidCharsFrom(RN_LONG nStart) const;
    // Searches answer a byte position or -1. The wide char is matched as it lies in memory.
    virtual RN_LONG FindWideChar(RN_WCHAR cValue, RN_LONG nStart = 0) const;
    virtual RN_LONG FindWide(const RN_WCHAR* szText, RN_LONG nStart = 0) const;
    virtual RN_LONG FindChar(char cValue, RN_LONG nStart = 0) const;
    virtual RN_LONG Find(const char* szText, RN_LONG nStart = 0) const;
    // Backward searches find a match that ends at or before nStart; a negative start is the length.
    virtual RN_LONG ReverseFindWideChar(RN_WCHAR cValue, RN_LONG nStart = -1) const;
    virtual RN_LONG ReverseFindWide(const RN_WCHAR* szText, RN_LONG nStart = -1) const;
    virtual RN_LONG ReverseFindChar(char cValue, RN_LONG nStart = -1) const;
    virtual RN_LONG ReverseFind(const char* szText, RN_LONG nStart = -1) const;
    virtual void Clear();
    // Only "+" or "-" first, then digits, "." and ",".
    virtual bool IsNumeric() const;
    virtual RN_LONG ToInt(RN_LONG nDefault) const;
    virtual RN_ULONG ToUInt(RN_ULONG nDefault) const;
    virtual int64_t ToInt64(int64_t nDefault) const;
    virtual uint64_t ToUInt64(uint64_t nDefault) const;
    // "true" / "false" in any case, else a number that is not 0.
    virtual bool ToBool(bool bDefault) const;
    virtual double ToDouble(double dDefault) const;
    // Hex digits read as a big-endian number; at most the first eight digits count.
    virtual bool HexToUInt32(RN_ULONG* pnValue) const;
    virtual bool HexToByte(RN_BYTE* pnValue) const;
    // Hex digits (an optional "0x") to bytes; answers the number of complete bytes, 0 on a bad digit.
    virtual RN_LONG HexToBytes(RN_BYTE* pBuffer, RN_LONG nSize) const;
    // nByteOrder: 1 little-endian, 2 big-endian.
    virtual void FormatHexUInt32(RN_ULONG nValue, int nByteOrder, bool bUpperCase);
    virtual void FormatHexByte(RN_BYTE nValue, bool bUpperCase);
    virtual void FormatHex(const RN_BYTE* pBytes, RN_LONG nCount, bool bUpperCase);
    virtual void FormatInt(RN_LONG nValue);
    virtual void FormatUInt(RN_ULONG nValue);
    virtual void FormatInt64(int64_t nValue);
    virtual void FormatUInt64(uint64_t nValue);
    // Fixed point without trailing zeros, at least one digit after the point.
    virtual void FormatDouble(double dValue);
    virtual void FormatBool(bool bValue);
    virtual void TrimLeft();
    virtual void TrimRight();
    virtual void Trim();
    // ASCII case changes; the result is tagged RN_ENCODING_UTF8 whatever this string's id.
    virtual CRNString ToLower() const;
    virtual CRNString ToUpper() const;
    // Replaces every occurrence, left to right without overlap; answers their number.
    virtual RN_LONG Replace(const char* szSearch, const char* szReplacement);
    // Writes the data bytes to the stream; answers the number of bytes written.
    virtual RN_LONG WriteTo(IRNStream* pStream) const;
    // Makes room for nLength bytes and a terminator; drops the content when it reallocates.
    virtual void Reserve(RN_LONG nLength);
    // Length 0; the buffer stays.
    virtual void Empty();
    // Releases the buffer.
    virtual void Free();
    // Copies one unit of nWidth bytes, raising a lone ASCII letter a-z to upper case.
    virtual void UpperCaseUnit(RN_BYTE* pDestination, const RN_BYTE* pSource, int nWidth) const;
    // Hex text into the last bytes of pDestination (nSize bytes, zeroed first); pScratch has nSize bytes.
    virtual bool HexToBytesRightAligned(RN_BYTE* pDestination, RN_BYTE* pScratch, RN_LONG nSize) const;

private:
    void writeTerminator();
    // Compares this string with nOther bytes at pOther as Compare or CompareNoCase do.
    int compareBytes(const void* pOther, RN_LONG nOther, bool bNoCase) const;
    // The byte count of what SetData would keep of the text in this string's unit width.
    RN_LONG textKept(const char* szText) const;
    RN_LONG wideKept(const RN_WCHAR* szText) const;
    // Assigns a formatted UTF-8 text, converted to this string's encoding.
    void assignFormatted(const char* szText);
    // For ids other than RN_ENCODING_UTF8 and RN_ENCODING_ASCII: runs the trim on a UTF-8
    // copy and assigns it back.
    bool trimInUtf8(void (CRNString::*pTrim)());
    RN_LONG searchForward(const void* pPattern, RN_LONG nPatternSize, RN_LONG nStart) const;
    RN_LONG searchBackward(const void* pPattern, RN_LONG nPatternSize, RN_LONG nStart) const;

    RNEncodingId m_nEncoding;
    int m_nUnitWidth;
    // The buffer: absent (null) until first needed; m_nCapacity bytes, a multiple of 64.
    RN_BYTE* m_pData;
    RN_LONG m_nLength;
    RN_LONG m_nCapacity;
};

bool operator==(const CRNString& left, const CRNString& right);
bool operator!=(const CRNString& left, const CRNString& right);
bool operator<(const CRNString& left, const CRNString& right);
bool operator<=(const CRNString& left, const CRNString& right);
bool operator>(const CRNString& left, const CRNString& right);
bool operator>=(const CRNString& left, const CRNString& right);
bool operator==(const CRNString& left, const char* szRight);
bool operator!=(const CRNString& left, const char* szRight);
bool operator<(const CRNString& left, const char* szRight);
bool operator<=(const CRNString& left, const char* szRight);
bool operator>(const CRNString& left, const char* szRight);

RN_LONG RNStrLen(const char* szText);
RN_LONG RNWcsLen(const RN_WCHAR* szText);
char RNToUpperAscii(char cValue);
char RNToLowerAscii(char cValue);
// First position p in [nStart, nEnd) whose nPatternSize bytes equal the pattern; the
// pattern may reach at most one unit of nTailSize bytes past nEnd. -1 when none.
RN_LONG RNFindBytes(const void* pData, RN_LONG nStart, RN_LONG nEnd, const void* pPattern,
                    RN_LONG nPatternSize, RN_LONG nTailSize = 0);
// Last position p at or below nStart - nPatternSize that matches; a negative start is nEnd.
RN_LONG RNReverseFindBytes(const void* pData, RN_LONG nStart, RN_LONG nEnd, const void* pPattern,
                           RN_LONG nPatternSize);
