// The progress window object: its two templates, the texts of the worker's messages, the
// blink timer and a window that the user cannot close.
#include "LangControl.h"
#include "ProgramTestFixture.h"
#include "ProgressDialog.h"
#include "Resource.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
// The window's own picture control (the banner), found by its style.
HWND findBanner(HWND hDialog)
{
    for (HWND h = GetWindow(hDialog, GW_CHILD); h != nullptr; h = GetWindow(h, GW_HWNDNEXT))
    {
        if ((GetWindowLongPtrW(h, GWL_STYLE) & SS_TYPEMASK) == SS_BITMAP)
        {
            return h;
        }
    }
    return nullptr;
}

// A rectangle mapped from hFrom's coordinates to hTo's (null: the screen's), its left side
// the smaller number; a mirrored window's coordinates run from the right.
RECT mapRect(RECT rc, HWND hFrom, HWND hTo)
{
    MapWindowPoints(hFrom, hTo, reinterpret_cast<POINT*>(&rc), 2);
    if (rc.left > rc.right)
    {
        std::swap(rc.left, rc.right);
    }
    return rc;
}

// A control's rectangle in the dialog's own coordinates.
RECT controlRect(HWND hDialog, HWND hControl)
{
    RECT rc;
    GetWindowRect(hControl, &rc);
    return mapRect(rc, nullptr, hDialog);
}

// The client area of a window on the screen.
RECT clientOnScreen(HWND hWnd)
{
    RECT rc;
    GetClientRect(hWnd, &rc);
    return mapRect(rc, hWnd, nullptr);
}

struct ExpectedTexts
{
    CString strTitle;
    CString strStatus;
    CString strPercent;
};

ExpectedTexts languageTexts()
{
    CLangControl lang(L"");
    return {lang.GetString(LANG_KEY_TITLE), lang.GetString(LANG_KEY_STATUS),
            lang.GetString(LANG_KEY_PERCENT)};
}
} // namespace

TEST(ProgressDialogTest, TemplatesAndInitialState)
{
    struct Case
    {
        UINT nTemplate;
        bool bMirrored;
        RECT rcPercent;
    };
    const Case cases[] = {{IDD_PROGRESS, false, {9, 78, 238, 86}},
                          {IDD_PROGRESS_RTL, true, {10, 79, 239, 87}}};
    ExpectedTexts texts = languageTexts();
    ASSERT_FALSE(texts.strTitle.IsEmpty()) << "LangFile.txt beside the tests has no title";
    for (const Case& c : cases)
    {
        CProgressDialog dialog(c.nTemplate);
        ASSERT_TRUE(dialog.Create(c.nTemplate));
        HWND hWnd = dialog.GetSafeHwnd();
        LONG_PTR nExStyle = GetWindowLongPtrW(hWnd, GWL_EXSTYLE);
        EXPECT_EQ(c.bMirrored, (nExStyle & WS_EX_LAYOUTRTL) != 0) << c.nTemplate;
        EXPECT_EQ(texts.strTitle.Str(), dialog.GetWindowText().Str());
        EXPECT_FALSE(IsWindowVisible(hWnd));

        // The cancel button is hidden and disabled, the close command greyed.
        HWND hCancel = GetDlgItem(hWnd, IDCANCEL);
        ASSERT_NE(nullptr, hCancel);
        EXPECT_FALSE(IsWindowVisible(hCancel));
        EXPECT_FALSE(IsWindowEnabled(hCancel));
        UINT nClose = GetMenuState(GetSystemMenu(hWnd, FALSE), SC_CLOSE, MF_BYCOMMAND);
        EXPECT_TRUE(nClose & MF_GRAYED);

        HWND hBar = GetDlgItem(hWnd, IDC_PROGRESS_BAR);
        EXPECT_EQ(0, SendMessageW(hBar, PBM_GETRANGE, TRUE, 0));
        EXPECT_EQ(100, SendMessageW(hBar, PBM_GETRANGE, FALSE, 0));
        EXPECT_EQ(0, SendMessageW(hBar, PBM_GETPOS, 0, 0));

        // The banner begins at the client area's top left corner on the screen, the mirrored
        // window's too: its picture is not mirrored, so it shows there what the normal window
        // shows, whatever width the dialog font gives the window. The percentage line is
        // where the template puts it.
        HWND hBanner = findBanner(hWnd);
        ASSERT_NE(nullptr, hBanner);
        RECT rcActual = controlRect(hWnd, hBanner);
        // A bitmap control takes the size of its bitmap (580 x 47) instead of the template's.
        EXPECT_EQ(580, rcActual.right - rcActual.left);
        EXPECT_EQ(47, rcActual.bottom - rcActual.top);
        RECT rcClient = clientOnScreen(hWnd);
        RECT rcOnScreen;
        GetWindowRect(hBanner, &rcOnScreen);
        EXPECT_EQ(rcClient.left, rcOnScreen.left) << c.nTemplate;
        EXPECT_EQ(rcClient.top, rcOnScreen.top) << c.nTemplate;
        RECT rcPercent = c.rcPercent;
        MapDialogRect(hWnd, &rcPercent);
        rcActual = controlRect(hWnd, GetDlgItem(hWnd, IDC_PERCENT_TEXT));
        EXPECT_EQ(rcPercent.left, rcActual.left);
        EXPECT_EQ(rcPercent.top, rcActual.top);

        // Centred over the desktop.
        RECT rcDesktop;
        RECT rcWindow;
        GetWindowRect(GetDesktopWindow(), &rcDesktop);
        GetWindowRect(hWnd, &rcWindow);
        EXPECT_NEAR((rcDesktop.left + rcDesktop.right) / 2, (rcWindow.left + rcWindow.right) / 2, 1);
        EXPECT_NEAR((rcDesktop.top + rcDesktop.bottom) / 2, (rcWindow.top + rcWindow.bottom) / 2, 1);
    }
}

