// CBannerPicture: the banner picture of the mirrored progress window. The window's layout
// is mirrored, the picture is not: it reads as in the normal window and starts, as there,
// at the window's left edge.
#include "BannerPicture.h"

namespace
{
bool isBitmapControl(HWND hWnd)
{
    wchar_t szClass[16];
    return ::GetClassNameW(hWnd, szClass, 16) > 0 && ::lstrcmpiW(szClass, L"Static") == 0 &&
           (::GetWindowLongPtrW(hWnd, GWL_STYLE) & SS_TYPEMASK) == SS_BITMAP;
}
} // namespace

BOOL CBannerPicture::SubclassPictureOf(HWND hDialog)
{
    HWND hPicture = ::GetWindow(hDialog, GW_CHILD);
    while (hPicture != nullptr && !isBitmapControl(hPicture))
    {
        hPicture = ::GetWindow(hPicture, GW_HWNDNEXT);
    }
    if (hPicture == nullptr || !SubclassWindow(hPicture))
    {
        return FALSE;
    }
    // The control has the bitmap's size. In the parent's mirrored coordinates x runs from
    // the right edge, so the control's far end meets the left edge at the client width
    // less its own.
    RECT rcClient;
    RECT rcPicture;
    ::GetClientRect(hDialog, &rcClient);
    ::GetWindowRect(hPicture, &rcPicture);
    POINT ptTop = {rcPicture.left, rcPicture.top};
    ::ScreenToClient(hDialog, &ptTop);
    ::SetWindowPos(hPicture, nullptr, rcClient.right - (rcPicture.right - rcPicture.left), ptTop.y, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return TRUE;
}

LRESULT CBannerPicture::WindowProc(UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    switch (nMsg)
    {
        case WM_PAINT:
        {
            PAINTSTRUCT ps;
            HDC hdc = wParam != 0 ? reinterpret_cast<HDC>(wParam) : ::BeginPaint(m_hWnd, &ps);
            paint(hdc);
            if (wParam == 0)
            {
                ::EndPaint(m_hWnd, &ps);
            }
            return 0;
        }
        case WM_PRINTCLIENT:
            paint(reinterpret_cast<HDC>(wParam));
            return 0;
        default:
            return CWnd::WindowProc(nMsg, wParam, lParam);
    }
}

void CBannerPicture::paint(HDC hdc)
{
    // The control's own drawing would mirror the bitmap with its device context. Drawn in
    // an unmirrored context the bitmap keeps its orientation; the context's layout goes
    // back as it was, for whoever handed it in.
    HBITMAP hBitmap = reinterpret_cast<HBITMAP>(SendMessage(STM_GETIMAGE, IMAGE_BITMAP, 0));
    BITMAP bitmap;
    if (hBitmap == nullptr || ::GetObjectW(hBitmap, sizeof(bitmap), &bitmap) == 0)
    {
        return;
    }
    DWORD nLayout = ::SetLayout(hdc, 0);
    HDC hMemory = ::CreateCompatibleDC(hdc);
    if (hMemory != nullptr)
    {
        HGDIOBJ hOld = ::SelectObject(hMemory, hBitmap);
        ::BitBlt(hdc, 0, 0, bitmap.bmWidth, bitmap.bmHeight, hMemory, 0, 0, SRCCOPY);
        ::SelectObject(hMemory, hOld);
        ::DeleteDC(hMemory);
    }
    if (nLayout != GDI_ERROR)
    {
        ::SetLayout(hdc, nLayout);
    }
}
