// CRNScriptBuiltins: the conversion functions of texts, byte strings and numbers built into the machine.
#include "RNScriptBuiltins.h"

#include "RNBoostWrapper.h"
#include "RNByteOrder.h"
#include "RNScript.h"
#include "RNScriptException.h"
#include "RNSocketAddress.h"
#include "RNVariant.h"

#include <cstring>
#include <vector>

namespace
{
// Implements the conversion functions that scripts call by name, each as a small function with a
// row in a constant table. Find turns a name into a row index; CRNScriptBuiltins::Call takes that
// index, checks the argument count against the row and only then runs the function, which can
// therefore read its required arguments without a check. A record of this type carries the
// arguments, the result to fill and the call's place in the code. It merely borrows them for the
// length of one call.
struct Call
{
    CRNVariant* const* ppArgs;
    int nCount;
    CRNVariant& result;
    const CRNScript& script;
    RN_SIZE_T nOffset;

    CRNVariant& arg(int i) const { return *ppArgs[i]; }
    CRNString text(int i) const { return ppArgs[i]->AsString(nullptr); }
    CRNByteArray bytes(int i) const { return ppArgs[i]->AsBinary(nullptr, 0); }
    // The offset is turned into a source line only here, so a call that succeeds does not pay for
    // the search.
    [[noreturn]] void countError(int nLine) const
    {
        throw new ERNScriptException(RN_MODULE_SCRIPT, "RNScript", nLine, RN_SCRIPT_PARAMS_COUNT_ERROR,
                                     script.GetSourceName().GetBuffer(), script.GetSourceLineAt(nOffset),
                                     true);
    }
};

// Each part runs from 0 to 255 and may be padded with zeros to three digits: 7, 07 and 007 fit,
// 256 and 0007 do not.
const char s_szIPv4Pattern[] =
    "((25[0-5]|2[0-4][0-9]|1[0-9][0-9]|0[1-9][0-9]|[1-9][0-9]|00[0-9]|0[0-9]|[0-9])\\.){3}"
    "(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|0[1-9][0-9]|[1-9][0-9]|00[0-9]|0[0-9]|[0-9])";

void setBytes(CRNVariant& result, const void* pData, RN_SIZE_T nLength)
{
    CRNByteArray array;
    // With length 0 nothing is allocated or read, so pData may be null.
    if (nLength > 0)
    {
        array.Alloc(nLength);
        array.Append(pData, nLength);
    }
    result.SetBinary(array);
}

CRNString hexOf(const CRNByteArray& array)
{
    CRNString strHex;
    if (array.GetLength() > 0)
        strHex.FormatHex(array.GetData(), array.GetLength(), true);
    return strHex;
}

// "Big" and "Little" in any case of a to z choose the order; anything else keeps the default.
int byteOrder(const Call& c, int nDefault)
{
    if (c.nCount < 2)
        return nDefault;
    const CRNString strOrder = c.text(1);
    if (strOrder.CompareNoCaseText("Big") == 0)
        return RN_BYTE_ORDER_BIG;
    if (strOrder.CompareNoCaseText("Little") == 0)
        return RN_BYTE_ORDER_LITTLE;
    return nDefault;
}

void mid(const Call& c)
{
    const CRNString strText = c.text(0);
    const RN_LONG nStart = c.arg(1).AsInt(0);
    // The third argument may be read only when it was passed, as the argument array holds just
    // nCount entries. Without it the text is taken to its end.
    c.result.SetString(c.nCount == 2 ? strText.MidCharsFrom(nStart)
                                     : strText.MidChars(nStart, c.arg(2).AsInt(0)));
}

void midB(const Call& c)
{
    const CRNString strText = c.text(0);
    const RN_LONG nStart = c.arg(1).AsInt(0);
    c.result.SetString(c.nCount == 2 ? strText.MidFrom(nStart) : strText.Mid(nStart, c.arg(2).AsInt(0)));
}

void len(const Call& c)
{
    c.result.SetInt(c.text(0).GetCharCount());
}

// Counts bytes where Len counts characters: a UTF-8 text of one "é" gives 2 here and 1 there. MidB
// and Mid differ in the same way.
void lenB(const Call& c)
{
    c.result.SetInt(c.text(0).GetLength());
}

void subBinary(const Call& c)
{
    const CRNByteArray source = c.bytes(0);
    const RN_SIZE_T nLength = source.GetLength();
    const RN_LONG nStart = c.arg(1).AsInt(0);
    CRNByteArray part;
    // A start outside the data gives an empty binary. Of 10 bytes, start 7 leaves 3: a count of 5
    // is cut to 3, a count of 2 is kept.
    if (nStart >= 0 && nStart < nLength)
    {
        RN_SIZE_T nCount = nLength - nStart;
        if (c.nCount == 3 && c.arg(2).AsInt(0) < nCount)
            nCount = c.arg(2).AsInt(0);
        // A negative count is refused by the array.
        part.Alloc(nCount);
        part.Append(source.GetData() + nStart, nCount);
    }
    c.result.SetBinary(part);
}

void dataLength(const Call& c)
{
    c.result.SetLong(c.bytes(0).GetLength());
}

void convert(const Call& c)
{
    const CRNString strText = c.text(0);
    const CRNString strCharset = c.text(1);
    if (c.nCount == 3)
        c.arg(2).AsBool(false);
    c.result.SetString(strText.ConvertByName(strCharset.GetBuffer()));
}

void compare(const Call& c)
{
    c.result.SetInt(c.text(0).Compare(c.text(1)));
}

void compareNoCase(const Call& c)
{
    c.result.SetInt(c.text(0).CompareNoCase(c.text(1)));
}

void stringToHexString(const Call& c)
{
    const CRNString strText = c.text(0);
    CRNString strHex;
    if (strText.GetLength() > 0)
        strHex.FormatHex(reinterpret_cast<const RN_BYTE*>(strText.GetBuffer()), strText.GetLength(), true);
    c.result.SetString(strHex);
}

void hexStringToString(const Call& c)
{
    const CRNString strText = c.text(0);
    CRNString strResult;
    if (strText.GetLength() > 0)
    {
        // Two digits make one byte, so a buffer as long as the text is more than enough. Its
        // remaining bytes are zero and end the text: "4142" leaves 41 42 00 00, which reads as
        // "AB".
        std::vector<RN_BYTE> buffer(static_cast<size_t>(strText.GetLength()));
        // The count is not used: bytes decoded before a bad digit stay, a zero ends the text.
        strText.HexToBytes(buffer.data(), static_cast<RN_LONG>(buffer.size()));
        strResult.SetData(buffer.data(), static_cast<RN_LONG>(buffer.size()), RN_ENCODING_UTF8);
    }
    c.result.SetString(strResult);
}

void convertNetworkAddress(const Call& c)
{
    // Works on a local copy, so the script's own argument keeps its address.
    CRNSocketAddress address = c.arg(0).AsSocketAddress(nullptr);
    address.ToNetworkAddress(c.arg(1).AsSocketAddress(nullptr));
    c.result.SetSocketAddress(address);
}

void binaryToHexString(const Call& c)
{
    c.result.SetString(hexOf(c.bytes(0)));
}

void hexStringToBinary(const Call& c)
{
    const CRNString strText = c.text(0);
    if (strText.GetLength() == 0)
    {
        setBytes(c.result, nullptr, 0);
        return;
    }
    std::vector<RN_BYTE> buffer(static_cast<size_t>(strText.GetLength()));
    // Here the count is needed, because a zero byte is data in a binary: "410042" gives the three
    // bytes 41 00 42, while HexStringToString would end after "A".
    const RN_LONG nCount = strText.HexToBytes(buffer.data(), static_cast<RN_LONG>(buffer.size()));
    setBytes(c.result, buffer.data(), nCount);
}

void stringToBinary(const Call& c)
{
    // A reference to the script's argument, not a copy: the conversion has it as both source and
    // target, and the result is then read from it.
    CRNVariant& value = c.arg(0);
    value.ConvertTo(RN_VARIANT_BINARY, value);
    c.result.SetBinary(value.AsBinary(nullptr, 0));
}

void binaryToString(const Call& c)
{
    const CRNByteArray array = c.bytes(0);
    // Without a second argument the bytes are taken as UTF-8.
    const CRNString strCharset = c.nCount == 2 ? c.text(1) : CRNString("UTF-8");
    CRNString strText(RN_ENCODING_UTF8);
    strText.SetDataByName(array.GetData(), array.GetLength(), strCharset.GetBuffer());
    c.result.SetString(strText);
}

void byteToBinary(const Call& c)
{
    const RN_BYTE b = c.arg(0).AsByte(0);
    setBytes(c.result, &b, 1);
}

void binaryToByte(const Call& c)
{
    const CRNByteArray array = c.bytes(0);
    // Exactly one byte is required. An empty or longer binary raises the same error as a wrong
    // number of arguments, and the read of the first byte depends on this.
    if (array.GetLength() != 1)
        c.countError(__LINE__);
    c.result.SetByte(array.GetData()[0]);
}

void ushortToBinary(const Call& c)
{
    RN_BYTE ab[2];
    // The default here is the host's order, while BinaryToUShort defaults to big-endian. On a
    // little-endian host 258 becomes 02 01, which reads back as 513 unless both calls name the
    // same order.
    RNWriteUInt16(c.arg(0).AsUShort(0), byteOrder(c, RNGetHostByteOrder()), ab);
    setBytes(c.result, ab, 2);
}

void binaryToUShort(const Call& c)
{
    const CRNByteArray array = c.bytes(0);
    const int nOrder = byteOrder(c, RN_BYTE_ORDER_BIG);
    // Fewer than 2 bytes give 0 instead of an error, and bytes after the second are ignored: 01 02
    // 03 gives 258 in the default order.
    c.result.SetUShort(array.GetLength() < 2 ? 0 : RNReadUInt16(nOrder, array.GetData()));
}

void ulongToBinary(const Call& c)
{
    RN_BYTE ab[4];
    RNWriteUInt32(c.arg(0).AsULong(0), byteOrder(c, RNGetHostByteOrder()), ab);
    setBytes(c.result, ab, 4);
}

void binaryToULong(const Call& c)
{
    const CRNByteArray array = c.bytes(0);
    const int nOrder = byteOrder(c, RN_BYTE_ORDER_BIG);
    // As with BinaryToUShort, short input gives 0 and extra bytes are ignored. The bytes 00 00 01
    // 00 give 256 by default and 65536 with "Little".
    c.result.SetULong(array.GetLength() < 4 ? 0 : RNReadUInt32(nOrder, array.GetData()));
}

void stringToUInt(const Call& c)
{
    c.result.SetUInt(c.arg(0).AsUInt(0));
}

void mergeBinary(const Call& c)
{
    const CRNByteArray first = c.bytes(0);
    const CRNByteArray second = c.bytes(1);
    CRNByteArray merged;
    const RN_SIZE_T nTotal = first.GetLength() + second.GetLength();
    // The full length is allocated once and the parts are appended in order. Two empty inputs skip
    // this and give an empty binary.
    if (nTotal > 0)
    {
        merged.Alloc(nTotal);
        if (first.GetLength() > 0)
            merged.Append(first.GetData(), first.GetLength());
        if (second.GetLength() > 0)
            merged.Append(second.GetData(), second.GetLength());
    }
    c.result.SetBinary(merged);
}

void isIPv4String(const Call& c)
{
    const CRNString strText = c.text(0);
    c.result.SetBool(strText.GetLength() > 0 && RNRegexMatch(s_szIPv4Pattern, strText.GetBuffer()));
}

void ipv4StringToULong(const Call& c)
{
    const CRNString strText = c.text(0);
    const RN_LONG d1 = strText.Find(".", 0);
    const RN_LONG d2 = strText.Find(".", d1 + 1);
    const RN_LONG d3 = strText.Find(".", d2 + 1);
    const RN_ULONG a = strText.MidChars(0, d1).ToUInt(0);
    const RN_ULONG b = strText.MidChars(d1 + 1, d2 - d1 - 1).ToUInt(0);
    const RN_ULONG cc = strText.MidChars(d2 + 1, d3 - d2 - 1).ToUInt(0);
    const RN_ULONG d = strText.MidCharsFrom(d3 + 1).ToUInt(0);
    // Parts are combined by OR, not added: nothing is validated.
    c.result.SetULong((((((a << 8) | b) << 8) | cc) << 8) | d);
}

// Both limits are inclusive. A function whose limits differ looks at nCount before it reads an
// optional argument.
struct Builtin
{
    const char* szName;
    int nMinArgs;
    int nMaxArgs;
    void (*pfn)(const Call&);
};

// A row's position is the id that Find answers and Call expects, so moving a row changes its id.
// Raising a maximum needs a function that copes with the added argument.
const Builtin s_builtins[] = {
    {"Mid", 2, 3, mid},
    {"MidB", 2, 3, midB},
    {"Len", 1, 1, len},
    {"LenB", 1, 1, lenB},
    {"SubBinary", 2, 3, subBinary},
    {"DataLength", 1, 1, dataLength},
    {"Convert", 2, 3, convert},
    {"Compare", 2, 2, compare},
    {"CompareNoCase", 2, 2, compareNoCase},
    {"StringToHexString", 1, 1, stringToHexString},
    {"HexStringToString", 1, 1, hexStringToString},
    {"ConvertNetworkAddress", 2, 2, convertNetworkAddress},
    {"BinaryToHexString", 1, 1, binaryToHexString},
    {"HexStringToBinary", 1, 1, hexStringToBinary},
    {"StringToBinary", 1, 2, stringToBinary},
    {"BinaryToString", 1, 2, binaryToString},
    {"ByteToBinary", 1, 1, byteToBinary},
    {"BinaryToByte", 1, 1, binaryToByte},
    {"UShortToBinary", 1, 2, ushortToBinary},
    {"BinaryToUShort", 1, 2, binaryToUShort},
    {"ULongToBinary", 1, 2, ulongToBinary},
    {"BinaryToULong", 1, 2, binaryToULong},
    {"StringToUInt", 1, 1, stringToUInt},
    {"MergeBinary", 2, 2, mergeBinary},
    {"IsIPv4String", 1, 1, isIPv4String},
    {"IPv4StringToULong", 1, 1, ipv4StringToULong},
};
} // namespace

// The comparison is case-sensitive, so "mid" is not found. The -1 for an unknown or null name
// makes CRNScript::callBuiltin answer false.
int CRNScriptBuiltins::Find(const char* szName)
{
    if (szName == nullptr)
        return -1;
    for (size_t i = 0; i < sizeof(s_builtins) / sizeof(s_builtins[0]); ++i)
    {
        if (strcmp(s_builtins[i].szName, szName) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

void CRNScriptBuiltins::Call(int nId, CRNVariant* const* ppArguments, int nCount, CRNVariant& result,
                             const CRNScript& script, RN_SIZE_T nCodeOffset)
{
    // nId must come from Find and not be -1, as it is used as the index directly.
    const Builtin& builtin = s_builtins[nId];
    // The leading :: is needed because inside this method the plain name Call means the method,
    // not the struct.
    const ::Call c = {ppArguments, nCount, result, script, nCodeOffset};
    if (nCount < builtin.nMinArgs || nCount > builtin.nMaxArgs)
        c.countError(__LINE__);
    builtin.pfn(c);
}
