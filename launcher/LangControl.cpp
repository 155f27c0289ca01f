// CLangControl: the display texts of the user's language, read from LangFile.txt.
#include "LangControl.h"

#include "CommonHelpers.h"

#include <string>
#include <vector>

namespace
{
// Primary language ids stand for the whole language; the lookup falls back to them.
const LanguageName kLanguageNames[] = {
    {0x0011, L"Japanese"},
    {0x0009, L"English"},
    {0x000C, L"French"},
    {0x0C0C, L"Canadian_French"},
    {0x0007, L"German"},
    {0x0010, L"Italian"},
    {0x0016, L"Portuguese"},
    {0x0416, L"Brazilian_Portuguese"},
    {0x000A, L"Spanish"},
    {0x2C0A, L"Mexican_Spanish"},
    {0x400A, L"Mexican_Spanish"},
    {0x340A, L"Mexican_Spanish"},
    {0x240A, L"Mexican_Spanish"},
    {0x140A, L"Mexican_Spanish"},
    {0x1C0A, L"Mexican_Spanish"},
    {0x300A, L"Mexican_Spanish"},
    {0x440A, L"Mexican_Spanish"},
    {0x100A, L"Mexican_Spanish"},
    {0x480A, L"Mexican_Spanish"},
    {0x080A, L"Mexican_Spanish"},
    {0x4C0A, L"Mexican_Spanish"},
    {0x180A, L"Mexican_Spanish"},
    {0x3C0A, L"Mexican_Spanish"},
    {0x280A, L"Mexican_Spanish"},
    {0x500A, L"Mexican_Spanish"},
    {0x540A, L"Mexican_Spanish"},
    {0x380A, L"Mexican_Spanish"},
    {0x200A, L"Mexican_Spanish"},
    {0x0013, L"Dutch"},
    {0x0019, L"Russian"},
    {0x0005, L"Czech"},
    {0x0006, L"Danish"},
    {0x000B, L"Finnish"},
    {0x000E, L"Hungarian"},
    {0x0014, L"Norwegian"},
    {0x0015, L"Polish"},
    {0x001D, L"Swedish"},
    {0x001F, L"Turkish"},
    {0x0008, L"Greek"},
    {0x0022, L"Ukrainian"},
    {0x0001, L"Arabic"},
    {0x0018, L"Romanian"},
    {0x001B, L"Slovak"},
    {0x0025, L"Estonian"},
    {0x0027, L"Lithuanian"},
    {0x0026, L"Latvian"},
    {0x0804, L"Chinese"},
    {0x0012, L"Korean"},
    {0x0004, L"Taiwan"},
    {0x001E, L"Thai"},
    {0x0002, L"Bulgarian"},
    {0x0003, L"Catalan"},
    {0x0000, nullptr},
};

// The key of each key number (0 to 47) and the size of the buffer it is read into,
// terminator included; a longer text is cut.
struct LangStringKey
{
    std::wstring strKey;
    DWORD nBufferSize;
};

// Keys 0 to 42 are String0 to String42, and 43 to 47 index the named keys: 45 gives kNamedKeys[2],
// InstallFolderPath. Nothing is checked here, so the caller must keep nKey within 0 to 47.
LangStringKey langStringKey(int nKey)
{
    static const wchar_t* const kNamedKeys[] = {L"String3Flag", L"ApplicationName", L"InstallFolderPath",
                                                L"SilentInstall", L"LastFirmVer"};
    if (nKey <= 42)
    {
        return {L"String" + std::to_wstring(nKey), nKey == 0 ? 257u : 4097u};
    }
    return {kNamedKeys[nKey - 43], nKey <= 44 ? 257u : 4097u};
}

bool equalsIgnoringAsciiCase(const std::wstring& a, const CString& b)
{
    // Equal lengths are settled first, so the loop can index both strings by i. Letters outside A
    // to Z must match exactly.
    if (static_cast<int>(a.size()) != b.GetLength())
    {
        return false;
    }
    for (size_t i = 0; i < a.size(); i++)
    {
        wchar_t x = a[i];
        wchar_t y = b[static_cast<int>(i)];
        x = (x >= L'A' && x <= L'Z') ? static_cast<wchar_t>(x + 32) : x;
        y = (y >= L'A' && y <= L'Z') ? static_cast<wchar_t>(y + 32) : y;
        if (x != y)
        {
            return false;
        }
    }
    return true;
}
} // namespace

CLangControl::CLangControl(const CString& strLanguageFile) : m_strLanguageName(GetUserLanguageName())
{
    if (!strLanguageFile.IsEmpty())
    {
        m_strLanguageFile = strLanguageFile;
        return;
    }
    CString strFolder;
    GetModuleDirectory(strFolder);
    // An empty folder, left by a failed lookup, gets no backslash, which would turn the name into
    // a path at the root of the current drive.
    if (!strFolder.IsEmpty() && strFolder[strFolder.GetLength() - 1] != L'\\')
    {
        strFolder += L'\\';
    }
    m_strLanguageFile = strFolder + L"LangFile.txt";
}

