// CWnd: a window object over a window handle, with subclassing and notice reflection.
#include "Wnd.h"

namespace
{
// Binds a C++ object to a window handle through a window property with this name. SubclassWindow
// stores the object there and installs subclassProc, which looks the object up again and hands
// messages to the virtual WindowProc; from there they go on to the earlier procedure, kept in
// m_pfnSuper. UnsubclassWindow undoes both steps, called directly, by the destructor or when
// WM_NCDESTROY arrives.
const wchar_t kObjectProperty[] = L"AppFrame.CWnd";
}

CWnd::~CWnd()
{
    if (m_pfnSuper != nullptr && ::IsWindow(m_hWnd))
    {
        UnsubclassWindow();
    }
}

BOOL CWnd::DestroyWindow()
{
    if (m_hWnd == nullptr)
    {
        return FALSE;
    }
    // Kept in a local because WM_NCDESTROY clears m_hWnd of a subclassed window while
    // ::DestroyWindow is still running.
    HWND hWnd = m_hWnd;
    BOOL bResult = ::DestroyWindow(hWnd);
    if (bResult && m_hWnd == hWnd)
    {
        // A window not bound to this object reports no WM_NCDESTROY here.
        m_hWnd = nullptr;
    }
    return bResult;
}

CString CWnd::GetWindowText() const
{
    return windowText(m_hWnd);
}

CString CWnd::GetDlgItemText(int nID) const
{
    return windowText(GetDlgItem(nID));
}

CString CWnd::windowText(HWND hWnd)
{
    CString str;
    int nLength = ::GetWindowTextLengthW(hWnd);
    ::GetWindowTextW(hWnd, str.GetBuffer(nLength + 1), nLength + 1);
    str.ReleaseBuffer();
    return str;
}

void CWnd::CenterWindow(HWND hAlternate)
{
    HWND hCenter = hAlternate != nullptr ? hAlternate : ::GetWindow(m_hWnd, GW_OWNER);
    if (hCenter == nullptr)
    {
        hCenter = ::GetDesktopWindow();
    }
    RECT rcCenter;
    RECT rcWindow;
    ::GetWindowRect(hCenter, &rcCenter);
    ::GetWindowRect(m_hWnd, &rcWindow);
    // Half the sum of the edges less the window's width: a centre window from 0 to 1000 and a
    // width of 200 give a left edge of 400.
    int nLeft = (rcCenter.left + rcCenter.right - (rcWindow.right - rcWindow.left)) / 2;
    int nTop = (rcCenter.top + rcCenter.bottom - (rcWindow.bottom - rcWindow.top)) / 2;
    ::SetWindowPos(m_hWnd, nullptr, nLeft, nTop, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CWnd::SubclassWindow(HWND hWnd)
{
    // An object holds one window and a window one object, so a second binding on either side is
    // refused before anything changes.
    if (hWnd == nullptr || m_hWnd != nullptr || FromHandlePermanent(hWnd) != nullptr)
    {
        return FALSE;
    }
    m_hWnd = hWnd;
    PreSubclassWindow();
    // The property has to be in place before the procedure is swapped: subclassProc finds the
    // object through it and would otherwise send messages to DefWindowProcW.
    attachPermanent(hWnd);
    m_pfnSuper = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWnd::subclassProc)));
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent)
{
    return SubclassWindow(::GetDlgItem(pParent->m_hWnd, static_cast<int>(nID)));
}

HWND CWnd::UnsubclassWindow()
{
    HWND hWnd = m_hWnd;
    if (m_pfnSuper != nullptr)
    {
        ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
        m_pfnSuper = nullptr;
    }
    detachPermanent();
    // Cleared last, since detachPermanent needs the handle to remove the property.
    m_hWnd = nullptr;
    return hWnd;
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd)
{
    return hWnd == nullptr ? nullptr : static_cast<CWnd*>(::GetPropW(hWnd, kObjectProperty));
}

BOOL CWnd::OnChildNotify(UINT, WPARAM, LPARAM, LRESULT*)
{
    return FALSE;
}

LRESULT CWnd::WindowProc(UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    return ::CallWindowProcW(m_pfnSuper, m_hWnd, nMsg, wParam, lParam);
}

void CWnd::attachPermanent(HWND hWnd)
{
    m_hWnd = hWnd;
    ::SetPropW(hWnd, kObjectProperty, this);
}

void CWnd::detachPermanent()
{
    if (m_hWnd != nullptr)
    {
        ::RemovePropW(m_hWnd, kObjectProperty);
    }
}

LRESULT CALLBACK CWnd::subclassProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    CWnd* pWnd = FromHandlePermanent(hWnd);
    if (pWnd == nullptr)
    {
        return ::DefWindowProcW(hWnd, nMsg, wParam, lParam);
    }
    if (nMsg == WM_NCDESTROY)
    {
        // UnsubclassWindow sets m_pfnSuper to null, so the procedure is saved first to receive
        // this last message.
        WNDPROC pfnSuper = pWnd->m_pfnSuper;
        pWnd->UnsubclassWindow();
        return ::CallWindowProcW(pfnSuper, hWnd, nMsg, wParam, lParam);
    }
    return pWnd->WindowProc(nMsg, wParam, lParam);
}
