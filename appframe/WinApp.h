// CWinApp: the program's one application object, run by the framework's entry point.
#pragma once

#include "CommandLineInfo.h"
#include "FrameString.h"

class CWnd;

class CWinApp
{
public:
    CWinApp();
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // The program's work; TRUE runs the message loop, FALSE ends the program at once.
    virtual BOOL InitInstance();
    // Returns the program's exit code.
    virtual int ExitInstance();
    // Pumps messages until WM_QUIT; returns ExitInstance's code.
    virtual int Run();

    // Hands every argument of m_lpCmdLine to rInfo, with flags ("/x" or "-x") marked; the
    // arguments rInfo calls secret are then overwritten wherever the process keeps its
    // command line.
    void ParseCommandLine(CCommandLineInfo& rInfo);

    HINSTANCE m_hInstance = nullptr;
    // The arguments after the program's name.
    CString m_lpCmdLine;
    // The text of the arguments as the program's entry was given it (none when the entry
    // did not start this object); ParseCommandLine overwrites the secret ones in it.
    LPWSTR m_pszEntryCmdLine = nullptr;
    CWnd* m_pMainWnd = nullptr;

private:
    int m_nExitCode = 0;
};

// The application object most recently constructed and not yet destroyed.
CWinApp* AfxGetApp();
// The module that holds the program's resources.
HINSTANCE AfxGetResourceHandle();
