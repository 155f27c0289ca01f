// Asn1, one element of the Basic Encoding Rules: identifier, length and contents.
#pragma once

#include <cstdint>
#include <string>

#include "Binary.h"

// The contents of a constructed element are the encodings of its elements one after the
// other; they are taken out by index and decoded on demand. A malformed or truncated
// encoding decodes to the empty element; nothing reads outside a buffer.
class Asn1
{
public:
    static const int32_t kUniversal = 0x00;
    static const int32_t kApplication = 0x40;
    static const int32_t kContext = 0x80;
    static const int32_t kPrivate = 0xC0;

    // The identifier and length octets of one element and where its parts lie.
    struct Header
    {
        int32_t nClass;
        int32_t bConstructed;
        int32_t nTagNumber;
        int32_t bIndefinite;
        int32_t nContentStart;
        int32_t nContentLength;
        int32_t nEnd;

        // Whether the element has this class (-1: any), form and tag number (-1: any).
        bool Is(int32_t nWantClass, int32_t bWantConstructed, int32_t nWantTagNumber = -1) const
        {
            return (nWantClass < 0 || nClass == nWantClass) &&
                   (bConstructed != 0) == (bWantConstructed != 0) &&
                   (nWantTagNumber < 0 || nTagNumber == nWantTagNumber);
        }
    };

    Asn1();
    Asn1(int32_t nTagNumber, int32_t nClass, int32_t bConstructed);
    Asn1(const Binary& contents, int32_t nTagNumber, int32_t nClass, int32_t bConstructed);
    Asn1(Binary&& contents, int32_t nTagNumber, int32_t nClass, int32_t bConstructed);
    Asn1(const unsigned char* pBytes, int32_t nCount, int32_t nTagNumber, int32_t nClass);
    // An INTEGER (universal, tag number 2).
    explicit Asn1(int32_t nValue);
    // A primitive with the unsigned 64-bit value nHigh:nLow as integer contents.
    Asn1(uint32_t nLow, uint32_t nHigh, int32_t nTagNumber, int32_t nClass);
    Asn1(const char* szText, int32_t nTagNumber, int32_t nClass);
    Asn1(const std::string& strText, int32_t nTagNumber, int32_t nClass);
    explicit Asn1(const Binary& encoding);
    Asn1(const Asn1& other);
    Asn1(Asn1&& other) noexcept;
    virtual ~Asn1();

    Asn1& operator=(const Asn1& other);
    Asn1& operator=(Asn1&& other) noexcept;

    // A primitive with the signed (MakeInt) or unsigned (MakeUnsigned) integer contents.
    static Asn1 MakeInt(int32_t nValue, int32_t nTagNumber, int32_t nClass);
    static Asn1 MakeUnsigned(uint32_t nValue, int32_t nTagNumber, int32_t nClass);

    bool IsEmpty() const;
    void Clear();
    void Assign(const Asn1& other);
    Binary Encode() const;
    // Appends the encoding of this element to out.
    void EncodeTo(Binary& out) const;
    void Decode(const Binary& encoding);
    void Decode(const unsigned char* pBytes, int32_t nCount);

    int32_t GetClass() const { return m_nClass; }
    int32_t GetConstructed() const { return m_bConstructed; }
    int32_t GetTagNumber() const { return m_nTagNumber; }
    int32_t GetIndefinite() const { return m_bIndefinite; }
    void SetIndefinite(int32_t bIndefinite) { m_bIndefinite = bIndefinite != 0 ? 1 : 0; }
    // Header::Is of this element.
    bool Is(int32_t nClass, int32_t bConstructed, int32_t nTagNumber = -1) const;
    // The type as the engine compares it: class OR tag number.
    int32_t GetType() const { return m_nClass | m_nTagNumber; }

    Binary GetValue() const { return m_value; }
    const Binary& ValueRef() const { return m_value; }

    int32_t GetElementCount() const;
    Asn1 GetElement(int32_t nIndex) const;
    int32_t AddElement(const Asn1& element, int32_t nPosition = -1);
    int32_t RemoveElement(int32_t nIndex);
    // Appends the encoding of one whole element to the contents, taking its buffer when
    // the contents are empty.
    void AddEncoded(Binary&& encoding);

    int32_t ToInt() const;
    int64_t ToInt64() const;
    std::string ToText() const;
    std::string OidToText() const;

    void SetInt(int32_t nValue);
    void SetInt64(int64_t nValue);
    void SetUnsigned(uint32_t nValue);
    void SetUnsigned64(uint64_t nValue);
    void SetBytes(const unsigned char* pBytes, int32_t nCount);
    void SetText(const char* szText);

