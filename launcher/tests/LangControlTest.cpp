// Language texts: the language table, the choice of the user's language, reading and
// converting texts, the right-to-left test and the safe formatting of the texts.
#include "CommonHelpers.h"
#include "LangControl.h"
#include "ProgramTestFixture.h"

#include <gtest/gtest.h>

#include <set>

TEST(LangControlTest, LanguageIdToNameTable)
{
    struct Case
    {
        LANGID nId;
        const wchar_t* pszName;
    };
    const Case cases[] = {
        {0x0011, L"Japanese"},
        {0x0411, L""},
        {0x0009, L"English"},
        {0x0C0C, L"Canadian_French"},
        {0x040C, L""},
        {0x000C, L"French"},
        {0x0416, L"Brazilian_Portuguese"},
        {0x0816, L""},
        {0x0016, L"Portuguese"},
        {0x080A, L"Mexican_Spanish"},
        {0x200A, L"Mexican_Spanish"},
        {0x0C0A, L""},
        {0x000A, L"Spanish"},
        {0x0804, L"Chinese"},
        {0x0004, L"Taiwan"},
        {0x0404, L""},
        {0x0001, L"Arabic"},
        {0x0003, L"Catalan"},
        {0x0436, L""},
        {0x0036, L""},
        {0x0000, L""},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(std::wstring(c.pszName), LanguageIdToName(c.nId).Str()) << std::hex << c.nId;
    }
}

// The locale runs of the build start this test with a Unix locale, which gives Wine's
// user language, and name the expected section in LAUNCHER_EXPECT_LANGUAGE. ja_JP is
// 0x0411, found through its primary id; fr_CA is in the table itself; af_ZA (0x0436) is
// not, nor its primary id, so it falls back to English.
TEST(LangControlTest, UserLanguageName)
{
    std::wstring strExpected = EnvironmentValue(L"LAUNCHER_EXPECT_LANGUAGE");
    if (strExpected.empty())
    {
        GTEST_SKIP() << "run by the locale tests";
    }
    EXPECT_EQ(strExpected, CLangControl::GetUserLanguageName().Str()) << std::hex << GetUserDefaultLangID();
}

namespace
{
size_t countOf(const std::wstring& strText, const std::wstring& strPart)
{
    size_t nCount = 0;
    for (size_t nAt = strText.find(strPart); nAt != std::wstring::npos; nAt = strText.find(strPart, nAt + 1))
    {
        nCount++;
    }
    return nCount;
}
} // namespace

// The language file beside the program, as the build ships it, has the window's three texts
// for every name the table can choose: a language without them shows an empty window.
TEST(LangControlTest, ShippedFileHasTheWindowTextsOfEveryLanguage)
{
    std::wstring strFile = BinFolder() + L"LangFile.txt";
    ASSERT_EQ(0, ReadTextFile(strFile).compare(0, 2, "\xFF\xFE")) << "not UTF-16LE with a byte-order mark";
    std::vector<std::wstring> arrSections;
    ASSERT_GT(GetIniSectionNames(arrSections, strFile), 0);
    std::set<std::wstring> setChecked;
    for (const LanguageName* pRow = LanguageNameTable(); pRow->nId != 0; pRow++)
    {
        const std::wstring strName = pRow->pszName;
        if (!setChecked.insert(strName).second)
        {
            continue;
        }
        bool bListed = false;
        for (const std::wstring& strSection : arrSections)
        {
            bListed = bListed ||
                      CompareStringOrdinal(strSection.c_str(), -1, strName.c_str(), -1, TRUE) == CSTR_EQUAL;
        }
        EXPECT_TRUE(bListed) << Narrow(strName) << " has no section";
        auto text = [&](const wchar_t* pszKey)
        {
            wchar_t szText[4097] = L"";
            GetPrivateProfileStringW(strName.c_str(), pszKey, L"", szText, 4097, strFile.c_str());
            return std::wstring(szText);
        };
        const std::wstring strTitle = text(L"String0");
        EXPECT_FALSE(strTitle.empty()) << Narrow(strName);
        EXPECT_EQ(0u, countOf(strTitle, L"%")) << Narrow(strName) << ": the title is shown as it is";
        for (const wchar_t* pszKey : {L"String37", L"String40"})
        {
            // One "%s" and no other "%", which would be shown as written.
            const std::wstring strFormat = text(pszKey);
            EXPECT_EQ(1u, countOf(strFormat, L"%s")) << Narrow(strName) << " " << Narrow(pszKey);
            EXPECT_EQ(1u, countOf(strFormat, L"%")) << Narrow(strName) << " " << Narrow(pszKey);
        }
        // Only Arabic mirrors the window; a file read in the wrong encoding has no Arabic letters.
        EXPECT_EQ(strName == L"Arabic", CLangControl::IsRightToLeft(text(L"String37").c_str()))
            << Narrow(strName);
    }
    EXPECT_FALSE(setChecked.empty());
}

namespace
{
// Writes a language file as UTF-16LE with a byte-order mark.
void writeLanguageFile(const std::wstring& strPath, const std::wstring& strText)
{
    std::string strBytes = "\xFF\xFE";
    strBytes.append(reinterpret_cast<const char*>(strText.data()), strText.size() * sizeof(wchar_t));
    WriteTextFile(strPath, strBytes);
}

std::wstring lowerAscii(std::wstring str)
{
    for (wchar_t& ch : str)
    {
        if (ch >= L'A' && ch <= L'Z')
        {
            ch = static_cast<wchar_t>(ch + 32);
        }
    }
    return str;
}
} // namespace

