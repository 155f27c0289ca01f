// CRNBoostWrapper, the global loader of the Kelvrex matcher, and RNRegexMatch.
#pragma once

#include "RNDynamicLibrary.h"

#include <string>

#if defined(_WIN32)
#define RN_REGEX_CALL __cdecl
#else
#define RN_REGEX_CALL
#endif

// Kelvrex's export "RegexMatch": pattern, then text, both NUL-terminated.
typedef bool(RN_REGEX_CALL* RNRegexMatchFunc)(const char* szPattern, const char* szText);

// Loads Kelvrex from the program's own folder (never through the library search
// path, so that a same-named library elsewhere cannot stand in for it) and resolves
// "RegexMatch". No exception leaves the constructor: a missing library or export
// leaves the wrapper not loaded.
class CRNBoostWrapper : public CRNDynamicLibrary
{
public:
    CRNBoostWrapper();
    ~CRNBoostWrapper() override;

    bool IsLoaded() const { return m_bLoaded; }
    RNRegexMatchFunc GetRegexMatch() const { return m_pfnRegexMatch; }

    // The global instance, built on first use and at the latest during the static
    // initialisation of this library; null once it has been destroyed at exit.
    static CRNBoostWrapper* GetGlobal();

private:
    // The full path of Kelvrex in the program's folder; false when the program's own
    // path cannot be found.
    static bool libraryPath(std::string& strPath);
    // The folder of the running executable, with its trailing separator.
    static bool programFolder(std::string& strFolder);
    static const char* libraryFileName();

    RNRegexMatchFunc m_pfnRegexMatch;
    bool m_bLoaded;
};

// Whether the whole text matches the pattern, through Kelvrex. False when the library
// or its export is missing, and after the global wrapper has been destroyed.
bool RNRegexMatch(const char* szPattern, const char* szText);
