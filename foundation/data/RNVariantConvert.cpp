// CRNVariant's converting getters: every kind read as a number, text, bytes, date-time or address.
#include "RNVariant.h"

#include "RNByteOrder.h"
#include "RNXmlDocument.h"

#include <cmath>
#include <limits>
#include <type_traits>

namespace
{
// Floating values become integers truncated toward zero. Values beyond the range of
// the integer saturate at its ends and a NaN gives 0, so that no conversion is undefined.
template <typename I> I truncateFloating(double dValue)
{
    // NaN has to be caught first: it fails both comparisons below and would reach the final cast,
    // which is undefined for it.
    if (std::isnan(dValue))
        return 0;
    // Both limits are exact powers of two in a double.
    const double dUpper = -static_cast<double>(std::numeric_limits<I>::min());
    // For int32_t dUpper is 2147483648, one more than the largest value, so the test must include
    // equality. 3e9 gives 2147483647.
    if (dValue >= dUpper)
        return std::numeric_limits<I>::max();
    if (dValue <= static_cast<double>(std::numeric_limits<I>::min()))
        return std::numeric_limits<I>::min();
    // Only values strictly between the limits arrive here, so the cast is defined and drops the
    // fraction: -3.9 becomes -3.
    return static_cast<I>(dValue);
}

// Cuts a widened integer to the width of T, keeping its low bits.
template <typename T> T cutTo(uint64_t nBits)
{
    // The cast to the unsigned type reduces modulo its width, and copying the bytes then
    // reinterprets them without a signed conversion. With T as int8_t, 300 (0x12C) becomes 44 and
    // 200 (0xC8) becomes -56.
    typedef typename std::make_unsigned<T>::type U;
    const U nLow = static_cast<U>(nBits);
    T value;
    memcpy(&value, &nLow, sizeof(T));
    return value;
}

// Copies the used bytes of a binary value that is at most nWidth bytes long into a
// zeroed buffer of that width; the bytes missing from a shorter array count as zero.
bool readBinary(const CRNByteArray& array, int nWidth, unsigned char* pBuffer)
{
    const RN_LONG nLength = array.GetLength();
    // An array that is too long is refused rather than cut, and the callers answer with their
    // default.
    if (nLength > nWidth)
        return false;
    memset(pBuffer, 0, nWidth);
    // An empty array skips the copy but still succeeds, so it reads as zero and not as the
    // caller's default.
    if (nLength > 0)
        memcpy(pBuffer, array.GetData(), nLength);
    return true;
}

// A cheap filter for AsBinary: only texts of these lengths are tried as a date-time, and all
// others go out as their plain bytes.
bool isDateTimeTextLength(int nLength)
{
    return nLength == 5 || nLength == 19 || nLength == 23 || nLength == 25 || nLength == 29;
}
} // namespace

