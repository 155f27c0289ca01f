// Single values of the launcher's INI files (the control file, a package's description),
// through the private-profile functions.
#include "IniValue.h"

#include <new>
#include <string>
#include <vector>

namespace
{
const DWORD kFirstBufferSize = 256;
// A value beyond this is no value of ours: refused rather than cut.
const DWORD kLargestBufferSize = 1u << 26;
const int kWriteTries = 10;
const DWORD kWriteRetryMs = 300;

// One line of the launcher's trace about a write of strKey.
void traceWrite(const CString& strFile, const CString& strSection, const CString& strKey, LPCWSTR pszValue,
                const std::wstring& strOutcome)
{
    std::wstring strLine = L"Selvane: [" + strSection.Str() + L"] " + strKey.Str() +
                           (pszValue != nullptr ? L"=" + std::wstring(pszValue) : L" (removal)") + L" in " +
                           strFile.Str() + L": " + strOutcome + L"\n";
    OutputDebugStringW(strLine.c_str());
}
} // namespace

bool ReadIniValue(const CString& strFile, const CString& strSection, const CString& strKey, CString& strValue)
{
    std::vector<wchar_t> buffer;
    for (DWORD nSize = kFirstBufferSize; nSize <= kLargestBufferSize; nSize *= 2)
    {
        try
        {
            buffer.assign(nSize, L'\0');
        }
        catch (const std::bad_alloc&)
        {
            return false;
        }
        DWORD nLength = GetPrivateProfileStringW(strSection, strKey, L"", buffer.data(), nSize, strFile);
        // A value cut at the buffer's end comes back as the buffer's size less one.
        if (nLength + 1 < nSize)
        {
            strValue = CString(buffer.data(), static_cast<int>(nLength));
            return true;
        }
    }
    return false;
}

bool WriteIniValue(const CString& strFile, const CString& strSection, const CString& strKey, LPCWSTR pszValue)
{
    DWORD nError = 0;
    for (int nTry = 1; nTry <= kWriteTries; nTry++)
    {
        if (WritePrivateProfileStringW(strSection, strKey, pszValue, strFile))
        {
            if (nTry > 1)
            {
                traceWrite(strFile, strSection, strKey, pszValue, L"written at try " + std::to_wstring(nTry));
            }
            return true;
        }
        nError = GetLastError();
        if (nTry == 1)
        {
            traceWrite(strFile, strSection, strKey, pszValue,
                       L"write failed (error " + std::to_wstring(nError) + L"), trying again");
        }
        if (nTry < kWriteTries)
        {
            Sleep(kWriteRetryMs);
        }
    }
    traceWrite(strFile, strSection, strKey, pszValue,
               L"not written, given up after " + std::to_wstring(kWriteTries) + L" tries (error " +
                   std::to_wstring(nError) + L")");
    return false;
}
