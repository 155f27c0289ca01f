// CButton: a button control; owner-drawn buttons draw themselves in DrawItem.
#pragma once

#include "Wnd.h"

class CButton : public CWnd
{
public:
    UINT GetButtonStyle() const { return static_cast<UINT>(GetStyle() & 0xFFFF); }

    // Draws an owner-drawn button; reached through the parent's WM_DRAWITEM.
    virtual void DrawItem(LPDRAWITEMSTRUCT) {}
    BOOL OnChildNotify(UINT nMsg, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};
