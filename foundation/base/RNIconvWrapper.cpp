// The encoding converter's tables and the encoding functions: names, widths, code pages and conversions.
#include "RNIconvWrapper.h"

#include "RNCatch.h"
#include "RNException.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <new>

// Converts text between charsets identified by numeric ids, and answers questions about their
// names, unit widths and code pages. RNConvertEncoding classes both ids as one-byte or UTF-16 and
// picks one of four routes, which run the platform code-page functions in two passes, first to
// count and then to write. The tables live in one static converter reached through GetReady, whose
// constructor fills them in a fixed order and sets s_bReady last. Until that flag is set, and
// again after destruction, the lookups give fallback answers instead of touching the maps.
std::atomic<bool> CRNIconvWrapper::s_bReady(false);

namespace
{
// Set while this thread builds the converter, so that the strings it makes see it not ready.
thread_local bool t_bBuilding = false;

// The position in this array is the encoding id, so the order is part of the contract: "CP1250"
// stands at 16 and "UTF-16LE" at 81. Inserting or moving an entry shifts the ids behind it and
// breaks the numeric ranges in hasCodePageInName.
const char* const kCharsetNames[] = {
    "ASCII",
    "ISO-8859-1",
    "ISO-8859-2",
    "ISO-8859-3",
    "ISO-8859-4",
    "ISO-8859-5",
    "ISO-8859-7",
    "ISO-8859-9",
    "ISO-8859-10",
    "ISO-8859-13",
    "ISO-8859-14",
    "ISO-8859-15",
    "ISO-8859-16",
    "KOI8-R",
    "KOI8-U",
    "KOI8-RU",
    "CP1250",
    "CP1251",
    "CP1252",
    "CP1253",
    "CP1254",
    "CP1257",
    "CP850",
    "CP866",
    "MacRoman",
    "MacCentralEurope",
    "MacIceland",
    "MacCroatian",
    "MacRomania",
    "MacCyrillic",
    "MacUkraine",
    "MacGreek",
    "MacTurkish",
    "Macintosh",
    "ISO-8859-6",
    "ISO-8859-8",
    "CP1255",
    "CP1256",
    "CP862",
    "MacHebrew",
    "MacArabic",
    "EUC-JP",
    "SHIFT_JIS",
    "CP932",
    "ISO-2022-JP",
    "ISO-2022-JP-2",
    "ISO-2022-JP-1",
    "EUC-CN",
    "HZ",
    "GBK",
    "GB18030",
    "EUC-TW",
    "BIG5",
    "CP950",
    "BIG5-HKSCS",
    "ISO-2022-CN",
    "ISO-2022-CN-EXT",
    "EUC-KR",
    "CP949",
    "ISO-2022-KR",
    "JOHAB",
    "ARMSCII-8",
    "Georgian-Academy",
    "Georgian-PS",
    "KOI8-T",
    "TIS-620",
    "CP874",
    "MacThai",
    "MuleLao-1",
    "CP1133",
    "HP-ROMAN8",
    "NEXTSTEP",
    "UTF-8",
    "UCS-2",
    "UCS-2BE",
    "UCS-2LE",
    "UCS-4",
    "UCS-4BE",
    "UCS-4LE",
    "UTF-16",
    "UTF-16BE",
    "UTF-16LE",
    "UTF-32",
    "UTF-32BE",
    "UTF-32LE",
    "UTF-7",
    "C99",
    "JAVA",
    "UCS-2-INTERNAL",
    "UCS-4-INTERNAL",
    "CP437",
    "CP737",
    "CP775",
    "CP852",
    "CP853",
    "CP855",
    "CP857",
    "CP858",
    "CP860",
    "CP861",
    "CP863",
    "CP865",
    "CP869",
    "CP1125",
    "CP864",
    "EUC-JISX0213",
    "Shift_JISX0213",
    "ISO-2022-JP-3",
    "TDS565",
    "RISCOS-LATIN1",
};
const RNEncodingId kCharsetCount = sizeof(kCharsetNames) / sizeof(kCharsetNames[0]);
// Catches an added or dropped name at compile time, but not two names that swap places.
static_assert(sizeof(kCharsetNames) / sizeof(kCharsetNames[0]) == 110, "110 charset names");

bool isInRange(RNEncodingId nId, RNEncodingId nFirst, RNEncodingId nLast)
{
    return nId >= nFirst && nId <= nLast;
}

// The narrow ids whose code page is the number in their name.
bool hasCodePageInName(RNEncodingId nId)
{
    // Each number is a position in kCharsetNames: 16 to 23 run from CP1250 to CP866, 36 to 38 are
    // CP1255, CP1256 and CP862, and 90 to 104 run from CP437 to CP864. RNGetCodePage parses the
    // names of these ids, so each must be "CP" followed by digits alone.
    return isInRange(nId, 16, 23) || isInRange(nId, 36, 38) || nId == 43 || nId == 53 || nId == 58 ||
           nId == 66 || nId == 69 || isInRange(nId, 90, 104);
}

// Decides which ids the conversion routes accept as byte text. ISO-8859-1, EUC-JP and other listed
// charsets without a code page here are not included, so RNGetEncodingByteWidth answers -1 for
// them.
bool isNarrow(RNEncodingId nId)
{
    return nId == RN_ENCODING_CURRENT || nId == RN_ENCODING_ASCII || nId == RN_ENCODING_SHIFT_JIS ||
           nId == RN_ENCODING_UTF8 || hasCodePageInName(nId);
}

bool isUtf16(RNEncodingId nId)
{
    return isInRange(nId, RN_ENCODING_UTF16, RN_ENCODING_UTF16LE);
}

// Where a locale name has a ".", "CP" and the code page after the first one.
CRNString codePageNameOf(const char* szLocale, CRNString (*pCodePage)(const char*))
{
    // Stays empty when the locale is null or has no dot, and an empty name later finds no id. With
    // ".1252" after the language, the result is "CP1252".
    CRNString strName(RN_ENCODING_UTF8);
    const char* pDot = szLocale ? strchr(szLocale, '.') : nullptr;
    if (pDot != nullptr)
    {
        strName.AssignText("CP");
        strName.Append(pCodePage(pDot + 1));
    }
    return strName;
}

// Bytes of one UTF-16 unit in the order of a UTF-16 id: 81 little-endian, else big-endian.
void putUnit(RN_BYTE* p, RN_WCHAR c, RNEncodingId nWideId)
{
    RN_BYTE nLow = static_cast<RN_BYTE>(c & 0xFF);
    RN_BYTE nHigh = static_cast<RN_BYTE>((c >> 8) & 0xFF);
    // The unit 0x3042 is stored as 42 30 for UTF-16LE and as 30 42 for the other ids, so plain
    // UTF-16 is written big-endian and without a byte order mark.
    p[0] = nWideId == RN_ENCODING_UTF16LE ? nLow : nHigh;
    p[1] = nWideId == RN_ENCODING_UTF16LE ? nHigh : nLow;
}

RN_WCHAR getUnit(const RN_BYTE* p, RNEncodingId nWideId)
{
    unsigned nFirst = p[0];
    unsigned nSecond = p[1];
    return static_cast<RN_WCHAR>(nWideId == RN_ENCODING_UTF16LE ? (nSecond << 8 | nFirst)
                                                                : (nFirst << 8 | nSecond));
}

template <typename T> T* allocArray(RN_LONG nCount)
{
    // A count of 0, which is how the platform functions report failure, gives null just as
    // exhausted memory does, so callers need a single check for both.
    return nCount > 0 ? new (std::nothrow) T[static_cast<size_t>(nCount)] : nullptr;
}

// A route's result: the converted bytes tagged nTargetId, or an empty string tagged -2.
CRNString routeResult(const void* pBuffer, RN_LONG nLength, RNEncodingId nTargetId)
{
    // The tag tells the two empty outcomes apart: a text converted to nothing carries nTargetId, a
    // failed route carries RN_ENCODING_NONE.
    CRNString result(RN_ENCODING_UTF8);
    if (pBuffer == nullptr)
        result.SetEncoding(RN_ENCODING_NONE);
    else
        result.SetData(pBuffer, nLength, nTargetId);
    return result;
}
} // namespace

