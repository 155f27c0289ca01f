// CAppCommandLineInfo: Selvane's command line: /LFP <control file>, /PSM, /W <hex>.
#include "AppCommandLineInfo.h"

#include <cwchar>

namespace
{
// Raises only the letters of pszParam, so pszName must be given in capitals. Both must end
// together: "lfp" matches "LFP", but "LF" and "LFPX" do not.
bool isFlag(LPCWSTR pszParam, LPCWSTR pszName)
{
    for (; *pszParam != L'\0' && *pszName != L'\0'; pszParam++, pszName++)
    {
        wchar_t ch = *pszParam;
        if (ch >= L'a' && ch <= L'z')
        {
            ch = static_cast<wchar_t>(ch - 32);
        }
        if (ch != *pszName)
        {
            return false;
        }
    }
    return *pszParam == L'\0' && *pszName == L'\0';
}
} // namespace

void CAppCommandLineInfo::ParseParam(LPCWSTR pszParam, BOOL bFlag, BOOL)
{
    if (bFlag)
    {
        if (isFlag(pszParam, L"LFP"))
        {
            m_strPendingFlag = L"LFP";
        }
        else if (isFlag(pszParam, L"W"))
        {
            m_strPendingFlag = L"W";
        }
        else if (isFlag(pszParam, L"PSM"))
        {
            m_bNoWindow = true;
        }
        return;
    }
    // The pending flag stays set after its value, so a second plain argument replaces the first;
    // one that comes before LFP or W is ignored.
    if (m_strPendingFlag == L"LFP")
    {
        m_strLogFile = pszParam;
    }
    else if (m_strPendingFlag == L"W")
    {
        unsigned int nValue = 0;
        // Text that does not begin with a hex number leaves the earlier value in place.
        if (swscanf(pszParam, L"%X", &nValue) == 1)
        {
            m_nWValue = nValue;
        }
    }
}
