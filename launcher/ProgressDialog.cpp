// CProgressDialog: the modeless progress window that names the running installer's
// product and shows the overall percentage; it cannot be closed by the user.
#include "ProgressDialog.h"

#include "LangControl.h"
#include "Resource.h"
#include "SingleLock.h"

// Two threads meet in this window. The worker stores the product name and the percentage under
// m_lock and posts a message without data; the window's thread receives it in OnWndMsg and reads
// the values back through the locking getters. UWM_PROGRESS_START begins the blinking title,
// UWM_PROGRESS_SETTEXT replaces it with a product's status line, and UWM_PROGRESS_SETPOS refreshes
// the percentage and the bar.
CProgressDialog::CProgressDialog(UINT nIDTemplate, CWnd* pParent) : CDialog(nIDTemplate, pParent) {}

BOOL CProgressDialog::PostPercent(const CString& strProductName, int nPercent)
{
    // Without a window neither value is stored, so GetPercent keeps its former answer.
    if (m_hWnd != nullptr)
    {
        {
            CSingleLock lock(&m_lock, TRUE);
            m_strProductName = strProductName;
            m_nPercent = nPercent;
        }
        // Posted after the lock is released; the worker does not wait for the window to repaint.
        PostMessage(UWM_PROGRESS_SETPOS);
    }
    return !m_bCancelRequested;
}

void CProgressDialog::SetProductName(const CString& strProductName)
{
    CSingleLock lock(&m_lock, TRUE);
    m_strProductName = strProductName;
}

CString CProgressDialog::GetProductName()
{
    CSingleLock lock(&m_lock, TRUE);
    // The result is constructed before lock is destroyed, so the string is read entirely under the
    // lock.
    return m_strProductName;
}

int CProgressDialog::GetPercent()
{
    CSingleLock lock(&m_lock, TRUE);
    return m_nPercent;
}

void CProgressDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PROGRESS_BAR, m_progressBar);
}

BOOL CProgressDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The mirrored window mirrors its layout, not its banner picture.
    if ((::GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0)
    {
        m_banner.SubclassPictureOf(m_hWnd);
    }
    CLangControl lang(L"");
    m_strTitle = lang.GetString(LANG_KEY_TITLE);
    m_strStatusFormat = lang.GetString(LANG_KEY_STATUS);
    m_strPercentFormat = lang.GetString(LANG_KEY_PERCENT);
    // The status line blinks the window's title until the first product is named.
    m_strStartText = m_strTitle;
    SetWindowText(m_strTitle);

    HWND hCancel = GetDlgItem(IDCANCEL);
    ::ShowWindow(hCancel, SW_HIDE);
    ::EnableWindow(hCancel, FALSE);
    EnableMenuItem(GetSystemMenu(FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    // With this range OnPercent can hand the percentage to SetPos unscaled.
    m_progressBar.SetRange(0, 100);
    CenterWindow(::GetDesktopWindow());
    return TRUE;
}

void CProgressDialog::OnCancel()
{
    // Esc, Alt+F4 and the close command only note the wish; the window stays until the
    // launcher has run every installer.
    m_bCancelRequested = true;
}

void CProgressDialog::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == PROGRESS_BLINK_TIMER)
    {
        // Each phase has its own length, so the timer is set anew every time: text for 1000 ms,
        // then blank for 300 ms. Without the status control it stays stopped.
        KillTimer(PROGRESS_BLINK_TIMER);
        if (GetDlgItem(IDC_STATUS_TEXT) != nullptr)
        {
            if (m_bBlinkPhase)
            {
                m_bBlinkPhase = false;
                SetDlgItemText(IDC_STATUS_TEXT, L"");
                SetTimer(PROGRESS_BLINK_TIMER, 300);
            }
            else
            {
                m_bBlinkPhase = true;
                SetDlgItemText(IDC_STATUS_TEXT, m_strBlinkText);
                SetTimer(PROGRESS_BLINK_TIMER, 1000);
            }
        }
    }
    CDialog::OnTimer(nIDEvent);
}

BOOL CProgressDialog::OnWndMsg(UINT nMsg, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (nMsg)
    {
        case UWM_PROGRESS_START:
            *pResult = OnStart(wParam, lParam);
            return TRUE;
        case UWM_PROGRESS_SETTEXT:
            *pResult = OnSetText(wParam, lParam);
            return TRUE;
        case UWM_PROGRESS_SETPOS:
            *pResult = OnPercent(wParam, lParam);
            return TRUE;
        default:
            return CDialog::OnWndMsg(nMsg, wParam, lParam, pResult);
    }
}

LRESULT CProgressDialog::OnStart(WPARAM, LPARAM)
{
    m_strBlinkText = m_strStartText;
    SetDlgItemText(IDC_STATUS_TEXT, m_strBlinkText);
    // The text is already showing, so the first tick, after 1000 ms, must blank it.
    m_bBlinkPhase = true;
    SetTimer(PROGRESS_BLINK_TIMER, 1000);
    return 0;
}

LRESULT CProgressDialog::OnSetText(WPARAM, LPARAM)
{
    // Stopped first, or a later tick would put the blink text over the product's status line.
    KillTimer(PROGRESS_BLINK_TIMER);
    SetDlgItemText(IDC_STATUS_TEXT, CLangControl::FormatText(m_strStatusFormat, GetProductName()));
    showPercentage();
    return 0;
}

LRESULT CProgressDialog::OnPercent(WPARAM, LPARAM)
{
    // Shows the latest value, not the one at posting time. Three targets give 33, 66, 99 and then
    // 100; the last two posts follow each other directly, so both may show 100.
    showPercentage();
    m_progressBar.SetPos(GetPercent());
    UpdateWindow();
    return 0;
}

void CProgressDialog::showPercentage()
{
    CString strPercent;
    strPercent.Format(L"%d%%", GetPercent());
    SetDlgItemText(IDC_PERCENT_TEXT, CLangControl::FormatText(m_strPercentFormat, strPercent));
}
