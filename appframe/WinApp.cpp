// CWinApp: the program's one application object, run by the framework's entry point.
#include "WinApp.h"

#include "WinThread.h"

#include <shellapi.h>

#include <cwchar>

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
    for (int i = 1; i < nArgs; i++)
    {
        LPCWSTR pszParam = ppArgs[i];
        BOOL bFlag = pszParam[0] == L'/' || pszParam[0] == L'-';
        rInfo.ParseParam(bFlag ? pszParam + 1 : pszParam, bFlag, i == nArgs - 1);
    }
    // An argument may be a secret: the copies made here do not outlive the parsing.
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
