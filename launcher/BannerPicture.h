// CBannerPicture: the banner picture of the mirrored progress window. The window's layout
// is mirrored, the picture is not: it reads as in the normal window and starts, as there,
// at the window's left edge.
#pragma once

#include "Wnd.h"

class CBannerPicture : public CWnd
{
public:
    // Takes over the bitmap control of the mirrored dialog hDialog and moves it so that its
    // picture begins at the window's left edge, whatever size the dialog font gives the
    // window; FALSE when the dialog has no such control.
    BOOL SubclassPictureOf(HWND hDialog);

protected:
    LRESULT WindowProc(UINT nMsg, WPARAM wParam, LPARAM lParam) override;

private:
    void paint(HDC hdc);
};