// Integer sources are first widened to 64 bits by their own signedness and then cut to T. A stored
// int8_t of -1 thus reads as -1 in each wider signed type and as all one bits in the unsigned
// ones, while a stored byte of 255 stays 255 in int16_t but becomes -1 in int8_t.
template <typename T> T CRNVariant::asInteger(T nDefault) const
{
    switch (m_eType)
    {
        case RN_VARIANT_BOOL:
            return static_cast<T>(load<uint8_t>() != 0 ? 1 : 0);
        case RN_VARIANT_CHAR:
            return cutTo<T>(static_cast<uint64_t>(static_cast<int64_t>(load<int8_t>())));
        case RN_VARIANT_BYTE:
            return cutTo<T>(load<uint8_t>());
        case RN_VARIANT_SHORT:
            return cutTo<T>(static_cast<uint64_t>(static_cast<int64_t>(load<int16_t>())));
        case RN_VARIANT_USHORT:
            return cutTo<T>(load<uint16_t>());
        case RN_VARIANT_INT:
        case RN_VARIANT_LONG:
            return cutTo<T>(static_cast<uint64_t>(static_cast<int64_t>(load<int32_t>())));
        case RN_VARIANT_UINT:
        case RN_VARIANT_ULONG:
            return cutTo<T>(load<uint32_t>());
        // Both 64-bit kinds can share one load because only the bit pattern matters to cutTo.
        case RN_VARIANT_INT64:
        case RN_VARIANT_UINT64:
            return cutTo<T>(load<uint64_t>());
        case RN_VARIANT_FLOAT:
        case RN_VARIANT_DOUBLE:
        {
            // The intermediate width decides where saturation sets in. For 3e9 an int32_t
            // saturates at 2147483647, while a uint32_t passes through 64 bits and keeps
            // 3000000000. An int8_t saturates only at the 32-bit limits and is then cut, so 300.0
            // gives 44. A uint64_t cannot exceed the int64_t maximum this way.
            const double dValue = m_eType == RN_VARIANT_FLOAT ? load<float>() : load<double>();
            // The signed kinds up to 32 bits go through a 32-bit integer, all others
            // through a 64-bit one.
            if constexpr (std::is_signed<T>::value && sizeof(T) <= 4)
                return cutTo<T>(
                    static_cast<uint64_t>(static_cast<int64_t>(truncateFloating<int32_t>(dValue))));
            return cutTo<T>(static_cast<uint64_t>(truncateFloating<int64_t>(dValue)));
        }
        case RN_VARIANT_STRING:
        {
            // The width and signedness of T choose the parser, which also receives the default.
            // Types below 32 bits use the 32-bit parsers, and the result is cut afterwards, not
            // range-checked.
            const CRNString& str = *string();
            if constexpr (sizeof(T) == 8 && std::is_signed<T>::value)
                return cutTo<T>(static_cast<uint64_t>(str.ToInt64(nDefault)));
            else if constexpr (sizeof(T) == 8)
                return cutTo<T>(str.ToUInt64(nDefault));
            else if constexpr (std::is_signed<T>::value)
                return cutTo<T>(static_cast<uint64_t>(static_cast<int64_t>(str.ToInt(nDefault))));
            return cutTo<T>(str.ToUInt(static_cast<RN_ULONG>(nDefault)));
        }
        case RN_VARIANT_BINARY:
        {
            // Eight bytes hold the widest T. Bytes beyond sizeof(T) stay unset and are not read,
            // because the reader chosen below matches that width.
            unsigned char abBuffer[8];
            if (!readBinary(*binary(), sizeof(T), abBuffer))
                return nDefault;
            const int nOrder = RNGetHostByteOrder();
            if constexpr (sizeof(T) == 1)
                return cutTo<T>(RNReadUInt8(nOrder, abBuffer));
            else if constexpr (sizeof(T) == 2)
                return cutTo<T>(RNReadUInt16(nOrder, abBuffer));
            else if constexpr (sizeof(T) == 4)
                return cutTo<T>(RNReadUInt32(nOrder, abBuffer));
            else
                return cutTo<T>(RNReadUInt64(nOrder, abBuffer));
        }
        case RN_VARIANT_VARIANT_PTR:
        case RN_VARIANT_OBJECT:
        {
            // The scratch variant gives a resolved value somewhere to live until the recursive
            // call has finished. IRNVariantObjectIF::GetValue, for one, needs a variant to copy
            // into.
            CRNVariant scratch;
            return ResolveReference(scratch).asInteger<T>(nDefault);
        }
        // Empty, date-time, socket address and XML values have no integer reading and give the
        // default.
        default:
            return nDefault;
    }
}