    static Binary EncodeBitString(const char* szText);
    // The OID contents of dotted text; empty for text that names no OID (AppendOidContents).
    static Binary EncodeOid(const char* szText);
    static Binary EncodeIpAddress(const char* szText);
    // Reads the identifier and length octets of the element at nPos of a buffer: where
    // its contents start and where it ends. False when no whole element starts there.
    static bool ReadHeaderAt(const unsigned char* pBytes, int32_t nCount, int32_t nPos, int32_t* pContentStart,
                             int32_t* pEnd, int32_t* pType = nullptr);
    // The whole header of the element at nPos, as GetElement reads it.
    static bool ReadHeaderAt(const unsigned char* pBytes, int32_t nCount, int32_t nPos, Header& header);
    // Two's-complement contents as ToInt64 reads them.
    static int64_t IntFromBytes(const unsigned char* pBytes, int32_t nCount);
    // Two's-complement contents of any length read as the number they are, into nValue
    // (a negative one in 64-bit two's complement): false for no contents, or a number
    // below nMin or above nMax. Leading octets that only repeat the sign are taken.
    static bool IntegerIn(const unsigned char* pBytes, int32_t nCount, int64_t nMin, uint64_t nMax,
                          uint64_t& nValue);
    // Whether OID contents are there and every sub-identifier reads (AppendOidText).
    static bool OidContentsFit(const unsigned char* pBytes, int32_t nCount);
    // Appends the dotted text of OID contents; false (and nothing appended that counts)
    // when a sub-identifier cannot be read.
    static bool AppendOidText(const unsigned char* pBytes, int32_t nCount, std::string& out);
    // Writes the dotted text of OID contents into a buffer: its length, -1 when a
    // sub-identifier cannot be read, -2 when the buffer is too small.
    static int32_t OidToChars(const unsigned char* pBytes, int32_t nCount, char* pOut, int32_t nCapacity);
    // Whether OID contents read as exactly the dotted text OidToChars writes of them (no
    // leading zeros, nothing after the last arc); false also when they cannot be read.
    static bool OidEqualsText(const unsigned char* pBytes, int32_t nCount, const char* pText, size_t nText);
    // Appends the contents of an OID given as dotted text (EncodeOid) to out. Text that
    // names no OID (anything but arcs of digits between single dots, a first arc above 2,
    // a second of 40 or more under 0 or 1, an arc or 40 X + Y above 32 bits) appends
    // nothing and gives false.
    static bool AppendOidContents(const char* szText, Binary& out);
    // The same of the nText characters at szText, a zero among them refused.
    static bool AppendOidContents(const char* szText, size_t nText, Binary& out);
    // Whether AppendOidContents takes the text.
    static bool OidTextFits(const char* szText);
    static bool OidTextFits(const char* pText, size_t nText);
    // Appends identifier and length octets of a primitive or constructed element.
    static void AppendHeader(Binary& out, int32_t nClass, int32_t bConstructed, int32_t nTagNumber, int32_t nLength);
    // The number of identifier and length octets of an element with this tag and length.
    static int32_t HeaderLength(int32_t nTagNumber, int32_t nLength);
    // Appends a whole INTEGER element (universal, tag number 2) of the value; its length.
    static void AppendInteger(Binary& out, int64_t nValue);
    static int32_t IntegerLength(int64_t nValue);
    // The length of Encode() without encoding.
    int32_t EncodedLength() const;
    // Replaces type and contents at once, keeping the buffer.
    void Set(int32_t nTagNumber, int32_t nClass, int32_t bConstructed, const unsigned char* pBytes, int32_t nCount);
    // Takes the contents out, leaving the element without them.
    Binary TakeValue();
    // Dotted text of OID contents; empty when a sub-identifier cannot be read.
    static std::string OidContentsToText(const unsigned char* pBytes, int32_t nCount);

private:
    void contentsChanged();
    // Moves nPos past the element that starts there; false when there is none.
    bool skip(int32_t& nPos) const;
    // Positions of the element nIndex and of the one after it.
    bool locate(int32_t nIndex, int32_t& nStart, int32_t& nEnd) const;

    int32_t m_nClass;
    int32_t m_bConstructed;
    int32_t m_nTagNumber;
    int32_t m_bIndefinite;
    Binary m_value;
    // Where the last element taken out ended, so that reading the elements in order
    // walks the contents once.
    mutable int32_t m_nCursorIndex;
    mutable int32_t m_nCursorPos;
    // The number of complete elements and where the last one ends, or -1 when unknown.
    mutable int32_t m_nCount;
    mutable int32_t m_nCountEnd;
};
