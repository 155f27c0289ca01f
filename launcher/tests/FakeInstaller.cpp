// An installer stand-in for the launcher's tests and demo: appends its arguments, its
// current folder and its elevation to "<its own path>.log", then waits /sleep=<ms> and
// exits with /exit=<code> (decimal or 0x hex, 0 by default).
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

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
    }
    LocalFree(ppArgs);
    return static_cast<int>(nExitCode);
}
