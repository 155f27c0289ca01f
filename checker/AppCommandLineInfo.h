// CAppCommandLineInfo: Tarvick's command line: /F, /BFP, /LFP, /LID and /ULP, each with a value.
#pragma once

#include "CommandLineInfo.h"
#include "FrameString.h"

class CAppCommandLineInfo : public CCommandLineInfo
{
public:
    ~CAppCommandLineInfo() override;

    void ParseParam(LPCWSTR pszParam, BOOL bFlag, BOOL bLast) override;
    // TRUE after ParseParam has taken a value of ULP, and for the argument right after the
    // flag ULP whatever it looks like: a password that begins with "/" or "-" is read as a
    // flag (and spoils the line), but it is still the password.
    BOOL IsSecretParam() const override { return m_bSecretParam; }

    // Valid, with a printer name, a base folder and a result file, and a language code
    // (when one is given) that is a plain language code.
    bool IsUsable() const;
    // Empties the password and overwrites the memory that held it.
    void WipePassword();

    CString m_strPrinterName;
    CString m_strBaseFolder;
    CString m_strResultFile;
    CString m_strUnlockPassword;
    // The last known flag seen, as written; a value goes to its field.
    CString m_strPendingFlag;
    int m_nValid = 1;
    CString m_strLanguageCode;

private:
    BOOL m_bSecretParam = FALSE;
    // The last argument was the flag ULP.
    bool m_bAfterPasswordFlag = false;
};