CRNIconvWrapper::CRNIconvWrapper() : m_nCurrentEncoding(RN_ENCODING_NONE)
{
    s_bReady = false;
    // Building the tables creates strings on this thread, and these may ask for the converter
    // again. With the flag set, GetReady returns before it reaches its static object, whose
    // initialisation must not be re-entered by the same thread.
    t_bBuilding = true;
    try
    {
        // The order matters: the id table is the inverse of the name table, and detecting the
        // current encoding looks its name up in the id table.
        BuildNameTable();
        BuildIdTable();
        DetectCurrentEncoding();
        BuildUnitWidthTable();
        s_bReady = true;
    }
    catch (ERNException* pException)
    {
        // Exceptions of this type are thrown as pointers, so the handler has to dispose of the
        // object. Nothing leaves the constructor: the static object then counts as built, is not
        // built again, and stays not ready.
        pException->Destroy();
    }
    catch (...)
    {
    }
    t_bBuilding = false;
}

CRNIconvWrapper::~CRNIconvWrapper()
{
    // No conversion may use the tables from here on.
    s_bReady = false;
}

const CRNIconvWrapper* CRNIconvWrapper::GetReady()
{
    if (t_bBuilding)
        return nullptr;
    // The language runs this initialisation once and makes other threads wait for it, which is why
    // the maps can be read without a lock afterwards.
    static CRNIconvWrapper s_converter;
    return s_bReady ? &s_converter : nullptr;
}

