// CRNLocalizeUtility: the language tag of the POSIX locale that the environment names.
#include "RNLocalizeUtility.h"

#include <cstdlib>

namespace
{
bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The letters that start the text, lower or upper case; stops at anything else.
CRNString letters(const char*& p, bool bUpper)
{
    CRNString str(RN_ENCODING_UTF8);
    for (; isLetter(*p); ++p)
        str.AppendChar(bUpper ? RNToUpperAscii(*p) : RNToLowerAscii(*p));
    return str;
}
} // namespace

// The locale name as POSIX resolves the messages category: LC_ALL, LC_MESSAGES, LANG, the
// first that is set and not empty. "ja_JP.UTF-8@x" gives "ja-JP"; "C", "POSIX" and names
// that do not begin with a language give an empty tag. The locale id is not looked at:
// the environment is the only locale a POSIX process has.
CRNString CRNLocalizeUtility::getUserLanguageTag(RN_ULONG)
{
    const char* szName = nullptr;
    for (const char* szVariable : {"LC_ALL", "LC_MESSAGES", "LANG"})
    {
        szName = std::getenv(szVariable);
        if (szName != nullptr && szName[0] != '\0')
            break;
    }
    CRNString strTag(RN_ENCODING_UTF8);
    if (szName == nullptr)
        return strTag;
    const char* p = szName;
    CRNString strLanguage = letters(p, false);
    if (strLanguage.GetLength() < 2 || strLanguage.GetLength() > 3 || (*p != '\0' && *p != '_' && *p != '.' && *p != '@'))
        return strTag;
    strTag = strLanguage;
    if (*p == '_')
    {
        ++p;
        CRNString strCountry = letters(p, true);
        if (strCountry.GetLength() > 0 && (*p == '\0' || *p == '.' || *p == '@'))
        {
            strTag.AppendChar('-');
            strTag.Append(strCountry);
        }
    }
    return strTag;
}