// Unlike asInteger, this converts the numeric value and cuts no bits. Large integers may round:
// 16777217 read as float gives 16777216.
template <typename T> T CRNVariant::asFloating(T fDefault) const
{
    switch (m_eType)
    {
        case RN_VARIANT_BOOL:
            return load<uint8_t>() != 0 ? T(1) : T(0);
        case RN_VARIANT_CHAR:
            return static_cast<T>(load<int8_t>());
        case RN_VARIANT_BYTE:
            return static_cast<T>(load<uint8_t>());
        case RN_VARIANT_SHORT:
            return static_cast<T>(load<int16_t>());
        case RN_VARIANT_USHORT:
            return static_cast<T>(load<uint16_t>());
        case RN_VARIANT_INT:
        case RN_VARIANT_LONG:
            return static_cast<T>(load<int32_t>());
        case RN_VARIANT_UINT:
        case RN_VARIANT_ULONG:
            return static_cast<T>(load<uint32_t>());
        case RN_VARIANT_INT64:
            return static_cast<T>(load<int64_t>());
        // The two 64-bit kinds need separate loads here, since the sign changes the value: all one
        // bits are -1 in one and about 1.8e19 in the other.
        case RN_VARIANT_UINT64:
            return static_cast<T>(load<uint64_t>());
        case RN_VARIANT_FLOAT:
            return static_cast<T>(load<float>());
        case RN_VARIANT_DOUBLE:
            return static_cast<T>(load<double>());
        case RN_VARIANT_STRING:
            return static_cast<T>(string()->ToDouble(fDefault));
        case RN_VARIANT_BINARY:
        {
            // The bytes are taken as the representation of a floating value, not as an integer to
            // convert. Four bytes read as double are padded with zeros to eight and read as a
            // double, not as a float, and eight bytes read as float give the default.
            unsigned char abBuffer[8];
            if (!readBinary(*binary(), sizeof(T), abBuffer))
                return fDefault;
            if constexpr (sizeof(T) == 4)
                return static_cast<T>(RNReadFloat(RNGetHostByteOrder(), abBuffer));
            return static_cast<T>(RNReadDouble(RNGetHostByteOrder(), abBuffer));
        }
        case RN_VARIANT_VARIANT_PTR:
        case RN_VARIANT_OBJECT:
        {
            CRNVariant scratch;
            return ResolveReference(scratch).asFloating<T>(fDefault);
        }
        default:
            return fDefault;
    }
}

// Floating kinds are compared with zero directly, because going through asInteger would truncate
// 0.5 to 0 and answer false. A NaN differs from zero and so reads as true.
bool CRNVariant::AsBool(bool bDefault) const
{
    switch (m_eType)
    {
        case RN_VARIANT_BOOL:
            return load<uint8_t>() != 0;
        case RN_VARIANT_FLOAT:
            return load<float>() != 0.0f;
        case RN_VARIANT_DOUBLE:
            return load<double>() != 0.0;
        case RN_VARIANT_STRING:
            return string()->ToBool(bDefault);
        case RN_VARIANT_VARIANT_PTR:
        case RN_VARIANT_OBJECT:
        {
            CRNVariant scratch;
            return ResolveReference(scratch).AsBool(bDefault);
        }
        default:
            // The range test depends on the order of RNVariantType: a kind placed between
            // RN_VARIANT_CHAR and RN_VARIANT_UINT64 is read as an integer. Reading as uint64_t
            // loses no set bit of any integer kind, so negative values are true as well.
            if (m_eType >= RN_VARIANT_CHAR && m_eType <= RN_VARIANT_UINT64)
                return asInteger<uint64_t>(0) != 0;
            return bDefault;
    }
}

// In this getter and the numeric ones below, the template argument is deduced from the type of the
// default, so changing a parameter type also changes the width, signedness and parser used.
int8_t CRNVariant::AsChar(int8_t nDefault) const
{
    return asInteger(nDefault);
}

uint8_t CRNVariant::AsByte(uint8_t nDefault) const
{
    return asInteger(nDefault);
}

int16_t CRNVariant::AsShort(int16_t nDefault) const
{
    return asInteger(nDefault);
}

uint16_t CRNVariant::AsUShort(uint16_t nDefault) const
{
    return asInteger(nDefault);
}

int32_t CRNVariant::AsInt(int32_t nDefault) const
{
    return asInteger(nDefault);
}

uint32_t CRNVariant::AsUInt(uint32_t nDefault) const
{
    return asInteger(nDefault);
}

RN_LONG CRNVariant::AsLong(RN_LONG nDefault) const
{
    return asInteger(nDefault);
}

RN_ULONG CRNVariant::AsULong(RN_ULONG nDefault) const
{
    return asInteger(nDefault);
}

// The 64-bit getters accept binary values of up to eight bytes, where AsInt gives its default for
// more than four.
int64_t CRNVariant::AsInt64(int64_t nDefault) const
{
    return asInteger(nDefault);
}

