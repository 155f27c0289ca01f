// An installer stand-in for the launcher's tests and demo: appends its arguments, its
// current folder and its elevation to "<its own path>.log", then, in the order given,
// waits /sleep=<ms> and changes INI files as a front end does while it runs
// (/ini=<file>|<section>|<key>|<value> writes a value, /ini=<file>|<section> removes the
// section), and exits with /exit=<code> (decimal or 0x hex, 0 by default).
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace
{
std::string toUtf8(const std::wstring& str)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, str.c_str(), static_cast<int>(str.size()), nullptr, 0, nullptr,
                                nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, str.c_str(), static_cast<int>(str.size()), &out[0], n, nullptr, nullptr);
    return out;
}

// "<file>|<section>|<key>|<value>" writes the value; "<file>|<section>" removes the section.
void changeIni(const std::wstring& strChange)
{
    std::vector<std::wstring> arrParts;
    size_t nStart = 0;
    for (size_t nBar = strChange.find(L'|'); arrParts.size() < 3 && nBar != std::wstring::npos;
         nBar = strChange.find(L'|', nStart))
    {
        arrParts.push_back(strChange.substr(nStart, nBar - nStart));
        nStart = nBar + 1;
    }
    arrParts.push_back(strChange.substr(nStart));
    if (arrParts.size() == 2)
    {
        WritePrivateProfileStringW(arrParts[1].c_str(), nullptr, nullptr, arrParts[0].c_str());
    }
    else if (arrParts.size() == 4)
    {
        WritePrivateProfileStringW(arrParts[1].c_str(), arrParts[2].c_str(), arrParts[3].c_str(),
                                   arrParts[0].c_str());
    }
}

bool isElevated()
{
    HANDLE hToken = nullptr;
    TOKEN_ELEVATION elevation = {};
    DWORD nSize = 0;
    bool bElevated = OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &hToken) &&
                     GetTokenInformation(hToken, TokenElevation, &elevation, sizeof(elevation), &nSize) &&
                     elevation.TokenIsElevated != 0;
    if (hToken != nullptr)
    {
        CloseHandle(hToken);
    }
    return bElevated;
}
} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR pszCmdLine, int)
{
    wchar_t szSelf[MAX_PATH * 4];
    GetModuleFileNameW(nullptr, szSelf, MAX_PATH * 4);
    wchar_t szFolder[MAX_PATH * 4];
    GetCurrentDirectoryW(MAX_PATH * 4, szFolder);

    std::wstring strRecord = L"args=" + std::wstring(pszCmdLine) + L"\tcwd=" + szFolder + L"\televated=" +
                             (isElevated() ? L"1" : L"0") + L"\n";
    FILE* pLog = _wfopen((std::wstring(szSelf) + L".log").c_str(), L"ab");
    if (pLog != nullptr)
    {
        std::string strUtf8 = toUtf8(strRecord);
        fwrite(strUtf8.data(), 1, strUtf8.size(), pLog);
        fclose(pLog);
    }

    UINT nExitCode = 0;
    int nArgs = 0;
    LPWSTR* ppArgs = CommandLineToArgvW(GetCommandLineW(), &nArgs);
    for (int i = 1; ppArgs != nullptr && i < nArgs; i++)
    {
        if (wcsncmp(ppArgs[i], L"/exit=", 6) == 0)
        {
            nExitCode = static_cast<UINT>(wcstoll(ppArgs[i] + 6, nullptr, 0));
        }
        else if (wcsncmp(ppArgs[i], L"/sleep=", 7) == 0)
        {
            Sleep(static_cast<DWORD>(wcstoul(ppArgs[i] + 7, nullptr, 10)));
        }
        else if (wcsncmp(ppArgs[i], L"/ini=", 5) == 0)
        {
            changeIni(ppArgs[i] + 5);
        }
    }
    LocalFree(ppArgs);
    return static_cast<int>(nExitCode);
}
