// CWnd: a window object over a window handle, with subclassing and notice reflection.
#pragma once

#include "FrameString.h"

class CWnd
{
public:
    CWnd() = default;
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND GetSafeHwnd() const { return m_hWnd; }

    BOOL ShowWindow(int nCmdShow) { return ::ShowWindow(m_hWnd, nCmdShow); }
    BOOL UpdateWindow() { return ::UpdateWindow(m_hWnd); }
    BOOL EnableWindow(BOOL bEnable) { return ::EnableWindow(m_hWnd, bEnable); }
    virtual BOOL DestroyWindow();
    void SetWindowText(LPCWSTR pszText) { ::SetWindowTextW(m_hWnd, pszText); }
    CString GetWindowText() const;
    DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLongPtrW(m_hWnd, GWL_STYLE)); }

    UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse)
    {
        return ::SetTimer(m_hWnd, nIDEvent, nElapse, nullptr);
    }
    BOOL KillTimer(UINT_PTR nIDEvent) { return ::KillTimer(m_hWnd, nIDEvent); }
    BOOL PostMessage(UINT nMsg, WPARAM wParam = 0, LPARAM lParam = 0)
    {
        return ::PostMessageW(m_hWnd, nMsg, wParam, lParam);
    }
    LRESULT SendMessage(UINT nMsg, WPARAM wParam = 0, LPARAM lParam = 0)
    {
        return ::SendMessageW(m_hWnd, nMsg, wParam, lParam);
    }

    HWND GetDlgItem(int nID) const { return ::GetDlgItem(m_hWnd, nID); }
    void SetDlgItemText(int nID, LPCWSTR pszText) { ::SetDlgItemTextW(m_hWnd, nID, pszText); }
    CString GetDlgItemText(int nID) const;
    HMENU GetSystemMenu(BOOL bRevert) const { return ::GetSystemMenu(m_hWnd, bRevert); }
    // Centres the window over hAlternate, or over its owner when hAlternate is null.
    void CenterWindow(HWND hAlternate = nullptr);

    // Routes the messages of an existing window through WindowProc; PreSubclassWindow runs first.
    BOOL SubclassWindow(HWND hWnd);
    BOOL SubclassDlgItem(UINT nID, CWnd* pParent);
    HWND UnsubclassWindow();
    // The object a window is subclassed by or created for, or null.
    static CWnd* FromHandlePermanent(HWND hWnd);

    // A notice (such as WM_DRAWITEM) that the parent hands back to the control it concerns;
    // TRUE when handled, with *pResult its result.
    virtual BOOL OnChildNotify(UINT nMsg, WPARAM wParam, LPARAM lParam, LRESULT* pResult);

    HWND m_hWnd = nullptr;

protected:
    virtual void PreSubclassWindow() {}
    // Every message of a subclassed window; the base passes it to the window's own procedure.
    virtual LRESULT WindowProc(UINT nMsg, WPARAM wParam, LPARAM lParam);

    // Binds this object to hWnd so that FromHandlePermanent finds it.
    void attachPermanent(HWND hWnd);
    void detachPermanent();

private:
    static CString windowText(HWND hWnd);
    static LRESULT CALLBACK subclassProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);

    WNDPROC m_pfnSuper = nullptr;
};
