// CStaticButton: an owner-drawn button that looks like a themed static text.
#include "StaticButton.h"

#include "LangControl.h"

namespace
{
// Theme functions are looked up in UXTHEME.DLL at run time, so the button also works where they
// cannot be had. PreSubclassWindow loads the library and opens the theme handle, WindowProc renews
// that handle when the theme changes, and the destructor releases both. DrawItem uses them for the
// background and paints the caption over it.
typedef BOOL(WINAPI* IsThemeActiveProc)();
typedef HTHEME(WINAPI* OpenThemeDataProc)(HWND, LPCWSTR);
typedef HRESULT(WINAPI* CloseThemeDataProc)(HTHEME);
typedef HRESULT(WINAPI* DrawThemeParentBackgroundProc)(HWND, HDC, const RECT*);

template <typename T> T themeProc(HMODULE hLibrary, const char* pszName)
{
    return hLibrary == nullptr
               ? nullptr
               : reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(hLibrary, pszName)));
}
} // namespace

CStaticButton::~CStaticButton()
{
    if (m_hThemeLibrary == nullptr)
    {
        return;
    }
    CloseThemeDataProc pClose = themeProc<CloseThemeDataProc>(m_hThemeLibrary, "CloseThemeData");
    if (m_hTheme != nullptr && pClose != nullptr)
    {
        // The handle is closed while the library that holds the closing function is still loaded.
        pClose(m_hTheme);
    }
    FreeLibrary(m_hThemeLibrary);
}

void CStaticButton::PreSubclassWindow()
{
    // The theme library is optional: without it the button fills its background plainly.
    m_hThemeLibrary = LoadLibraryW(L"UXTHEME.DLL");
    // Needs the library loaded just before; with a null module themeProc finds nothing and
    // m_hTheme stays null.
    openTheme();
    CButton::PreSubclassWindow();
}

void CStaticButton::openTheme()
{
    IsThemeActiveProc pIsActive = themeProc<IsThemeActiveProc>(m_hThemeLibrary, "IsThemeActive");
    OpenThemeDataProc pOpen = themeProc<OpenThemeDataProc>(m_hThemeLibrary, "OpenThemeData");
    if (pIsActive != nullptr && pOpen != nullptr)
    {
        m_hTheme = pOpen(m_hWnd, L"Static");
    }
}

LRESULT CStaticButton::WindowProc(UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    if (nMsg == WM_THEMECHANGED && m_hTheme != nullptr)
    {
        CloseThemeDataProc pClose = themeProc<CloseThemeDataProc>(m_hThemeLibrary, "CloseThemeData");
        if (pClose != nullptr)
        {
            pClose(m_hTheme);
        }
        // openTheme may leave the field untouched, and a closed handle left here would be closed
        // again by the destructor.
        m_hTheme = nullptr;
        openTheme();
    }
    return CButton::WindowProc(nMsg, wParam, lParam);
}

void CStaticButton::DrawItem(LPDRAWITEMSTRUCT pItem)
{
    RECT rcItem = pItem->rcItem;
    int nWidth = rcItem.right - rcItem.left;
    int nHeight = rcItem.bottom - rcItem.top;
    HDC hMemory = CreateCompatibleDC(pItem->hDC);
    // Made from the target DC: a new memory DC holds a monochrome bitmap, and one compatible with
    // it would lose the colours.
    HBITMAP hBitmap = CreateCompatibleBitmap(pItem->hDC, nWidth, nHeight);
    HGDIOBJ hOldBitmap = SelectObject(hMemory, hBitmap);
    HFONT hFont = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
    HGDIOBJ hOldFont = hFont != nullptr ? SelectObject(hMemory, hFont) : nullptr;
    SetBkMode(hMemory, TRANSPARENT);
    SetTextColor(hMemory, GetSysColor(COLOR_WINDOWTEXT));

    // The bitmap starts at 0,0 wherever the item lies: an item from 10,5 to 110,25 gives
    // 0,0,100,20. BitBlt puts the offset back.
    RECT rcImage = {0, 0, nWidth, nHeight};
    DrawThemeParentBackgroundProc pBackground =
        themeProc<DrawThemeParentBackgroundProc>(m_hThemeLibrary, "DrawThemeParentBackground");
    if (m_hTheme != nullptr && pBackground != nullptr)
    {
        pBackground(m_hWnd, hMemory, &rcImage);
    }
    else
    {
        FillRect(hMemory, &rcImage, GetSysColorBrush(COLOR_BTNFACE));
    }

    m_strText = GetWindowText();
    UINT nStyle = GetButtonStyle();
    UINT nFormat = DT_SINGLELINE;
    // BS_CENTER is BS_LEFT and BS_RIGHT together, so the whole mask is compared, and before
    // BS_RIGHT, which a centred style would also match. BS_VCENTER combines BS_TOP and BS_BOTTOM
    // likewise; with neither bit the text is centred vertically.
    if ((nStyle & BS_CENTER) == BS_CENTER)
    {
        nFormat |= DT_CENTER;
    }
    else if (nStyle & BS_RIGHT)
    {
        nFormat |= DT_RIGHT;
    }
    if ((nStyle & BS_VCENTER) == BS_VCENTER || (nStyle & BS_VCENTER) == 0)
    {
        nFormat |= DT_VCENTER;
    }
    else if (nStyle & BS_BOTTOM)
    {
        nFormat |= DT_BOTTOM;
    }
    if (CLangControl::IsRightToLeft(m_strText))
    {
        // Right-to-left text goes to the right even when the style centres it; the vertical flags
        // stay. For example, 0x25 (single line, both centrings) becomes 0x20026.
        nFormat = (nFormat & ~(DT_CENTER | DT_LEFT)) | DT_RIGHT | DT_RTLREADING;
    }
    DrawTextW(hMemory, m_strText, m_strText.GetLength(), &rcImage, nFormat);

    BitBlt(pItem->hDC, rcItem.left, rcItem.top, nWidth, nHeight, hMemory, 0, 0, SRCCOPY);
    if (hOldFont != nullptr)
    {
        SelectObject(hMemory, hOldFont);
    }
    // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
    // The font belongs to the control and is only deselected.
    SelectObject(hMemory, hOldBitmap);
    DeleteObject(hBitmap);
    DeleteDC(hMemory);
}
