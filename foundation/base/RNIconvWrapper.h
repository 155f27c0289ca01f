// CRNIconvWrapper, the one encoding converter: charset-name, id and unit-width tables and the current id.
#pragma once

#include "RNEncoding.h"
#include "RNString.h"

#include <atomic>
#include <map>

// Built once, on first use (at the latest during static initialisation of this library),
// and read without locks afterwards. While it is not ready (during its own construction,
// after a failed construction and after its destruction) the encoding functions answer
// as for a missing table.
class CRNIconvWrapper
{
public:
    CRNIconvWrapper();
    virtual ~CRNIconvWrapper();

    // The converter when its tables are ready, else null.
    static const CRNIconvWrapper* GetReady();

    RNEncodingId GetCurrentEncoding() const { return m_nCurrentEncoding; }
    // The name of a listed id, else null.
    const CRNString* FindName(RNEncodingId nId) const;
    // The id of a listed name, else -2.
    RNEncodingId FindId(const CRNString& strName) const;
    // The unit width of an id in the width table, else 1.
    int FindUnitWidth(RNEncodingId nId) const;

    // The platform's code-page services, with the contract of MultiByteToWideChar and
    // WideCharToMultiByte over NUL-terminated input: with no buffer they answer the count
    // needed including the terminator, else the count written; 0 on failure (a code page
    // the platform lacks, a buffer too small). Unconvertible input is replaced, not refused.
    // Code page 0 is the process's default narrow code page, 65001 UTF-8.
    static RN_LONG NarrowToUtf16(RN_ULONG nCodePage, const char* szText, RN_WCHAR* pBuffer, RN_LONG nUnits);
    static RN_LONG Utf16ToNarrow(RN_ULONG nCodePage, const RN_WCHAR* szText, char* pBuffer, RN_LONG nBytes);

private:
    void BuildNameTable();
    void BuildIdTable();
    void DetectCurrentEncoding();
    void BuildUnitWidthTable();
    // The code-page text that a locale name gives after its first "." ("932" from "x.932").
    static CRNString localeCodePage(const char* szAfterDot);

    RNEncodingId m_nCurrentEncoding;
    std::map<RNEncodingId, CRNString> m_idToName;
    std::map<CRNString, RNEncodingId> m_nameToId;
    std::map<RNEncodingId, int> m_idToUnitWidth;

    static std::atomic<bool> s_bReady;
    friend class CRNIconvWrapperTestAccess;
};