TEST(ProgressDialogTest, MessagesShowTheWorkersValues)
{
    ExpectedTexts texts = languageTexts();
    CProgressDialog dialog(IDD_PROGRESS);
    ASSERT_TRUE(dialog.Create(IDD_PROGRESS));
    dialog.ShowWindow(SW_SHOW);
    HWND hBar = dialog.GetDlgItem(IDC_PROGRESS_BAR);

    // Start: the status line blinks the start text, 1000 ms shown and 300 ms blank.
    dialog.PostMessage(UWM_PROGRESS_START);
    PumpMessages();
    EXPECT_TRUE(dialog.IsBlinkPhase());
    EXPECT_EQ(texts.strTitle.Str(), dialog.GetDlgItemText(IDC_STATUS_TEXT).Str());
    dialog.SendMessage(WM_TIMER, PROGRESS_BLINK_TIMER);
    EXPECT_FALSE(dialog.IsBlinkPhase());
    EXPECT_EQ(L"", dialog.GetDlgItemText(IDC_STATUS_TEXT).Str());
    dialog.SendMessage(WM_TIMER, PROGRESS_BLINK_TIMER);
    EXPECT_TRUE(dialog.IsBlinkPhase());
    EXPECT_EQ(texts.strTitle.Str(), dialog.GetDlgItemText(IDC_STATUS_TEXT).Str());
    // Other timers leave the line alone.
    dialog.SendMessage(WM_TIMER, 7);
    EXPECT_TRUE(dialog.IsBlinkPhase());

    // A product: its name in the status line, 0 per cent in the percentage line.
    dialog.SetProductName(L"Printer Driver");
    dialog.PostMessage(UWM_PROGRESS_SETTEXT);
    PumpMessages();
    EXPECT_EQ(CLangControl::FormatText(texts.strStatus, L"Printer Driver").Str(),
              dialog.GetDlgItemText(IDC_STATUS_TEXT).Str());
    EXPECT_EQ(CLangControl::FormatText(texts.strPercent, L"0%").Str(),
              dialog.GetDlgItemText(IDC_PERCENT_TEXT).Str());

    struct Case
    {
        int nPercent;
        const wchar_t* pszText;
    };
    for (const Case& c : {Case{33, L"33%"}, Case{100, L"100%"}})
    {
        EXPECT_TRUE(dialog.PostPercent(L"Printer Driver", c.nPercent));
        PumpMessages();
        EXPECT_EQ(c.nPercent, SendMessageW(hBar, PBM_GETPOS, 0, 0));
        EXPECT_EQ(CLangControl::FormatText(texts.strPercent, c.pszText).Str(),
                  dialog.GetDlgItemText(IDC_PERCENT_TEXT).Str());
    }
}