uint64_t CRNVariant::AsUInt64(uint64_t nDefault) const
{
    return asInteger(nDefault);
}

float CRNVariant::AsFloat(float fDefault) const
{
    return asFloating(fDefault);
}

double CRNVariant::AsDouble(double dDefault) const
{
    return asFloating(dDefault);
}

CRNString CRNVariant::AsString(const char* szDefaultText) const
{
    CRNString str;
    // The default goes in first and remains unless a case below replaces it, which leaves it in
    // place for empty variants and zero-length binaries.
    str.AssignText(szDefaultText);
    switch (m_eType)
    {
        case RN_VARIANT_BOOL:
            str.FormatBool(load<uint8_t>() != 0);
            break;
        case RN_VARIANT_CHAR:
            // Character kinds are printed as numbers: a stored 65 gives "65", not a letter.
            str.FormatInt(load<int8_t>());
            break;
        case RN_VARIANT_SHORT:
            str.FormatInt(load<int16_t>());
            break;
        case RN_VARIANT_INT:
        case RN_VARIANT_LONG:
            str.FormatInt(load<int32_t>());
            break;
        case RN_VARIANT_BYTE:
            str.FormatUInt(load<uint8_t>());
            break;
        case RN_VARIANT_USHORT:
            str.FormatUInt(load<uint16_t>());
            break;
        case RN_VARIANT_UINT:
        case RN_VARIANT_ULONG:
            str.FormatUInt(load<uint32_t>());
            break;
        case RN_VARIANT_INT64:
            str.FormatInt64(load<int64_t>());
            break;
        case RN_VARIANT_UINT64:
            str.FormatUInt64(load<uint64_t>());
            break;
        case RN_VARIANT_FLOAT:
            str.FormatDouble(load<float>());
            break;
        case RN_VARIANT_DOUBLE:
            str.FormatDouble(load<double>());
            break;
        case RN_VARIANT_STRING:
            str.Assign(*string());
            break;
        case RN_VARIANT_BINARY:
        {
            const CRNByteArray& array = *binary();
            if (array.GetLength() == 0)
                break;
            // Octets that form a date-time (SNMP DateAndTime or a time of day) read as its text.
            CRNDateTime dateTime;
            dateTime.FromOctets(array.GetData(), array.GetLength());
            // A value still equal to a freshly constructed CRNDateTime means that no date-time was
            // found. The octets then become the string's data unchanged, marked as having no
            // encoding.
            if (dateTime != CRNDateTime())
                str.Assign(dateTime.ToString());
            else
                str.SetData(array.GetData(), array.GetLength(), RN_ENCODING_NONE);
            break;
        }
        case RN_VARIANT_DATETIME:
            str.Assign(dateTime()->ToString());
            break;
        case RN_VARIANT_SOCKET_ADDRESS:
            // Only the host part of the address goes into the text.
            str.Assign(socketAddress()->GetHost());
            break;
        case RN_VARIANT_XML_DOCUMENT:
            str.Assign(xmlDocument()->ToString(false));
            break;
        case RN_VARIANT_VARIANT_PTR:
        case RN_VARIANT_OBJECT:
        {
            CRNVariant scratch;
            return ResolveReference(scratch).AsString(szDefaultText);
        }
        default:
            break;
    }
    return str;
}

