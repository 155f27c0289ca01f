// The owner-drawn button: it draws its text like a static, left-aligned or right-aligned
// for right-to-left text, also after a theme change.
#include "ProgramTestFixture.h"
#include "ProgressDialog.h"
#include "Resource.h"
#include "StaticButton.h"

#include <gtest/gtest.h>

namespace
{
// Lets the button draw itself into a bitmap and counts the dark pixels in each half.
void drawAndCount(CStaticButton& button, HWND hButton, int& nLeft, int& nRight)
{
    RECT rc;
    GetClientRect(hButton, &rc);
    HDC hScreen = GetDC(hButton);
    HDC hMemory = CreateCompatibleDC(hScreen);
    HBITMAP hBitmap = CreateCompatibleBitmap(hScreen, rc.right, rc.bottom);
    HGDIOBJ hOld = SelectObject(hMemory, hBitmap);
    DRAWITEMSTRUCT item = {};
    item.CtlType = ODT_BUTTON;
    item.itemAction = ODA_DRAWENTIRE;
    item.hwndItem = hButton;
    item.hDC = hMemory;
    item.rcItem = rc;
    button.DrawItem(&item);
    nLeft = nRight = 0;
    for (int y = 0; y < rc.bottom; y++)
    {
        for (int x = 0; x < rc.right; x++)
        {
            COLORREF c = GetPixel(hMemory, x, y);
            if (GetRValue(c) + GetGValue(c) + GetBValue(c) < 200)
            {
                (x < rc.right / 2 ? nLeft : nRight)++;
            }
        }
    }
    SelectObject(hMemory, hOld);
    DeleteObject(hBitmap);
    DeleteDC(hMemory);
    ReleaseDC(hButton, hScreen);
}
} // namespace

namespace
{
class CountingStaticButton : public CStaticButton
{
public:
    void DrawItem(LPDRAWITEMSTRUCT pItem) override
    {
        m_nDrawn++;
        CStaticButton::DrawItem(pItem);
    }
    int m_nDrawn = 0;
};
} // namespace

TEST(StaticButtonTest, DrawsItsTextLikeAStatic)
{
    struct Case
    {
        const wchar_t* pszText;
        bool bRightToLeft;
    };
    for (const Case& c : {Case{L"Korva", false}, Case{L"\x062A\x062B\x0628\x064A\x062A", true}})
    {
        CProgressDialog dialog(IDD_PROGRESS);
        ASSERT_TRUE(dialog.Create(IDD_PROGRESS));
        dialog.ShowWindow(SW_SHOW);
        HWND hButton = CreateWindowExW(0, L"BUTTON", c.pszText, WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 10, 90,
                                       200, 20, dialog.GetSafeHwnd(), nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, hButton);
        // A font with Hebrew and Arabic letters (Wine's dialog font has none).
        HFONT hFont = CreateFontW(-14, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0,
                                  L"DejaVu Sans");
        SendMessageW(hButton, WM_SETFONT, reinterpret_cast<WPARAM>(hFont), TRUE);
        CountingStaticButton button;
        ASSERT_TRUE(button.SubclassWindow(hButton));
        // A theme change reopens the theme and leaves the button working.
        SendMessageW(hButton, WM_THEMECHANGED, 0, 0);
        InvalidateRect(hButton, nullptr, TRUE);
        UpdateWindow(hButton);
        PumpMessages();
        int nLeft = 0;
        int nRight = 0;
        // The parent hands WM_DRAWITEM back to the button.
        EXPECT_GT(button.m_nDrawn, 0);
        drawAndCount(button, hButton, nLeft, nRight);
        // Left-aligned text, or right-aligned for right-to-left text.
        EXPECT_GT(c.bRightToLeft ? nRight : nLeft, 5) << Narrow(c.pszText) << " " << nLeft << " " << nRight;
        EXPECT_EQ(0, c.bRightToLeft ? nLeft : nRight) << Narrow(c.pszText);
        dialog.DestroyWindow();
        EXPECT_EQ(nullptr, button.GetSafeHwnd());
        DeleteObject(hFont);
    }
}
