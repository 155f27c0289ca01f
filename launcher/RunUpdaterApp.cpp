// CRunUpdaterApp: Selvane's application object: runs each update target's installer in
// turn on a worker thread and writes every exit code back into the control file.
#include "RunUpdaterApp.h"

#include "AppCommandLineInfo.h"
#include "CommonHelpers.h"
#include "IniValue.h"
#include "LangControl.h"
#include "LaunchApp.h"
#include "Resource.h"
#include "WinThread.h"

#include <commctrl.h>

#include <cwctype>
#include <vector>

namespace
{
const wchar_t kCoreSection[] = L"QuillmateCore";
const wchar_t kResultKey[] = L"Installer";

// The keys of a target section, in record order.
const wchar_t* const kTargetKeys[] = {L"ExpandFolder", L"Param", L"ProductName"};

// A section name as the private-profile functions look it up: without the white space
// around it.
std::wstring trimmed(const std::wstring& strName)
{
    size_t nFirst = 0;
    size_t nEnd = strName.size();
    while (nFirst < nEnd && iswspace(strName[nFirst]))
    {
        nFirst++;
    }
    while (nEnd > nFirst && iswspace(strName[nEnd - 1]))
    {
        nEnd--;
    }
    return strName.substr(nFirst, nEnd - nFirst);
}

// A name of nothing but white space is no target: the private-profile functions take the
// section "" for the keys before the first section.
bool isTargetName(const CString& strName)
{
    return !trimmed(strName.Str()).empty();
}
} // namespace

CRunUpdaterApp::~CRunUpdaterApp()
{
    destroyProgress();
}

BOOL CRunUpdaterApp::InitInstance()
{
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    CWinApp::InitInstance();

    CAppCommandLineInfo info;
    ParseCommandLine(info);
    m_strControlFile = info.GetLogFile();
    m_bNoWindow = info.IsNoWindow();
    if (m_strControlFile.IsEmpty())
    {
        return FALSE;
    }

    CString strTargets;
    if (ReadUpdateTarget(m_strControlFile, strTargets) != 0)
    {
        writeRunUnusable();
        return FALSE;
    }
    std::vector<std::wstring> arrNames;
    m_nTargetCount = SplitString(arrNames, strTargets.Str(), L',');
    m_arrTargets.RemoveAll();
    for (const std::wstring& strName : arrNames)
    {
        m_arrTargets.Add(strName);
    }
    if (m_nTargetCount == 0)
    {
        writeRunUnusable();
        return FALSE;
    }
    clearResults();

    if (!m_bNoWindow)
    {
        ShowProgress(m_pProgressParent);
    }
    runWorker();
    destroyProgress();
    return FALSE;
}