void CRNIconvWrapper::BuildNameTable()
{
    for (RNEncodingId nId = 0; nId < kCharsetCount; ++nId)
        m_idToName[nId] = CRNString(kCharsetNames[nId], RN_ENCODING_UTF8);
}

void CRNIconvWrapper::BuildIdTable()
{
    // Walks the ids in rising order, so if two entries ever shared a name, the higher id would
    // win.
    for (const auto& entry : m_idToName)
        m_nameToId[entry.second] = entry.first;
}

void CRNIconvWrapper::DetectCurrentEncoding()
{
    // A null second argument only queries the locale. If the query fails, the current encoding
    // keeps the RN_ENCODING_NONE given by the constructor.
    const char* szLocale = setlocale(LC_CTYPE, nullptr);
    if (szLocale == nullptr)
        return;
    CRNString strName = codePageNameOf(szLocale, &localeCodePage);
    if (strchr(szLocale, '.') == nullptr)
    {
        // The C locale names no code page: take the user's default, for the rest of the process.
        strName = codePageNameOf(setlocale(LC_CTYPE, ""), &localeCodePage);
    }
    // A code page whose "CP" name is not in the table leaves the current encoding at
    // RN_ENCODING_NONE.
    m_nCurrentEncoding = FindId(strName);
}

void CRNIconvWrapper::BuildUnitWidthTable()
{
    for (RNEncodingId nId = 0; nId < kCharsetCount; ++nId)
    {
        // Ids that are neither narrow nor UTF-16, such as UTF-32, get no entry, and FindUnitWidth
        // answers 1 for them.
        if (isNarrow(nId))
            m_idToUnitWidth[nId] = 1;
        else if (isUtf16(nId))
            m_idToUnitWidth[nId] = 2;
    }
}

const CRNString* CRNIconvWrapper::FindName(RNEncodingId nId) const
{
    auto it = m_idToName.find(nId);
    return it != m_idToName.end() ? &it->second : nullptr;
}

RNEncodingId CRNIconvWrapper::FindId(const CRNString& strName) const
{
    auto it = m_nameToId.find(strName);
    return it != m_nameToId.end() ? it->second : RN_ENCODING_NONE;
}

