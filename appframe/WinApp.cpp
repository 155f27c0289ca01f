// CWinApp: the program's one application object, run by the framework's entry point.
#include "WinApp.h"

#include "ProcessCommandLine.h"
#include "WinThread.h"

#include <shellapi.h>

#include <cwchar>
#include <string>
#include <vector>

namespace
{
CWinApp* g_pApp = nullptr;
}

CWinApp::CWinApp()
{
    g_pApp = this;
}

CWinApp::~CWinApp()
{
    if (g_pApp == this)
    {
        g_pApp = nullptr;
    }
}

BOOL CWinApp::InitInstance()
{
    return TRUE;
}

int CWinApp::ExitInstance()
{
    return m_nExitCode;
}

int CWinApp::Run()
{
    m_nExitCode = AfxRunMessageLoop();
    return ExitInstance();
}

void CWinApp::ParseCommandLine(CCommandLineInfo& rInfo)
{
    // CommandLineToArgvW treats its first word as the program name, which has quoting
    // rules of its own: give it a plain one and skip it.
    CString strLine = CString(L"x ") + m_lpCmdLine;
    int nArgs = 0;
    LPWSTR* ppArgs = CommandLineToArgvW(strLine, &nArgs);
    if (ppArgs == nullptr)
    {
        return;
    }
    std::vector<std::wstring> arrSecrets;
    arrSecrets.reserve(static_cast<size_t>(nArgs));
    for (int i = 1; i < nArgs; i++)
    {
        LPCWSTR pszParam = ppArgs[i];
        BOOL bFlag = pszParam[0] == L'/' || pszParam[0] == L'-';
        rInfo.ParseParam(bFlag ? pszParam + 1 : pszParam, bFlag, i == nArgs - 1);
        if (rInfo.IsSecretParam())
        {
            arrSecrets.emplace_back(pszParam);
        }
    }
    // A secret is needed only where rInfo keeps it: the process's own copies of the command
    // line are overwritten, and the copies made here do not outlive the parsing.
    if (!arrSecrets.empty())
    {
        WipeCommandLineSecrets(m_pszEntryCmdLine, arrSecrets);
    }
    for (std::wstring& strSecret : arrSecrets)
    {
        SecureZeroMemory(&strSecret[0], strSecret.size() * sizeof(wchar_t));
    }
    for (int i = 0; i < nArgs; i++)
    {
        SecureZeroMemory(ppArgs[i], wcslen(ppArgs[i]) * sizeof(wchar_t));
    }
    LocalFree(ppArgs);
    SecureZeroMemory(strLine.GetBuffer(strLine.GetLength()), static_cast<size_t>(strLine.GetLength()) * sizeof(wchar_t));
}

CWinApp* AfxGetApp()
{
    return g_pApp;
}

HINSTANCE AfxGetResourceHandle()
{
    return GetModuleHandleW(nullptr);
}
