// CDialog: a modeless dialog created from a template resource.
#pragma once

#include "DataExchange.h"

class CDialog : public CWnd
{
public:
    CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr)
        : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd)
    {
    }
    ~CDialog() override;

    // Creates the window from template nIDTemplate of the program's resources.
    BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    // Runs DoDataExchange in the given direction.
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

    virtual BOOL OnInitDialog();
    // The cancel command (IDCANCEL, also what closing the window asks for): the base
    // destroys the window.
    virtual void OnCancel();

protected:
    virtual void DoDataExchange(CDataExchange*) {}
    virtual void OnTimer(UINT_PTR) {}
    // The dialog's message map: TRUE when the message was handled, with *pResult its result.
    virtual BOOL OnWndMsg(UINT nMsg, WPARAM wParam, LPARAM lParam, LRESULT* pResult);

    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;

private:
    static INT_PTR CALLBACK dialogProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);
};