int CRNIconvWrapper::FindUnitWidth(RNEncodingId nId) const
{
    auto it = m_idToUnitWidth.find(nId);
    return it != m_idToUnitWidth.end() ? it->second : 1;
}

RNEncodingId RNGetCurrentEncoding()
{
    const CRNIconvWrapper* pConverter = CRNIconvWrapper::GetReady();
    return pConverter ? pConverter->GetCurrentEncoding() : RN_ENCODING_NONE;
}

// Works without the tables and doubles as the test for convertible ids: -1 means that no route
// handles the id. RNGetEncodingUnitWidth differs by answering 1 in that case.
int RNGetEncodingByteWidth(RNEncodingId nId)
{
    if (isNarrow(nId))
        return 1;
    return isUtf16(nId) ? 2 : -1;
}

int RNGetEncodingUnitWidth(RNEncodingId nId)
{
    const CRNIconvWrapper* pConverter = CRNIconvWrapper::GetReady();
    if (pConverter == nullptr)
        return 1;
    // The width table is keyed by listed ids only, so the placeholder for the current encoding has
    // to be resolved before the lookup.
    if (nId == RN_ENCODING_CURRENT)
        nId = pConverter->GetCurrentEncoding();
    return pConverter->FindUnitWidth(nId);
}

RNEncodingId RNGetEncodingByName(const char* szName)
{
    const CRNIconvWrapper* pConverter = CRNIconvWrapper::GetReady();
    if (pConverter == nullptr || szName == nullptr)
        return RN_ENCODING_NONE;
    // "MBCS" is an alias outside the name table. It yields the detected id, so asking for that
    // id's name gives the listed charset name and not "MBCS".
    if (strcmp(szName, "MBCS") == 0)
        return pConverter->GetCurrentEncoding();
    return pConverter->FindId(CRNString(szName, RN_ENCODING_UTF8));
}

CRNString RNGetEncodingName(RNEncodingId nId)
{
    const CRNIconvWrapper* pConverter = CRNIconvWrapper::GetReady();
    if (pConverter == nullptr)
        return CRNString(RN_ENCODING_UTF8);
    if (nId == RN_ENCODING_CURRENT)
        nId = pConverter->GetCurrentEncoding();
    const CRNString* pName = pConverter->FindName(nId);
    return pName ? *pName : CRNString(RN_ENCODING_UTF8);
}

RN_ULONG RNGetCodePage(RNEncodingId nId)
{
    if (nId == RN_ENCODING_CURRENT)
    {
        RNEncodingId nCurrent = RNGetCurrentEncoding();
        // The comparison stops the recursion from running endlessly should the current encoding be
        // the placeholder itself. Otherwise the second call works on a concrete id.
        return nCurrent == RN_ENCODING_CURRENT ? 0 : RNGetCodePage(nCurrent);
    }
    if (nId == RN_ENCODING_SHIFT_JIS)
        return 932;
    if (nId == RN_ENCODING_UTF8)
        return 65001;
    // Here 0 is also a usable value: the conversion functions take it as the process's default
    // narrow code page. ASCII ends up there, as its name holds no number.
    if (!hasCodePageInName(nId))
        return 0;
    CRNString strName = RNGetEncodingName(nId);
    // Steps over "CP", so "CP1252" is parsed from "1252". When the tables are not ready the name
    // is empty, and the clamp keeps the pointer on its terminator, which then gives 0.
    const char* szNumber = strName.GetBuffer() + (strName.GetLength() >= 2 ? 2 : strName.GetLength());
    char* pEnd = nullptr;
    unsigned long nCodePage = strtoul(szNumber, &pEnd, 10);
    // Rejects a name without digits, one with text behind them, and a number too big for 32 bits
    // where unsigned long is wider.
    if (pEnd == szNumber || *pEnd != 0 || nCodePage > UINT32_MAX)
        return 0;
    return static_cast<RN_ULONG>(nCodePage);
}

