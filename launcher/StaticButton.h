// CStaticButton: an owner-drawn button that looks like a themed static text.
#pragma once

#include "Button.h"

#include <uxtheme.h>

class CStaticButton : public CButton
{
public:
    CStaticButton() = default;
    ~CStaticButton() override;

    void DrawItem(LPDRAWITEMSTRUCT pItem) override;

protected:
    void PreSubclassWindow() override;
    LRESULT WindowProc(UINT nMsg, WPARAM wParam, LPARAM lParam) override;

private:
    void openTheme();

    HMODULE m_hThemeLibrary = nullptr;
    HTHEME m_hTheme = nullptr;
    CString m_strText;
};
