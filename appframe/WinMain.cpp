// The framework's program entry: runs the one application object.
#include "WinApp.h"

int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR pszCmdLine, int)
{
    CWinApp* pApp = AfxGetApp();
    if (pApp == nullptr)
    {
        return -1;
    }
    pApp->m_hInstance = hInstance;
    pApp->m_lpCmdLine = pszCmdLine;
    pApp->m_pszEntryCmdLine = pszCmdLine;
    if (!pApp->InitInstance())
    {
        return pApp->ExitInstance();
    }
    return pApp->Run();
}