RN_BYTE* RNMultiByteToUtf16(RNEncodingId nNarrowId, const char* szText, RNEncodingId nWideId,
                            RN_LONG* pnLength)
{
    *pnLength = 0;
    if (szText == nullptr)
        return nullptr;
    RN_ULONG nCodePage = RNGetCodePage(nNarrowId);
    // The count includes the terminator: "abc" needs 4 units, hence 8 result bytes and a reported
    // length of 6. Empty text still needs 1 unit, so it returns a buffer with length 0, while null
    // means failure. The caller frees the buffer with delete[].
    RN_LONG nUnits = CRNIconvWrapper::NarrowToUtf16(nCodePage, szText, nullptr, 0);
    RN_WCHAR* pUnits = allocArray<RN_WCHAR>(nUnits);
    if (pUnits == nullptr)
        return nullptr;
    RN_BYTE* pResult = nullptr;
    // A second pass that writes a different count than the first one announced is treated as
    // failure.
    if (CRNIconvWrapper::NarrowToUtf16(nCodePage, szText, pUnits, nUnits) == nUnits)
        pResult = allocArray<RN_BYTE>(2 * nUnits);
    if (pResult != nullptr)
    {
        for (RN_LONG i = 0; i < nUnits; ++i)
            putUnit(pResult + 2 * i, pUnits[i], nWideId);
        *pnLength = 2 * nUnits - 2;
    }
    delete[] pUnits;
    return pResult;
}

char* RNUtf16ToMultiByte(RNEncodingId nWideId, const void* pText, RNEncodingId nNarrowId, RN_LONG* pnLength)
{
    *pnLength = 0;
    if (pText == nullptr)
        return nullptr;
    const RN_BYTE* pBytes = static_cast<const RN_BYTE*>(pText);
    RN_LONG nUnits = 0;
    // The text ends only where both bytes of a unit are zero, since a unit such as 0x0100 holds
    // one zero byte of its own. The input must therefore end with a zero unit at an even offset.
    while (pBytes[2 * nUnits] != 0 || pBytes[2 * nUnits + 1] != 0)
        ++nUnits;
    RN_WCHAR* pCopy = allocArray<RN_WCHAR>(nUnits + 1);
    if (pCopy == nullptr)
        return nullptr;
    // Rebuilds the units as plain values, whatever the byte order of nWideId and the alignment of
    // pText. The loop includes index nUnits to carry the terminator over, which Utf16ToNarrow
    // relies on to find the end.
    for (RN_LONG i = 0; i <= nUnits; ++i)
        pCopy[i] = getUnit(pBytes + 2 * i, nWideId);

    RN_ULONG nCodePage = RNGetCodePage(nNarrowId);
    RN_LONG nBytes = CRNIconvWrapper::Utf16ToNarrow(nCodePage, pCopy, nullptr, 0);
    char* pResult = allocArray<char>(nBytes);
    if (pResult != nullptr && CRNIconvWrapper::Utf16ToNarrow(nCodePage, pCopy, pResult, nBytes) != nBytes)
    {
        delete[] pResult;
        pResult = nullptr;
    }
    delete[] pCopy;
    if (pResult != nullptr)
        *pnLength = nBytes - 1;
    return pResult;
}

CRNString RNConvertNarrowToWide(RNEncodingId nSourceId, const void* pText, RNEncodingId nTargetId)
{
    RN_LONG nLength = 0;
    RN_BYTE* pWide = RNMultiByteToUtf16(nSourceId, static_cast<const char*>(pText), nTargetId, &nLength);
    CRNString result = routeResult(pWide, nLength, nTargetId);
    delete[] pWide;
    return result;
}

CRNString RNConvertWideToNarrow(RNEncodingId nSourceId, const void* pText, RNEncodingId nTargetId)
{
    RN_LONG nLength = 0;
    char* pNarrow = RNUtf16ToMultiByte(nSourceId, pText, nTargetId, &nLength);
    CRNString result = routeResult(pNarrow, nLength, nTargetId);
    delete[] pNarrow;
    return result;
}