CString CLangControl::GetUserLanguageName()
{
    LANGID nId = GetUserDefaultLangID();
    CString strName = LanguageIdToName(nId);
    // The full id goes first, so that a regional row wins over its language: 0x0C0C finds
    // Canadian_French. An id without a row keeps only its low ten bits, the primary language:
    // 0x0407 becomes 0x0007, German.
    if (strName.IsEmpty())
    {
        strName = LanguageIdToName(static_cast<LANGID>(nId & 0x3FF));
    }
    return strName.IsEmpty() ? CString(L"English") : strName;
}

CString CLangControl::GetString(int nKey) const
{
    if (nKey < 0 || nKey >= LANG_KEY_COUNT)
    {
        return CString();
    }
    std::vector<std::wstring> arrSections;
    GetIniSectionNames(arrSections, m_strLanguageFile.Str());
    CString strText;
    for (const std::wstring& strSection : arrSections)
    {
        if (equalsIgnoringAsciiCase(strSection, m_strLanguageName))
        {
            LangStringKey key = langStringKey(nKey);
            // The section is asked for by m_strLanguageName, not by the spelling found in the
            // file, as the profile functions ignore case in section names.
            GetPrivateProfileStringW(m_strLanguageName, key.strKey.c_str(), L"",
                                     strText.GetBuffer(key.nBufferSize), key.nBufferSize, m_strLanguageFile);
            strText.ReleaseBuffer();
            break;
        }
    }
    convertEscapes(strText);
    return strText;
}

// Works in place, since each two-character escape becomes two characters: \r turns into two spaces
// and \n into a carriage return and line feed. The written text a\r\nb thus becomes a, two spaces,
// a line break and b. The conversion runs only for texts that hold a written \r.
void CLangControl::convertEscapes(CString& strText)
{
    if (strText.Find(L"\\r") < 0)
    {
        return;
    }
    for (int i = 0; i + 1 < strText.GetLength(); i++)
    {
        if (strText[i] == L'\\' && strText[i + 1] == L'r')
        {
            strText.SetAt(i, L' ');
            strText.SetAt(i + 1, L' ');
        }
        if (strText[i] == L'\\' && strText[i + 1] == L'n')
        {
            strText.SetAt(i, L'\r');
            strText.SetAt(i + 1, L'\n');
        }
    }
}

bool CLangControl::IsRightToLeft(const CString& strText)
{
    if (strText.IsEmpty())
    {
        return false;
    }
    std::vector<WORD> arrTypes(static_cast<size_t>(strText.GetLength()));
    // The length is passed instead of -1, which would classify the terminator too and need one
    // element more than arrTypes has.
    if (!GetStringTypeExW(GetSystemDefaultLCID(), CT_CTYPE2, strText, strText.GetLength(), arrTypes.data()))
    {
        return false;
    }
    for (WORD nType : arrTypes)
    {
        // CT_CTYPE2 classes are plain numbers, not bit flags: a mask test for C2_RIGHTTOLEFT (2)
        // would also accept C2_EUROPENUMBER (3), so any digit would make a text right-to-left.
        if (nType == C2_RIGHTTOLEFT)
        {
            return true;
        }
    }
    return false;
}

CString CLangControl::FormatText(const CString& strFormat, const CString& strValue)
{
    // Plain search and joining, not a printf call, so a stray "%" in a translated text cannot ask
    // for a missing argument. The inserted value is not searched again: a "%s" within it stays.
    int nAt = strFormat.Find(L"%s");
    if (nAt < 0)
    {
        return strFormat;
    }
    return strFormat.Left(nAt) + strValue + strFormat.Mid(nAt + 2);
}

const LanguageName* LanguageNameTable()
{
    return kLanguageNames;
}

CString LanguageIdToName(LANGID nLanguageId)
{
    CString strName;
    // The closing row's id of 0 ends the loop, so an nLanguageId of 0 finds nothing. The empty
    // result is what makes GetUserLanguageName fall back.
    for (const LanguageName* pRow = kLanguageNames; pRow->nId != 0; pRow++)
    {
        if (pRow->nId == nLanguageId)
        {
            strName = pRow->pszName;
        }
    }
    return strName;
}

BOOL GetModuleDirectory(CString& strFolder)
{
    // MAX_PATH is enough for most installations; a longer program path gets a larger buffer
    // instead of a cut one.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;)
    {
        DWORD nLength = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (nLength == 0)
        {
            return FALSE;
        }
        // A cut path comes back with the buffer's full size as its length, so only a smaller
        // length means that the path is whole.
        if (nLength < buffer.size())
        {
            break;
        }
        // Doubling from 260 gives 520, 1040 and so on to 33280, the first size past this limit; if
        // the path does not fit there either, the search for a size ends.
        if (buffer.size() >= 32768)
        {
            return FALSE;
        }
        buffer.resize(buffer.size() * 2);
    }
    std::wstring strResult;
    if (!GetDriveAndDirectory(strResult, buffer.data()))
    {
        return FALSE;
    }
    strFolder = strResult;
    return TRUE;
}
