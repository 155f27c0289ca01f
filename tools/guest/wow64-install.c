/* The one step of a new Wine prefix that needs Wine's 32-bit loader: "wineboot --init" starts
   syswow64's rundll32 on wine.inf's Wow64Install section once the 64-bit install is done. A
   prefix made where that loader cannot run lacks only this step; run under the 64-bit loader
   in the prefix's bootstrap mode (WINEBOOTSTRAPMODE, in which Wine starts system programs
   that are not installed yet), this starts it as wineboot does and answers its exit code. */
#include <windows.h>
#include <wchar.h>

int wmain(void)
{
    const WCHAR *pszData = _wgetenv(L"WINEDATADIR");
    WCHAR szApp[MAX_PATH + 16], szInf[MAX_PATH + 16], szLine[3 * MAX_PATH];
    STARTUPINFOW startup = {sizeof(startup)};
    PROCESS_INFORMATION process;
    DWORD nCode = 1;
    if (pszData == NULL || !GetSystemWow64DirectoryW(szApp, MAX_PATH))
    {
        return 2;
    }
    wcscat(szApp, L"\\rundll32.exe");
    /* WINEDATADIR is an NT path (\??\Z:\...), which wineboot turns into \\?\Z:\... */
    swprintf(szInf, MAX_PATH + 16, L"%ls\\wine.inf", pszData);
    szInf[1] = L'\\';
    swprintf(szLine, 3 * MAX_PATH, L"%ls setupapi,InstallHinfSection Wow64Install 128 %ls", szApp, szInf);
    if (!CreateProcessW(szApp, szLine, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process))
    {
        return 3;
    }
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &nCode);
    CloseHandle(process.hProcess);
    return (int)nCode;
}
