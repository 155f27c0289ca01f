// CAppCommandLineInfo: Tarvick's command line: /F, /BFP, /LFP, /LID and /ULP, each with a value.
#include "AppCommandLineInfo.h"

#include "AnsiText.h"
#include "LanguageCode.h"

#include <cwchar>

namespace
{
// ParseParam accepts these in any letter case; each also needs a branch there, or its value would
// make the line invalid.
const wchar_t* const kFlags[] = {L"F", L"LID", L"BFP", L"LFP", L"ULP"};

bool isKnownFlag(LPCWSTR pszFlag)
{
    for (const wchar_t* pszKnown : kFlags)
    {
        if (_wcsicmp(pszFlag, pszKnown) == 0)
        {
            return true;
        }
    }
    return false;
}
} // namespace

CAppCommandLineInfo::~CAppCommandLineInfo()
{
    WipePassword();
}

void CAppCommandLineInfo::ParseParam(LPCWSTR pszParam, BOOL bFlag, BOOL)
{
    // Read before the next line overwrites it: in "/ULP /x", the second parameter is marked secret
    // although it arrives as a flag.
    m_bSecretParam = m_bAfterPasswordFlag ? TRUE : FALSE;
    m_bAfterPasswordFlag = bFlag && _wcsicmp(pszParam, L"ULP") == 0;
    if (bFlag)
    {
        if (isKnownFlag(pszParam))
        {
            // Stays set after its value, so "/F a b" ends with b as the printer name.
            m_strPendingFlag = pszParam;
        }
        else
        {
            m_nValid = 0;
        }
        return;
    }
    CString* pField = nullptr;
    if (_wcsicmp(m_strPendingFlag, L"F") == 0)
    {
        pField = &m_strPrinterName;
    }
    else if (_wcsicmp(m_strPendingFlag, L"LID") == 0)
    {
        pField = &m_strLanguageCode;
    }
    else if (_wcsicmp(m_strPendingFlag, L"BFP") == 0)
    {
        pField = &m_strBaseFolder;
    }
    else if (_wcsicmp(m_strPendingFlag, L"LFP") == 0)
    {
        pField = &m_strResultFile;
    }
    else if (_wcsicmp(m_strPendingFlag, L"ULP") == 0)
    {
        // A replaced password does not stay behind in memory.
        WipePassword();
        pField = &m_strUnlockPassword;
        // Marks later values too: in "/ULP a b", b does not directly follow the flag but still
        // replaces the password.
        m_bSecretParam = TRUE;
    }
    // A value came before any known flag.
    if (pField == nullptr)
    {
        m_nValid = 0;
        return;
    }
    *pField = pszParam;
}

bool CAppCommandLineInfo::IsUsable() const
{
    // The language code may be absent but not malformed; a missing password does not make the line
    // unusable.
    return m_nValid == 1 && !m_strPrinterName.IsEmpty() && !m_strBaseFolder.IsEmpty() &&
           !m_strResultFile.IsEmpty() && (m_strLanguageCode.IsEmpty() || IsLanguageCode(m_strLanguageCode));
}

void CAppCommandLineInfo::WipePassword()
{
    WipeString(m_strUnlockPassword);
}
