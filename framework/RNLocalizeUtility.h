// CRNLocalizeUtility, the lookup of a file among the language folders under a root folder.
#pragma once

#include "RNCMTypes.h"
#include "RNString.h"
#include "RNTypes.h"

#include <list>

// The locale ids that getUserLanguageTag takes (the system's own values).
enum : RN_ULONG
{
    RN_LOCALE_USER_DEFAULT = 0x0400,
    RN_LOCALE_SYSTEM_DEFAULT = 0x0800,
};

// Define files may exist once per language, each copy in a folder named after a language
// tag ("ja-JP", "ja", "en-US") under one root folder, with a folder of defaults beside
// them. FindLocalizedFile answers the copy to use. Since define data carries scripts, no
// lookup leaves the root: a relative root (or an empty one) lies under the program's
// folder, never the current folder, and a file name or language tag that is absolute or
// holds a ".." segment is refused.
class CRNLocalizeUtility
{
public:
    // Empty folders; the language list holds the tag of the system's default locale,
    // even when that tag is empty.
    CRNLocalizeUtility();
    CRNLocalizeUtility(const CRNLocalizeUtility& other);
    virtual ~CRNLocalizeUtility();

    virtual void SetRootDir(RN_CONST_STR szRootDir);
    virtual CRNString* GetRootDir();
    // A folder name under the root, or a relative path.
    virtual void SetDefaultLangDir(RN_CONST_STR szDefaultLangDir);
    virtual CRNString* GetDefaultLangDir();
    // Appends the tag as given (an empty tag too).
    virtual void SetLanguage(RN_CONST_STR szLanguage);
    // Splits the text at every "," and appends the pieces that are not empty, unchanged;
    // clears the list first unless bAppend.
    virtual void SetLanguageList(RN_CONST_STR szLanguageList, bool bAppend);
    // The tags joined by ",", a "," only after a text that is not empty so far.
    virtual CRNString GetLanguageListText() const;
    virtual CRNLocalizeUtility& operator=(const CRNLocalizeUtility& other);
    // For each tag in order: root/tag/name, then root/language/name for a tag with a "-"
    // after its first character; the first that exists as a file or folder is the answer.
    // Else root/default folder/name, untested. A name or tag that would leave the root
    // raises ERNOpenException (the name, code 5: access denied).
    virtual CRNString FindLocalizedFile(RN_CONST_STR szFileName) const;

    const CRNString* GetRootDir() const { return &m_strRootDir; }
    const CRNString* GetDefaultLangDir() const { return &m_strDefaultLangDir; }
    const std::list<CRNString>& GetLanguages() const { return m_languages; }

    // The ISO 639 language name of the locale, with "-" and its ISO 3166 country name
    // when it has one; empty when the system gives no language.
    static CRNString getUserLanguageTag(RN_ULONG nLocale);
    // The root as the lookups use it: an absolute root as set, a relative or empty one
    // under the program's folder.
    CRNString GetEffectiveRootDir() const;
    // True when the name is absolute (a leading "\" or "/", or a drive) or has a ".."
    // segment between separators of either kind.
    static bool LeavesFolder(RN_CONST_STR szName);
    // True when the path starts at a root of this system: a drive, a share or a leading
    // separator ("/" counts on Windows as well, as its file calls take it).
    static bool IsAbsolutePath(const CRNString& strPath);

private:
    std::list<CRNString> m_languages;
    CRNString m_strRootDir;
    CRNString m_strDefaultLangDir;
};
