// CButton: a button control; owner-drawn buttons draw themselves in DrawItem.
#include "Button.h"

BOOL CButton::OnChildNotify(UINT nMsg, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (nMsg != WM_DRAWITEM)
    {
        return CWnd::OnChildNotify(nMsg, wParam, lParam, pResult);
    }
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    *pResult = TRUE;
    return TRUE;
}
