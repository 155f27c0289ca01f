// CProgressDialog: the modeless progress window that names the running installer's
// product and shows the overall percentage; it cannot be closed by the user.
#pragma once

#include "BannerPicture.h"
#include "CriticalSection.h"
#include "Dialog.h"
#include "ProgressCtrl.h"
#include "StaticButton.h"

#include <atomic>

// Posted by the worker with no data; the values travel in the window object's fields.
#define UWM_PROGRESS_START 0x1400
#define UWM_PROGRESS_SETTEXT 0x1401
#define UWM_PROGRESS_SETPOS 0x1402

#define PROGRESS_BLINK_TIMER 1000

class CProgressDialog : public CDialog
{
public:
    // nIDTemplate is the normal template or its right-to-left mirror.
    CProgressDialog(UINT nIDTemplate, CWnd* pParent = nullptr);

    // Worker side: stores both values and posts UWM_PROGRESS_SETPOS when the window
    // exists; FALSE once a cancel was asked for.
    BOOL PostPercent(const CString& strProductName, int nPercent);
    // Worker side: the product named by the next UWM_PROGRESS_SETTEXT.
    void SetProductName(const CString& strProductName);
    CString GetProductName();
    int GetPercent();
    bool IsCancelRequested() const { return m_bCancelRequested; }
    bool IsBlinkPhase() const { return m_bBlinkPhase; }

    // Set by the worker once it has posted UWM_PROGRESS_START; the worker alone uses it.
    bool m_bStarted = false;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnCancel() override;
    void OnTimer(UINT_PTR nIDEvent) override;
    BOOL OnWndMsg(UINT nMsg, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    LRESULT OnStart(WPARAM wParam, LPARAM lParam);
    LRESULT OnSetText(WPARAM wParam, LPARAM lParam);
    LRESULT OnPercent(WPARAM wParam, LPARAM lParam);

private:
    void showPercentage();

    CProgressCtrl m_progressBar;
    // The banner, taken over only in the mirrored window.
    CBannerPicture m_banner;
    // Kept like the other windows' members; no control of this window is bound to it.
    CStaticButton m_staticButton;
    // Written by the main thread, read by the worker.
    std::atomic<bool> m_bCancelRequested{false};
    CString m_strBlinkText;
    bool m_bBlinkPhase = false;
    CString m_strProductName;
    int m_nPercent = 0;
    CString m_strTitle;
    CString m_strStatusFormat;
    CString m_strPercentFormat;
    CString m_strStartText;
    CCriticalSection m_lock;
};