TEST(LangControlTest, GetStringReadsTheUsersSectionInAnyCase)
{
    TempFolder temp;
    std::wstring strFile = temp.Path() + L"LangFile.txt";
    CLangControl lang(strFile.c_str());
    EXPECT_EQ(strFile, lang.GetLanguageFile().Str());
    std::wstring strSection = lowerAscii(lang.GetLanguageName().Str());
    writeLanguageFile(strFile, L"[Other]\r\nString0=wrong\r\n[" + strSection +
                                   L"]\r\nString0=\x30BF\x30A4\x30C8\x30EB\r\nString37=Installing %s\r\n"
                                   L"String3Flag=1\r\nLastFirmVer=1.02\r\nString1=" +
                                   std::wstring(300, L'a') + L"\r\nString2=" + std::wstring(5000, L'b') +
                                   L"\r\nApplicationName=" + std::wstring(300, L'c') + L"\r\n");
    EXPECT_EQ(L"\x30BF\x30A4\x30C8\x30EB", lang.GetString(0).Str());
    EXPECT_EQ(L"Installing %s", lang.GetString(37).Str());
    EXPECT_EQ(L"1", lang.GetString(43).Str());
    EXPECT_EQ(L"1.02", lang.GetString(47).Str());
    // Texts are cut at their buffer size less one.
    EXPECT_EQ(std::wstring(300, L'a'), lang.GetString(1).Str());
    EXPECT_EQ(std::wstring(4096, L'b'), lang.GetString(2).Str());
    EXPECT_EQ(std::wstring(256, L'c'), lang.GetString(44).Str());
    // Missing keys and key numbers outside the table read as empty texts.
    EXPECT_EQ(L"", lang.GetString(40).Str());
    EXPECT_EQ(L"", lang.GetString(48).Str());
    EXPECT_EQ(L"", lang.GetString(-1).Str());
}

TEST(LangControlTest, MissingFileOrSectionGivesEmptyTexts)
{
    TempFolder temp;
    CLangControl missing((temp.Path() + L"none.txt").c_str());
    EXPECT_EQ(L"", missing.GetString(0).Str());

    std::wstring strFile = temp.Path() + L"LangFile.txt";
    writeLanguageFile(strFile, L"[NoSuchLanguage]\r\nString0=x\r\n");
    CLangControl lang(strFile.c_str());
    EXPECT_EQ(L"", lang.GetString(0).Str());
}

TEST(LangControlTest, EmptyPathMeansTheFileBesideTheProgram)
{
    CLangControl lang(L"");
    EXPECT_EQ(BinFolder() + L"LangFile.txt", lang.GetLanguageFile().Str());
    CString strFolder;
    ASSERT_TRUE(GetModuleDirectory(strFolder));
    EXPECT_EQ(BinFolder(), strFolder.Str());
}

TEST(LangControlTest, EscapeConversionTable)
{
    struct Case
    {
        const wchar_t* pszRaw;
        const wchar_t* pszConverted;
    };
    const Case cases[] = {
        {L"one\\r\\ntwo", L"one  \r\ntwo"},
        {L"one\\ntwo", L"one\\ntwo"},
        {L"\\r", L"  "},
        {L"\\n\\r", L"\r\n  "},
        {L"a\\r b\\n c", L"a   b\r\n c"},
        {L"\\\\r", L"\\  "},
    };
    TempFolder temp;
    std::wstring strFile = temp.Path() + L"LangFile.txt";
    CLangControl lang(strFile.c_str());
    std::wstring strText = L"[" + lang.GetLanguageName().Str() + L"]\r\n";
    for (int i = 0; i < static_cast<int>(sizeof(cases) / sizeof(cases[0])); i++)
    {
        strText += L"String" + std::to_wstring(i + 1) + L"=" + cases[i].pszRaw + L"\r\n";
    }
    writeLanguageFile(strFile, strText);
    for (int i = 0; i < static_cast<int>(sizeof(cases) / sizeof(cases[0])); i++)
    {
        EXPECT_EQ(std::wstring(cases[i].pszConverted), lang.GetString(i + 1).Str())
            << Narrow(cases[i].pszRaw);
    }
}

TEST(LangControlTest, RightToLeftTable)
{
    // Expected values follow the Unicode bidirectional classes R and AL.
    struct Case
    {
        const wchar_t* pszText;
        bool bRightToLeft;
    };
    const Case cases[] = {
        {L"", false},
        {L"Installing %s...", false},
        {L"\x05E9\x05DC\x05D5\x05DD", true},                                // Hebrew
        {L"\x062C\x0627\x0631\x064D \x062A\x062B\x0628\x064A\x062A", true}, // Arabic
        {L"Korva \x05D0", true},
        {L"\x30A4\x30F3\x30B9\x30C8\x30FC\x30EB", false}, // Japanese
        {L"12345 %", false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.bRightToLeft, CLangControl::IsRightToLeft(c.pszText)) << Narrow(c.pszText);
    }
}

TEST(LangControlTest, FormatTextSubstitutesOnlyTheFirstPlaceholder)
{
    struct Case
    {
        const wchar_t* pszFormat;
        const wchar_t* pszValue;
        const wchar_t* pszExpected;
    };
    const Case cases[] = {
        {L"Installing %s...", L"Driver", L"Installing Driver..."},
        {L"%s", L"50%", L"50%"},
        {L"%s and %s", L"A", L"A and %s"},
        {L"%d %n %x %s %%", L"v", L"%d %n %x v %%"},
        {L"%S%ls%s", L"v", L"%S%lsv"},
        {L"no placeholder", L"v", L"no placeholder"},
        {L"", L"v", L""},
        {L"%s!", L"%s%n", L"%s%n!"},
        {L"trailing %", L"v", L"trailing %"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(std::wstring(c.pszExpected), CLangControl::FormatText(c.pszFormat, c.pszValue).Str())
            << Narrow(c.pszFormat);
    }
}
