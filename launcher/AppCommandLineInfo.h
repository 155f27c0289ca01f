// CAppCommandLineInfo: Selvane's command line: /LFP <control file>, /PSM, /W <hex>.
#pragma once

#include "CommandLineInfo.h"
#include "FrameString.h"

class CAppCommandLineInfo : public CCommandLineInfo
{
public:
    void ParseParam(LPCWSTR pszParam, BOOL bFlag, BOOL bLast) override;

    const CString& GetLogFile() const { return m_strLogFile; }
    bool IsNoWindow() const { return m_bNoWindow; }
    DWORD GetWValue() const { return m_nWValue; }

private:
    // The last of LFP and W seen; a plain argument is that flag's value.
    CString m_strPendingFlag;
    CString m_strLogFile;
    // Accepted for the front end's sake; it changes nothing.
    DWORD m_nWValue = 0;
    bool m_bNoWindow = false;
};
