// CLangControl: the display texts of the user's language, read from LangFile.txt.
#pragma once

#include "FrameString.h"

// Key numbers of the texts the launcher shows.
enum
{
    LANG_KEY_TITLE = 0,
    LANG_KEY_STATUS = 37,
    LANG_KEY_PERCENT = 40,
    LANG_KEY_COUNT = 48
};

class CLangControl
{
public:
    // An empty path means LangFile.txt in the program's folder.
    explicit CLangControl(const CString& strLanguageFile);
    virtual ~CLangControl() = default;

    // The section name for the user's default language; "English" for an unknown one.
    static CString GetUserLanguageName();
    // The text of key number nKey (0 to 47) of the chosen language, with its escapes
    // converted; empty when the file, the section or the key is missing.
    CString GetString(int nKey) const;
    // TRUE when the text holds a right-to-left character.
    static bool IsRightToLeft(const CString& strText);
    // The language texts are formats with one "%s": the first "%s" becomes strValue,
    // every other character (any other "%" too) stays as written.
    static CString FormatText(const CString& strFormat, const CString& strValue);

    const CString& GetLanguageName() const { return m_strLanguageName; }
    const CString& GetLanguageFile() const { return m_strLanguageFile; }

private:
    static void convertEscapes(CString& strText);

    CString m_strLanguageName;
    CString m_strLanguageFile;
};

// A row of the language table: a language id and the section name it chooses.
struct LanguageName
{
    LANGID nId;
    const wchar_t* pszName;
};
// The language table, ended by a row whose id is 0; a name may stand in several rows.
const LanguageName* LanguageNameTable();

// The section name of a language id, empty when the table has none.
CString LanguageIdToName(LANGID nLanguageId);
// The drive and folder of the program file; FALSE, with strFolder unchanged, on failure.
BOOL GetModuleDirectory(CString& strFolder);