CRNString RNConvertNarrowToNarrow(RNEncodingId nSourceId, const void* pText, RNEncodingId nTargetId)
{
    RN_LONG nLength = 0;
    // UTF-16LE is only the pivot here; both calls must name the same id so that the bytes are read
    // in the order they were written. The second call overwrites nLength with the narrow length.
    RN_BYTE* pWide =
        RNMultiByteToUtf16(nSourceId, static_cast<const char*>(pText), RN_ENCODING_UTF16LE, &nLength);
    char* pNarrow = pWide ? RNUtf16ToMultiByte(RN_ENCODING_UTF16LE, pWide, nTargetId, &nLength) : nullptr;
    delete[] pWide;
    CRNString result = routeResult(pNarrow, nLength, nTargetId);
    delete[] pNarrow;
    return result;
}

CRNString RNConvertWideToWide(RNEncodingId nSourceId, const void* pText, RNEncodingId nTargetId)
{
    RN_LONG nLength = 0;
    // Pivots through UTF-8 instead of swapping bytes, so unpaired surrogates are replaced on the
    // way rather than passed on.
    char* pUtf8 = RNUtf16ToMultiByte(nSourceId, pText, RN_ENCODING_UTF8, &nLength);
    RN_BYTE* pWide = pUtf8 ? RNMultiByteToUtf16(RN_ENCODING_UTF8, pUtf8, nTargetId, &nLength) : nullptr;
    delete[] pUtf8;
    CRNString result = routeResult(pWide, nLength, nTargetId);
    delete[] pWide;
    return result;
}

CRNString RNConvertEncoding(RNEncodingId nSourceId, const void* pData, RN_LONG nLength,
                            RNEncodingId nTargetId)
{
    try
    {
        CRNString result(RN_ENCODING_UTF8);
        if (nLength <= 0 || pData == nullptr)
        {
            // Nothing to convert counts as success, so the empty result carries the target id and
            // not RN_ENCODING_NONE.
            result.SetEncoding(nTargetId);
            return result;
        }
        if (CRNIconvWrapper::GetReady() == nullptr)
        {
            // Without the tables no names can be compared: only a conversion to the same id
            // is known to be a copy; anything else fails rather than pass as converted.
            if (nSourceId == nTargetId)
                result.SetData(pData, nLength, nSourceId);
            else
                result.SetEncoding(RN_ENCODING_NONE);
            return result;
        }
        // Comparing names rather than ids lets the current-encoding placeholder match its concrete
        // id: if the current one is 18, both sides read "CP1252". The test comes before the width
        // check, so UTF-32 to UTF-32 is still copied although no route handles it. The copy keeps
        // the source id as its tag.
        if (RNGetEncodingName(nSourceId) == RNGetEncodingName(nTargetId))
        {
            result.SetData(pData, nLength, nSourceId);
            return result;
        }
        int nSourceClass = RNGetEncodingByteWidth(nSourceId);
        int nTargetClass = RNGetEncodingByteWidth(nTargetId);
        if (nSourceClass < 0 || nTargetClass < 0)
        {
            result.SetEncoding(RN_ENCODING_NONE);
            return result;
        }
        // The routes read up to a zero unit; a terminated copy keeps them within the nLength bytes.
        CRNString input(pData, nLength, nSourceId);
        const void* pText = input.GetBuffer();
        // Since a route stops at the first zero unit, narrow input of the bytes 41 00 42 converts
        // to "A" alone, even with nLength 3.
        if (nSourceClass == 1)
            return nTargetClass == 1 ? RNConvertNarrowToNarrow(nSourceId, pText, nTargetId)
                                     : RNConvertNarrowToWide(nSourceId, pText, nTargetId);
        return nTargetClass == 1 ? RNConvertWideToNarrow(nSourceId, pText, nTargetId)
                                 : RNConvertWideToWide(nSourceId, pText, nTargetId);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_STD)
}

namespace
{
// The converter is built during static initialisation, before main, so that its one change
// of the C runtime's locale happens while a single thread runs.
[[maybe_unused]] const bool s_bConverterBuilt = CRNIconvWrapper::GetReady() != nullptr;
} // namespace