TEST(ProgressDialogTest, UserCannotCloseIt)
{
    CProgressDialog dialog(IDD_PROGRESS);
    ASSERT_TRUE(dialog.Create(IDD_PROGRESS));
    dialog.ShowWindow(SW_SHOW);
    HWND hWnd = dialog.GetSafeHwnd();
    EXPECT_TRUE(dialog.PostPercent(L"A", 10));

    // Esc through the dialog manager, Alt+F4's close command, the close message and the
    // cancel command itself.
    MSG esc = {hWnd, WM_KEYDOWN, VK_ESCAPE, 0, 0, {0, 0}};
    IsDialogMessageW(hWnd, &esc);
    PumpMessages();
    EXPECT_TRUE(IsWindow(hWnd));
    SendMessageW(hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    SendMessageW(hWnd, WM_CLOSE, 0, 0);
    SendMessageW(hWnd, WM_COMMAND, IDCANCEL, 0);
    PumpMessages();
    EXPECT_TRUE(IsWindow(hWnd));
    EXPECT_TRUE(IsWindowVisible(hWnd));
    EXPECT_EQ(hWnd, dialog.GetSafeHwnd());
    EXPECT_TRUE(dialog.IsCancelRequested());
    // The request reaches the worker through PostPercent, and the run goes on.
    EXPECT_FALSE(dialog.PostPercent(L"A", 20));
    PumpMessages();
    EXPECT_EQ(20, SendMessageW(dialog.GetDlgItem(IDC_PROGRESS_BAR), PBM_GETPOS, 0, 0));
}

TEST(ProgressDialogTest, PostPercentWithoutWindowPostsNothing)
{
    CProgressDialog dialog(IDD_PROGRESS);
    EXPECT_TRUE(dialog.PostPercent(L"A", 50));
    EXPECT_EQ(0, dialog.GetPercent());
    EXPECT_EQ(L"", dialog.GetProductName().Str());
}

TEST(ProgressDialogTest, BlinkTimerUntilAProductIsNamed)
{
    CLangControl lang(L"");
    const std::wstring strTitle = lang.GetString(LANG_KEY_TITLE).Str();
    CProgressDialog dialog(IDD_PROGRESS);
    ASSERT_TRUE(dialog.Create(IDD_PROGRESS));
    dialog.ShowWindow(SW_SHOW);
    dialog.PostMessage(UWM_PROGRESS_START);
    struct Tick
    {
        DWORD nTime;
        std::wstring strStatus;
    };
    std::vector<Tick> arrTicks;
    DWORD nStart = GetTickCount();
    // Three blinks; the name comes once the text is shown again, whenever a busy machine lets
    // that be; then longer than the text stays shown, in which no tick may come.
    const size_t nTicks = 6;
    bool bNamed = false;
    DWORD nNamed = 0;
    while (bNamed ? GetTickCount() - nNamed < 1500 : GetTickCount() - nStart < TestWaitMs(30000))
    {
        if (!bNamed && arrTicks.size() == nTicks)
        {
            dialog.SetProductName(L"Driver");
            dialog.PostMessage(UWM_PROGRESS_SETTEXT);
            bNamed = true;
            nNamed = GetTickCount();
        }
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
            if (msg.message == WM_TIMER && msg.hwnd == dialog.GetSafeHwnd())
            {
                arrTicks.push_back({GetTickCount() - nStart, dialog.GetDlgItemText(IDC_STATUS_TEXT).Str()});
            }
        }
        Sleep(5);
    }
    // Shown 1000 ms, blank 300 ms, shown again; the product's name ends the blinking. A timer
    // never comes early, and a busy machine only makes it late: the shortest of the three
    // blinks tells the two times apart.
    ASSERT_EQ(nTicks, arrTicks.size());
    DWORD nShortestShown = ~0u, nShortestBlank = ~0u, nPrevious = 0;
    for (size_t i = 0; i < nTicks; ++i)
    {
        SCOPED_TRACE(i);
        const bool bBlanked = i % 2 == 0;
        const DWORD nTime = arrTicks[i].nTime - nPrevious;
        nPrevious = arrTicks[i].nTime;
        EXPECT_EQ(bBlanked ? L"" : strTitle, arrTicks[i].strStatus);
        EXPECT_GE(nTime, bBlanked ? 980u : 280u);
        DWORD& nShortest = bBlanked ? nShortestShown : nShortestBlank;
        nShortest = std::min(nShortest, nTime);
    }
    EXPECT_LT(nShortestBlank, 650u);
    EXPECT_LT(nShortestShown, 1650u);
    EXPECT_EQ(CLangControl::FormatText(lang.GetString(LANG_KEY_STATUS), L"Driver").Str(),
              dialog.GetDlgItemText(IDC_STATUS_TEXT).Str());
}