CRNByteArray CRNVariant::AsBinary(const void* pDefaultData, RN_LONG nDefaultLength) const
{
    CRNByteArray array;
    switch (m_eType)
    {
        case RN_VARIANT_BOOL:
        case RN_VARIANT_CHAR:
        case RN_VARIANT_BYTE:
        case RN_VARIANT_SHORT:
        case RN_VARIANT_USHORT:
        case RN_VARIANT_INT:
        case RN_VARIANT_UINT:
        case RN_VARIANT_LONG:
        case RN_VARIANT_ULONG:
        case RN_VARIANT_INT64:
        case RN_VARIANT_UINT64:
        case RN_VARIANT_FLOAT:
        case RN_VARIANT_DOUBLE:
            // The value's bytes go out as they are stored, with no change of byte order. The
            // binary cases of asInteger and asFloating read in host order to match.
            array.Write(0, m_abValue, GetSize());
            break;
        case RN_VARIANT_STRING:
        {
            const CRNString& str = *string();
            // Texts of a date-time length that hold a date-time become their DateAndTime
            // octets, the form in which SNMP carries such values.
            if (isDateTimeTextLength(str.GetLength()))
            {
                CRNDateTime dateTime;
                dateTime.FromString(str);
                if (dateTime != CRNDateTime())
                    return dateTime.ToOctets();
            }
            // An empty text gives an empty array; the caller's default is not used for it.
            if (str.GetLength() > 0)
                array.Write(0, str.GetBuffer(), str.GetLength());
            break;
        }
        case RN_VARIANT_BINARY:
            array.Assign(*binary());
            break;
        case RN_VARIANT_DATETIME:
            return dateTime()->ToOctets();
        case RN_VARIANT_SOCKET_ADDRESS:
        {
            const unsigned char* pBytes = nullptr;
            // addressBytes points pBytes at the address bytes and returns their count. With a
            // count of zero the array stays empty.
            const RN_LONG nLength = addressBytes(&pBytes);
            if (nLength > 0)
                array.Write(0, pBytes, nLength);
            break;
        }
        case RN_VARIANT_XML_DOCUMENT:
        {
            const CRNString text = xmlDocument()->ToString(false);
            if (text.GetLength() > 0)
                array.Write(0, text.GetBuffer(), text.GetLength());
            break;
        }
        case RN_VARIANT_VARIANT_PTR:
        case RN_VARIANT_OBJECT:
        {
            CRNVariant scratch;
            return ResolveReference(scratch).AsBinary(pDefaultData, nDefaultLength);
        }
        default:
            // The default serves only the kinds that no case above names. A null pointer or a
            // length below one leaves the array empty.
            if (pDefaultData != nullptr && nDefaultLength > 0)
                array.Write(0, pDefaultData, nDefaultLength);
            break;
    }
    return array;
}

// There is no default parameter: whatever cannot be read leaves the outcome to FromOctets or
// FromString. Binary values are decoded directly, without the detour through text.
CRNDateTime CRNVariant::AsDateTime() const
{
    CRNDateTime dateTime;
    if (m_eType == RN_VARIANT_BINARY)
    {
        const CRNByteArray& array = *binary();
        if (array.GetLength() > 0)
            dateTime.FromOctets(array.GetData(), array.GetLength());
    }
    else if (m_eType == RN_VARIANT_DATETIME)
    {
        // The local variable hides the accessor of the same name, hence the explicit this.
        dateTime.Assign(*this->dateTime());
    }
    else
    {
        // All other kinds go through their text, references included, because AsString resolves
        // them. A reference to a date-time is therefore formatted and parsed again.
        dateTime.FromString(AsString(nullptr));
    }
    return dateTime;
}

CRNSocketAddress CRNVariant::AsSocketAddress(const char* szDefaultHost) const
{
    CRNSocketAddress address;
    // The default host is set first and survives for numbers, empty variants and binaries that are
    // not exactly four bytes long.
    address.SetHost(szDefaultHost);
    switch (m_eType)
    {
        case RN_VARIANT_STRING:
        {
            const CRNString& str = *string();
            // SetHost is handed UTF-8 text, so other encodings are converted first. The converted
            // temporary lives until the end of the statement, long enough for the call.
            if (str.GetEncoding() == RN_ENCODING_UTF8)
                address.SetHost(str.GetBuffer());
            else
                address.SetHost(str.Convert(RN_ENCODING_UTF8).GetBuffer());
            break;
        }
        case RN_VARIANT_BINARY:
            if (binary()->GetLength() == 4)
                address.SetAddressBytes(binary()->GetData());
            break;
        case RN_VARIANT_SOCKET_ADDRESS:
            address.Assign(*socketAddress());
            break;
        case RN_VARIANT_VARIANT_PTR:
        case RN_VARIANT_OBJECT:
        {
            CRNVariant scratch;
            return ResolveReference(scratch).AsSocketAddress(szDefaultHost);
        }
        default:
            break;
    }
    return address;
}
