// CRNLocalizeUtility: the language tag of a Windows locale, from its ISO 639 and ISO 3166 names.
#include "RNLocalizeUtility.h"

#include <windows.h>

namespace
{
// The locale's text of that kind in UTF-8; empty when the call fails or gives nothing.
CRNString localeText(LCID nLocale, LCTYPE nType)
{
    WCHAR szBuffer[260] = {};
    CRNString strText(RN_ENCODING_UTF8);
    if (GetLocaleInfoW(nLocale, nType, szBuffer, 260) <= 0 || szBuffer[0] == L'\0')
        return strText;
    szBuffer[259] = L'\0';
    CRNString strWide(RN_ENCODING_UTF16LE);
    strWide.AssignWide(reinterpret_cast<const RN_WCHAR*>(szBuffer));
    return strWide.Convert(RN_ENCODING_UTF8);
}
} // namespace

CRNString CRNLocalizeUtility::getUserLanguageTag(RN_ULONG nLocale)
{
    CRNString strTag = localeText(static_cast<LCID>(nLocale), LOCALE_SISO639LANGNAME);
    if (strTag.GetLength() == 0)
        return strTag;
    CRNString strCountry = localeText(static_cast<LCID>(nLocale), LOCALE_SISO3166CTRYNAME);
    if (strCountry.GetLength() > 0)
    {
        strTag.AppendChar('-');
        strTag.Append(strCountry);
    }
    return strTag;
}
