// CProgressCtrl: a progress bar control (msctls_progress32).
#pragma once

#include "Wnd.h"

#include <commctrl.h>

class CProgressCtrl : public CWnd
{
public:
    void SetRange(short nLower, short nUpper) { SendMessage(PBM_SETRANGE, 0, MAKELPARAM(nLower, nUpper)); }
    // Returns the previous position.
    int SetPos(int nPos) { return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(nPos))); }
    int GetPos() { return static_cast<int>(SendMessage(PBM_GETPOS)); }
};
