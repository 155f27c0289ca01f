// CRunUpdaterApp: Selvane's application object: runs each update target's installer in
// turn on a worker thread and writes every exit code back into the control file.
#pragma once

#include "ProgressDialog.h"
#include "StringArray.h"
#include "WinApp.h"

#include <string>
#include <vector>

// Written to Installer when a target (or the whole run) cannot be used.
#define TARGET_UNUSABLE 3

class CRunUpdaterApp : public CWinApp
{
public:
    CRunUpdaterApp() = default;
    ~CRunUpdaterApp() override;

    // The whole run; always FALSE, so that the program ends with exit code 0.
    BOOL InitInstance() override;

    // 0 with the whole value of UpdateTarget, or -1 when the file has no sections or the
    // value is empty or too large to read.
    int ReadUpdateTarget(const CString& strControlFile, CString& strValue);
    // 0 with the whole values of ExpandFolder, Param and ProductName of strSection appended
    // to arrRecord, or -1 when the file has no sections or a value is too large to read.
    int ReadTarget(CStringArray& arrRecord, const CString& strControlFile, const CString& strSection);
    // Creates and shows the progress window.
    BOOL ShowProgress(CWnd* pParent);
    static UINT ThreadProc(LPVOID pParam);
    // Runs every target in list order; returns the last result code.
    int RunTargets();

    CString m_strControlFile;
    bool m_bNoWindow = false;
    CStringArray m_arrTargets;
    int m_nTargetCount = 0;
    CProgressDialog* m_pProgress = nullptr;
    CWnd* m_pProgressParent = nullptr;

private:
    // TRUE when the file has sections; listed once for a file that has them.
    bool hasSections(const CString& strFile);
    // The section names the control file has now; none when they cannot be listed.
    std::vector<std::wstring> sectionNames() const;
    // TRUE when the control file has the section now.
    bool sectionExists(const CString& strSection) const;
    // TRUE when strSection is among arrSections (names compare as the private-profile
    // functions compare them).
    static bool isListed(const std::vector<std::wstring>& arrSections, const CString& strSection);
    // Runs one target's installer, naming its product in strProductName; its result code.
    int runTarget(const CString& strSection, CString& strProductName);
    // Removes Installer of the main section and of every listed target's section.
    void clearResults();
    // Writes TARGET_UNUSABLE to Installer of the main section: the run cannot start.
    void writeRunUnusable();
    // Writes nCode to Installer of a target's section, when the control file has it.
    void writeResult(const CString& strSection, int nCode);
    // Runs the worker to its end while the main thread dispatches the window's messages.
    void runWorker();
    void destroyProgress();

    // The control file last found with sections.
    CString m_strFileWithSections;
};
