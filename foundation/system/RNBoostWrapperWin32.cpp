// CRNBoostWrapper on Windows: the program folder from GetModuleFileNameW.
#include "RNBoostWrapper.h"

#include <vector>
#include <windows.h>

const char* CRNBoostWrapper::libraryFileName()
{
    return "Kelvrex.dll";
}

bool CRNBoostWrapper::programFolder(std::string& strFolder)
{
    // The path is taken whole, however long, and converted to UTF-8 with Windows
    // itself: this runs during static initialisation, before the encoding converter.
    std::vector<wchar_t> wide(MAX_PATH);
    for (;;)
    {
        DWORD nLength = GetModuleFileNameW(nullptr, wide.data(), static_cast<DWORD>(wide.size()));
        if (nLength == 0)
        {
            return false;
        }
        if (nLength < wide.size())
        {
            wide.resize(nLength);
            break;
        }
        wide.resize(wide.size() * 2);
    }
    size_t nSlash = std::wstring(wide.begin(), wide.end()).find_last_of(L"\\/");
    if (nSlash == std::wstring::npos)
    {
        return false;
    }
    int nWide = static_cast<int>(nSlash + 1);
    int nBytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), nWide, nullptr, 0, nullptr, nullptr);
    if (nBytes <= 0)
    {
        return false;
    }
    strFolder.assign(static_cast<size_t>(nBytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), nWide, &strFolder[0], nBytes, nullptr, nullptr);
    return true;
}