void CRunUpdaterApp::runWorker()
{
    // Started suspended so that the object is ours to delete before the thread can end.
    CWinThread* pThread =
        AfxBeginThread(&CRunUpdaterApp::ThreadProc, this, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    if (pThread == nullptr)
    {
        return;
    }
    pThread->m_bAutoDelete = FALSE;
    pThread->ResumeThread();
    for (;;)
    {
        DWORD nWait = MsgWaitForMultipleObjects(1, &pThread->m_hThread, FALSE, 10, QS_ALLINPUT);
        if (nWait == WAIT_TIMEOUT)
        {
            continue;
        }
        if (nWait != WAIT_OBJECT_0 + 1)
        {
            break;
        }
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    delete pThread;
}

void CRunUpdaterApp::destroyProgress()
{
    if (m_pProgress == nullptr)
    {
        return;
    }
    if (m_pProgress->GetSafeHwnd() != nullptr)
    {
        m_pProgress->DestroyWindow();
    }
    delete m_pProgress;
    m_pProgress = nullptr;
}

bool CRunUpdaterApp::hasSections(const CString& strFile)
{
    // Whether a file has sections at all is asked for every target; a file once found with
    // some is taken to keep them, so that names which may fill megabytes are not listed
    // again for that.
    if (!m_strFileWithSections.IsEmpty() && m_strFileWithSections == strFile)
    {
        return true;
    }
    std::vector<std::wstring> arrSections;
    if (GetIniSectionNames(arrSections, strFile.Str()) <= 0)
    {
        return false;
    }
    m_strFileWithSections = strFile;
    return true;
}

std::vector<std::wstring> CRunUpdaterApp::sectionNames() const
{
    std::vector<std::wstring> arrSections;
    if (GetIniSectionNames(arrSections, m_strControlFile.Str()) < 0)
    {
        arrSections.clear();
    }
    return arrSections;
}

bool CRunUpdaterApp::sectionExists(const CString& strSection) const
{
    // A section with keys shows some of them even to a small buffer, so the names, which
    // may fill megabytes, are listed only for an empty section or a missing one.
    wchar_t szKeys[16];
    if (GetPrivateProfileSectionW(strSection, szKeys, 16, m_strControlFile) > 0)
    {
        return true;
    }
    return isListed(sectionNames(), strSection);
}

bool CRunUpdaterApp::isListed(const std::vector<std::wstring>& arrSections, const CString& strSection)
{
    std::wstring strName = trimmed(strSection.Str());
    for (const std::wstring& strListed : arrSections)
    {
        if (CompareStringOrdinal(strListed.c_str(), static_cast<int>(strListed.size()), strName.c_str(),
                                 static_cast<int>(strName.size()), TRUE) == CSTR_EQUAL)
        {
            return true;
        }
    }
    return false;
}

int CRunUpdaterApp::ReadUpdateTarget(const CString& strControlFile, CString& strValue)
{
    CString strRead;
    if (!hasSections(strControlFile) ||
        !ReadIniValue(strControlFile, kCoreSection, L"UpdateTarget", strRead) || strRead.IsEmpty())
    {
        return -1;
    }
    strValue = strRead;
    return 0;
}

int CRunUpdaterApp::ReadTarget(CStringArray& arrRecord, const CString& strControlFile,
                               const CString& strSection)
{
    if (!hasSections(strControlFile))
    {
        return -1;
    }
    for (const wchar_t* pszKey : kTargetKeys)
    {
        CString strValue;
        // No target runs with a part of a value.
        if (!ReadIniValue(strControlFile, strSection, pszKey, strValue))
        {
            return -1;
        }
        arrRecord.Add(strValue);
    }
    return 0;
}

BOOL CRunUpdaterApp::ShowProgress(CWnd* pParent)
{
    CLangControl lang(L"");
    UINT nTemplate =
        CLangControl::IsRightToLeft(lang.GetString(LANG_KEY_STATUS)) ? IDD_PROGRESS_RTL : IDD_PROGRESS;
    m_pProgress = new CProgressDialog(nTemplate, pParent);
    if (!m_pProgress->Create(nTemplate, pParent))
    {
        return FALSE;
    }
    m_pProgress->ShowWindow(SW_SHOW);
    return TRUE;
}

UINT CRunUpdaterApp::ThreadProc(LPVOID pParam)
{
    static_cast<CRunUpdaterApp*>(pParam)->RunTargets();
    // The full bar stays visible for a moment before the main thread closes the window.
    Sleep(2000);
    return 0;
}

int CRunUpdaterApp::RunTargets()
{
    CProgressDialog* pProgress = m_pProgress;
    bool bWindow = pProgress != nullptr && pProgress->GetSafeHwnd() != nullptr;
    if (pProgress != nullptr && !pProgress->m_bStarted)
    {
        if (bWindow)
        {
            pProgress->PostMessage(UWM_PROGRESS_START);
        }
        pProgress->m_bStarted = true;
    }
    if (m_nTargetCount == 0)
    {
        return 0;
    }
    const int nStep = 100 / m_nTargetCount;
    int nPercent = 0;
    int nResult = 0;
    CString strProductName;
    for (int i = 0; i < m_arrTargets.GetSize(); i++)
    {
        const CString& strSection = m_arrTargets[i];
        if (isTargetName(strSection))
        {
            nResult = runTarget(strSection, strProductName);
            writeResult(strSection, nResult);
        }
        nPercent += nStep;
        if (nPercent > 100)
        {
            nPercent = 100;
        }
        if (pProgress != nullptr)
        {
            pProgress->PostPercent(strProductName, nPercent);
        }
    }
    if (pProgress != nullptr)
    {
        pProgress->PostPercent(strProductName, 100);
    }
    return nResult;
}

int CRunUpdaterApp::runTarget(const CString& strSection, CString& strProductName)
{
    CStringArray arrRecord;
    if (ReadTarget(arrRecord, m_strControlFile, strSection) != 0 || arrRecord[0].IsEmpty())
    {
        return TARGET_UNUSABLE;
    }
    CString strFolder = arrRecord[0];
    CString strParameters = arrRecord[1];
    strProductName = arrRecord[2];
    if (m_pProgress != nullptr && m_pProgress->GetSafeHwnd() != nullptr)
    {
        m_pProgress->SetProductName(strProductName);
        m_pProgress->PostMessage(UWM_PROGRESS_SETTEXT);
    }
    // Whatever stops the search or the start, the target gets its result.
    try
    {
        CLaunchApp launcher;
        return launcher.Run(strFolder, strParameters);
    }
    catch (...)
    {
        return LAUNCH_NOT_STARTED;
    }
}

void CRunUpdaterApp::clearResults()
{
    // A value left from an earlier run would read as this run's result: whatever stops this
    // run (a write that fails, the run killed), no listed section keeps one.
    WriteIniValue(m_strControlFile, kCoreSection, kResultKey, nullptr);
    const std::vector<std::wstring> arrSections = sectionNames();
    for (int i = 0; i < m_arrTargets.GetSize(); i++)
    {
        if (isTargetName(m_arrTargets[i]) && isListed(arrSections, m_arrTargets[i]))
        {
            WriteIniValue(m_strControlFile, m_arrTargets[i], kResultKey, nullptr);
        }
    }
}

void CRunUpdaterApp::writeRunUnusable()
{
    CString strCode;
    strCode.Format(L"%d", TARGET_UNUSABLE);
    WriteIniValue(m_strControlFile, kCoreSection, kResultKey, strCode);
}

void CRunUpdaterApp::writeResult(const CString& strSection, int nCode)
{
    // A section the control file does not have is not made: nobody asks there. The front end
    // may have added or removed sections since the run started, so the file says it now.
    if (!sectionExists(strSection))
    {
        return;
    }
    CString strCode;
    strCode.Format(L"%d", nCode);
    WriteIniValue(m_strControlFile, strSection, kResultKey, strCode);
}
