// The converter's platform services on POSIX systems: Windows code pages over iconv.
#include "RNIconvWrapper.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <string>

namespace
{
// The iconv name of a Windows code page: 0 is the locale's own charset, as the ANSI code page.
std::string charsetOf(RN_ULONG nCodePage)
{
    if (nCodePage == 0)
    {
        const char* szCodeset = nl_langinfo(CODESET);
        return szCodeset && *szCodeset ? szCodeset : "ASCII";
    }
    if (nCodePage == 65001)
        return "UTF-8";
    return "CP" + std::to_string(nCodePage);
}

// Appends a replacement for the input that iconv refused at p and answers the bytes to skip.
typedef size_t (*Replace)(const char* p, size_t nLeft, bool bToUtf8, std::string& out);

// Bytes that no charset can read become U+FFFD, one byte at a time.
size_t replaceNarrow(const char*, size_t, bool, std::string& out)
{
    out.append("\xFD\xFF", 2);
    return 1;
}

// A character that the target lacks becomes "?" (skipping a whole surrogate pair); a lone
// surrogate becomes U+FFFD in UTF-8, which has every character.
size_t replaceWide(const char* p, size_t nLeft, bool bToUtf8, std::string& out)
{
    out.append(bToUtf8 ? "\xEF\xBF\xBD" : "?");
    if (nLeft < 4)
        return nLeft < 2 ? nLeft : 2;
    unsigned nFirst = static_cast<unsigned char>(p[1]) << 8 | static_cast<unsigned char>(p[0]);
    unsigned nSecond = static_cast<unsigned char>(p[3]) << 8 | static_cast<unsigned char>(p[2]);
    bool bPair = nFirst >= 0xD800 && nFirst < 0xDC00 && nSecond >= 0xDC00 && nSecond < 0xE000;
    return bPair ? 4 : 2;
}

// Converts all the input, replacing what cannot be converted; false when iconv lacks a charset.
bool convertAll(const std::string& strFrom, const std::string& strTo, const char* pInput, size_t nInput,
                Replace pReplace, std::string& out)
{
    iconv_t cd = iconv_open(strTo.c_str(), strFrom.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    const bool bToUtf8 = strTo == "UTF-8";
    char* pIn = const_cast<char*>(pInput);
    size_t nLeft = nInput;
    char aBuffer[256];
    for (;;)
    {
        char* pOut = aBuffer;
        size_t nRoom = sizeof(aBuffer);
        // Once the input is used up, a call without input flushes a pending shift state.
        const bool bFlush = nLeft == 0;
        size_t n =
            bFlush ? iconv(cd, nullptr, nullptr, &pOut, &nRoom) : iconv(cd, &pIn, &nLeft, &pOut, &nRoom);
        int nError = errno;
        out.append(aBuffer, static_cast<size_t>(pOut - aBuffer));
        if (n != static_cast<size_t>(-1))
        {
            if (bFlush)
                break;
            continue;
        }
        if (nError == E2BIG)
            continue;
        if (bFlush || (nError != EILSEQ && nError != EINVAL))
        {
            iconv_close(cd);
            return false;
        }
        size_t nSkip = pReplace(pIn, nLeft, bToUtf8, out);
        pIn += nSkip;
        nLeft -= nSkip;
    }
    iconv_close(cd);
    return true;
}

// Copies a result with its terminator as the Windows functions do: the count needed when
// there is no buffer, 0 when the buffer is too small.
template <typename T> RN_LONG deliver(const std::basic_string<T>& result, T* pBuffer, RN_LONG nSize)
{
    RN_LONG nNeed = static_cast<RN_LONG>(result.size()) + 1;
    if (pBuffer == nullptr)
        return nNeed;
    if (nSize < nNeed)
        return 0;
    std::memcpy(pBuffer, result.c_str(), sizeof(T) * static_cast<size_t>(nNeed));
    return nNeed;
}
} // namespace

RN_LONG CRNIconvWrapper::NarrowToUtf16(RN_ULONG nCodePage, const char* szText, RN_WCHAR* pBuffer,
                                       RN_LONG nUnits)
{
    std::string bytes;
    if (!convertAll(charsetOf(nCodePage), "UTF-16LE", szText, strlen(szText), &replaceNarrow, bytes))
        return 0;
    std::basic_string<RN_WCHAR> units;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        units += static_cast<RN_WCHAR>(static_cast<unsigned char>(bytes[i + 1]) << 8 |
                                       static_cast<unsigned char>(bytes[i]));
    return deliver(units, pBuffer, nUnits);
}

RN_LONG CRNIconvWrapper::Utf16ToNarrow(RN_ULONG nCodePage, const RN_WCHAR* szText, char* pBuffer,
                                       RN_LONG nBytes)
{
    std::string input;
    for (const RN_WCHAR* p = szText; *p != 0; ++p)
    {
        input += static_cast<char>(*p & 0xFF);
        input += static_cast<char>((*p >> 8) & 0xFF);
    }
    std::string result;
    if (!convertAll("UTF-16LE", charsetOf(nCodePage), input.data(), input.size(), &replaceWide, result))
        return 0;
    // Some charsets can encode a NUL inside a character; the text ends at the first one.
    result.resize(strlen(result.c_str()));
    return deliver(result, pBuffer, nBytes);
}

CRNString CRNIconvWrapper::localeCodePage(const char* szAfterDot)
{
    // The locale names a charset ("ja_JP.eucJP", "de_DE.ISO-8859-15@euro"): map it to the
    // number of the Windows code page that holds the same characters.
    std::string strKey;
    for (const char* p = szAfterDot; *p != 0 && *p != '@'; ++p)
    {
        if (*p != '-' && *p != '_')
            strKey += static_cast<char>(*p >= 'a' && *p <= 'z' ? *p - 0x20 : *p);
    }
    static const struct
    {
        const char* szCharset;
        const char* szCodePage;
    } kKnown[] = {
        {"UTF8", "65001"},  {"ANSIX3.41968", "20127"}, {"ASCII", "20127"}, {"USASCII", "20127"},
        {"SJIS", "932"},    {"SHIFTJIS", "932"},       {"EUCJP", "20932"}, {"GBK", "936"},
        {"GB2312", "936"},  {"EUCCN", "936"},          {"BIG5", "950"},    {"EUCKR", "949"},
        {"KOI8R", "20866"}, {"KOI8U", "21866"},        {"TIS620", "874"},
    };
    for (const auto& known : kKnown)
    {
        if (strKey == known.szCharset)
            return CRNString(known.szCodePage, RN_ENCODING_UTF8);
    }
    for (const char* szPrefix : {"CP", "WINDOWS", "IBM"})
    {
        size_t n = strlen(szPrefix);
        if (strKey.compare(0, n, szPrefix) == 0 && strKey.size() > n &&
            strKey.find_first_not_of("0123456789", n) == std::string::npos)
            return CRNString(strKey.c_str() + n, RN_ENCODING_UTF8);
    }
    if (strKey.compare(0, 7, "ISO8859") == 0 && strKey.size() > 7 &&
        strKey.find_first_not_of("0123456789", 7) == std::string::npos)
        return CRNString(std::to_string(28590 + std::stoi(strKey.substr(7))).c_str(), RN_ENCODING_UTF8);
    return CRNString(strKey.c_str(), RN_ENCODING_UTF8);
}
