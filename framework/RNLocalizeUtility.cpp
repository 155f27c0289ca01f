// CRNLocalizeUtility: language list, localized lookup under the root, and the check that keeps names inside it.
#include "RNLocalizeUtility.h"

#include "RNException.h"
#include "RNFilePath.h"

namespace
{
// Finds the copy of a file to use for the preferred languages, by trying a list of language tags
// as folder names under a root and then a default folder. The constructor seeds the list with the
// system's tag, and the setters extend or replace it. FindLocalizedFile works out the root and
// walks the list afresh on each call, so a change counts from the next lookup. It passes the file
// name and each tag it reaches through LeavesFolder before joining them into a path. No lock is
// taken here.
bool isSeparator(char c)
{
    return c == '\\' || c == '/';
}

CRNString utf8(RN_CONST_STR szText)
{
    CRNString str(RN_ENCODING_UTF8);
    str.AssignText(szText);
    return str;
}

// Throws a pointer, as the framework's exceptions are caught by pointer. A null or empty name
// passes, since LeavesFolder answers false for it.
void refuseLeaving(RN_CONST_STR szName)
{
    if (CRNLocalizeUtility::LeavesFolder(szName))
        throw new ERNOpenException(RN_MODULE_CMAPI, "RNLocalizeUtility", __LINE__, szName, RN_ERROR_ACCESS_DENIED);
}
} // namespace

CRNLocalizeUtility::CRNLocalizeUtility() : m_strRootDir(RN_ENCODING_UTF8), m_strDefaultLangDir(RN_ENCODING_UTF8)
{
    SetLanguage(getUserLanguageTag(RN_LOCALE_SYSTEM_DEFAULT).GetBuffer());
}

// Copies the list as it is and does not add the system's tag again, unlike the default
// constructor.
CRNLocalizeUtility::CRNLocalizeUtility(const CRNLocalizeUtility& other)
    : m_languages(other.m_languages), m_strRootDir(other.m_strRootDir), m_strDefaultLangDir(other.m_strDefaultLangDir)
{
}

CRNLocalizeUtility::~CRNLocalizeUtility() = default;

void CRNLocalizeUtility::SetRootDir(RN_CONST_STR szRootDir)
{
    m_strRootDir.AssignText(szRootDir);
}

CRNString* CRNLocalizeUtility::GetRootDir()
{
    return &m_strRootDir;
}

void CRNLocalizeUtility::SetDefaultLangDir(RN_CONST_STR szDefaultLangDir)
{
    m_strDefaultLangDir.AssignText(szDefaultLangDir);
}

CRNString* CRNLocalizeUtility::GetDefaultLangDir()
{
    return &m_strDefaultLangDir;
}

void CRNLocalizeUtility::SetLanguage(RN_CONST_STR szLanguage)
{
    m_languages.push_back(utf8(szLanguage));
}

void CRNLocalizeUtility::SetLanguageList(RN_CONST_STR szLanguageList, bool bAppend)
{
    if (!bAppend)
        m_languages.clear();
    CRNString strList = utf8(szLanguageList);
    RN_LONG nStart = 0;
    // For "ja-JP,,en" (length 9) the commas at 5 and 6 give "ja-JP" from 0 to 5, an empty piece at
    // 6 that is skipped, and "en" from 7 to 9.
    while (nStart <= strList.GetLength())
    {
        RN_LONG nComma = strList.FindChar(',', nStart);
        RN_LONG nEnd = nComma < 0 ? strList.GetLength() : nComma;
        if (nEnd > nStart)
            m_languages.push_back(strList.Mid(nStart, nEnd - nStart));
        // Without this exit the -1 of a failed search would set nStart back to 0 and the loop
        // would never end.
        if (nComma < 0)
            break;
        nStart = nComma + 1;
    }
}

CRNString CRNLocalizeUtility::GetLanguageListText() const
{
    CRNString strText(RN_ENCODING_UTF8);
    for (const CRNString& strTag : m_languages)
    {
        if (strText.GetLength() > 0)
            strText.AppendChar(',');
        strText.Append(strTag);
    }
    return strText;
}

CRNLocalizeUtility& CRNLocalizeUtility::operator=(const CRNLocalizeUtility& other)
{
    // On self-assignment the strings would be assigned from their own buffers.
    if (&other != this)
    {
        m_strRootDir.AssignText(other.m_strRootDir.GetBuffer());
        m_strDefaultLangDir.AssignText(other.m_strDefaultLangDir.GetBuffer());
        m_languages = other.m_languages;
    }
    return *this;
}

bool CRNLocalizeUtility::IsAbsolutePath(const CRNString& strPath)
{
    return RNGetPathRootLength(strPath) > 0 || (strPath.GetLength() > 0 && strPath.GetAt(0) == '/');
}

CRNString CRNLocalizeUtility::GetEffectiveRootDir() const
{
    if (IsAbsolutePath(m_strRootDir))
        return m_strRootDir;
    CRNString strProgram = RNGetModuleDirectory();
    if (m_strRootDir.GetLength() == 0)
        return strProgram;
    return RNPathCombine(strProgram.GetBuffer(), m_strRootDir.GetBuffer());
}

CRNString CRNLocalizeUtility::FindLocalizedFile(RN_CONST_STR szFileName) const
{
    refuseLeaving(szFileName);
    const CRNString strRoot = GetEffectiveRootDir();
    for (const CRNString& strTag : m_languages)
    {
        // Tags are checked when the search reaches them, not when they are added, so a bad tag
        // behind a match raises nothing.
        refuseLeaving(strTag.GetBuffer());
        CRNString strCandidate =
            RNPathCombine(RNPathCombine(strRoot.GetBuffer(), strTag.GetBuffer()).GetBuffer(), szFileName);
        if (RNFileExists(strCandidate.GetBuffer(), RN_FILE_KIND_ANY))
            return strCandidate;
        RN_LONG nHyphen = strTag.FindChar('-');
        // "ja-JP" has its hyphen at 2 and falls back to "ja"; a tag that starts with a hyphen has
        // no language part to try.
        if (nHyphen > 0)
        {
            CRNString strLanguage = strTag.Mid(0, nHyphen);
            strCandidate =
                RNPathCombine(RNPathCombine(strRoot.GetBuffer(), strLanguage.GetBuffer()).GetBuffer(), szFileName);
            if (RNFileExists(strCandidate.GetBuffer(), RN_FILE_KIND_ANY))
                return strCandidate;
        }
    }
    return RNPathCombine(RNPathCombine(strRoot.GetBuffer(), m_strDefaultLangDir.GetBuffer()).GetBuffer(), szFileName);
}

bool CRNLocalizeUtility::LeavesFolder(RN_CONST_STR szName)
{
    if (szName == nullptr || szName[0] == '\0')
        return false;
    // A leading separator (a root or a share) or a drive ("C:", "C:\") is absolute.
    if (isSeparator(szName[0]) || (szName[1] == ':' && ((szName[0] | 0x20) >= 'a' && (szName[0] | 0x20) <= 'z')))
        return true;
    // In "ja/../x" the second segment starts at 3 and ends at 5, so its length is 2 and both
    // characters are dots. A name such as "a..b" passes, because its segment is 4 long.
    const char* pSegment = szName;
    for (const char* p = szName;; ++p)
    {
        if (*p == '\0' || isSeparator(*p))
        {
            // Tested before the end of the text returns false, so that a closing ".." as in
            // "ja/.." is caught too.
            if (p - pSegment == 2 && pSegment[0] == '.' && pSegment[1] == '.')
                return true;
            if (*p == '\0')
                return false;
            pSegment = p + 1;
        }
    }
}
