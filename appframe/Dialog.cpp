// CDialog: a modeless dialog created from a template resource.
#include "Dialog.h"

#include "WinApp.h"

// Ties a window made from a template to its C++ object and routes the window's messages to virtual
// handlers. Create passes the object's address to dialogProc, which attaches it at WM_INITDIALOG,
// looks it up by handle for later messages and detaches it at WM_NCDESTROY. Messages in between go
// to OnWndMsg.
CDialog::~CDialog()
{
    if (m_hWnd != nullptr)
    {
        DestroyWindow();
    }
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd)
{
    m_nIDTemplate = nIDTemplate;
    m_pParentWnd = pParentWnd;
    HWND hParent = pParentWnd != nullptr ? pParentWnd->m_hWnd : nullptr;
    HWND hWnd = ::CreateDialogParamW(AfxGetResourceHandle(), MAKEINTRESOURCEW(nIDTemplate), hParent,
                                     &CDialog::dialogProc, reinterpret_cast<LPARAM>(this));
    return hWnd != nullptr;
}

BOOL CDialog::UpdateData(BOOL bSaveAndValidate)
{
    CDataExchange dx(this, bSaveAndValidate);
    DoDataExchange(&dx);
    return TRUE;
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnCancel()
{
    DestroyWindow();
}

BOOL CDialog::OnWndMsg(UINT nMsg, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (nMsg)
    {
        case WM_COMMAND:
            if (LOWORD(wParam) == IDCANCEL)
            {
                OnCancel();
                *pResult = 0;
                return TRUE;
            }
            return FALSE;
        case WM_TIMER:
            OnTimer(static_cast<UINT_PTR>(wParam));
            *pResult = 0;
            return TRUE;
        case WM_DRAWITEM:
        {
            // Windows sends WM_DRAWITEM to the owner, so it is passed on to the control's own
            // object; without one the message stays unhandled.
            CWnd* pChild = FromHandlePermanent(reinterpret_cast<DRAWITEMSTRUCT*>(lParam)->hwndItem);
            return pChild != nullptr && pChild->OnChildNotify(nMsg, wParam, lParam, pResult);
        }
        default:
            return FALSE;
    }
}

INT_PTR CALLBACK CDialog::dialogProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    if (nMsg == WM_INITDIALOG)
    {
        CDialog* pDialog = reinterpret_cast<CDialog*>(lParam);
        pDialog->attachPermanent(hWnd);
        return pDialog->OnInitDialog();
    }
    // Messages that arrive before WM_INITDIALOG find no object yet and get the default handling.
    CDialog* pDialog = static_cast<CDialog*>(FromHandlePermanent(hWnd));
    if (pDialog == nullptr)
    {
        return FALSE;
    }
    // This is the last message a window gets; clearing m_hWnd keeps the destructor from destroying
    // the window again.
    if (nMsg == WM_NCDESTROY)
    {
        pDialog->detachPermanent();
        pDialog->m_hWnd = nullptr;
        return FALSE;
    }
    // The return value only says whether the message was handled; its result travels separately,
    // through DWLP_MSGRESULT.
    LRESULT lResult = 0;
    if (!pDialog->OnWndMsg(nMsg, wParam, lParam, &lResult))
    {
        return FALSE;
    }
    ::SetWindowLongPtrW(hWnd, DWLP_MSGRESULT, lResult);
    return TRUE;
}
