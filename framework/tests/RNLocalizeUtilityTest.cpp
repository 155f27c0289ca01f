// Tests of CRNLocalizeUtility: lookup order, language lists, the program-folder root and names that would leave it.
#include "RNDefineTestSupport.h"
#include "RNLocalizeUtility.h"

#include <gtest/gtest.h>

#include <cstdlib>

using definetest::CatchOf;
using definetest::ProgramFolder;

namespace
{
// Checks how a localized file name becomes a path from a root folder, an ordered list of language
// tags and a default folder. The lookup tests write real files into a temporary ProgramFolder,
// point a CRNLocalizeUtility at it and compare the whole path returned. Other tests cover the
// list's text form, the tag taken from the system locale, and names or tags that are refused
// because they would lead out of the root. The POSIX test changes the process environment and puts
// it back at the end.
std::string sep()
{
    return std::string(1, RNGetPathSeparator());
}

CRNLocalizeUtility utilityAt(const ProgramFolder& folder, const char* szLanguages)
{
    CRNLocalizeUtility utility;
    utility.SetRootDir(folder.Path().c_str());
    utility.SetDefaultLangDir("default");
    // Passing false replaces the list. A new utility starts with the system locale's tag, which
    // would otherwise make the results depend on the machine.
    utility.SetLanguageList(szLanguages, false);
    return utility;
}
} // namespace

TEST(RNLocalizeUtilityTest, FindsTheFirstExistingCandidateInLanguageOrder)
{
    ProgramFolder folder;
    folder.Write("ja/base.xml", "");
    folder.Write("en-US/full.xml", "");
    folder.Write("ja-JP/both.xml", "");
    folder.Write("ja/both.xml", "");
    folder.Write("zh/hant.xml", "");
    folder.Write("empty.xml", "");
    // Writing a file below it turns dir.xml into a folder, which the en-GB case then looks up like
    // a file.
    folder.Write("en/dir.xml/inner", "");
    struct Case
    {
        const char* szLanguages;
        const char* szFile;
        const char* szExpected; // relative to the root
    } cases[] = {
        {"ja-JP,en-US", "base.xml", "ja/base.xml"},          // the tag's language alone
        {"ja-JP,en-US", "full.xml", "en-US/full.xml"},       // the second tag
        {"ja-JP,en-US", "both.xml", "ja-JP/both.xml"},       // the whole tag first
        {"ja-JP,en-US", "none.xml", "default/none.xml"},     // untested default
        {"zh-Hant-TW", "hant.xml", "zh/hant.xml"},           // up to the first "-"
        {"-zh", "hant.xml", "default/hant.xml"},             // a leading "-" has no language
        {"en-GB", "dir.xml", "en/dir.xml"},                  // a folder counts as found
        {"", "both.xml", "default/both.xml"},                // no tags at all
    };
    // For "ja-JP,en-US" and base.xml, ja-JP/base.xml is missing and ja/base.xml exists, so the
    // search ends before en-US. none.xml exists nowhere, yet the path in the default folder comes
    // back without an error.
    for (const Case& c : cases)
    {
        CRNLocalizeUtility utility = utilityAt(folder, c.szLanguages);
        EXPECT_EQ(folder.Path(c.szExpected), utility.FindLocalizedFile(c.szFile).GetBuffer())
            << c.szLanguages << " " << c.szFile;
    }
    // An empty tag stands for the root itself.
    CRNLocalizeUtility utility = utilityAt(folder, "");
    // SetLanguage adds one empty tag, whereas the empty list given above holds no tag and would
    // lead to the default folder.
    utility.SetLanguage("");
    EXPECT_EQ(folder.Path("empty.xml"), utility.FindLocalizedFile("empty.xml").GetBuffer());
}

TEST(RNLocalizeUtilityTest, LanguageListsSplitJoinAndCopy)
{
    CRNLocalizeUtility utility;
    // Empty pieces between commas are dropped, so this text gives two tags. Spaces are kept, as
    // the next list shows.
    utility.SetLanguageList(",ja-JP,,en-US", false);
    EXPECT_STREQ("ja-JP,en-US", utility.GetLanguageListText().GetBuffer());
    utility.SetLanguageList(" de ", true);
    EXPECT_STREQ("ja-JP,en-US, de ", utility.GetLanguageListText().GetBuffer());
    utility.SetLanguageList("", false);
    EXPECT_TRUE(utility.GetLanguages().empty());

    // The list now holds an empty tag and "en", but its text is just "en": no comma is written
    // while the text is still empty. With the empty tag last, as below, the text is "en,".
    utility.SetLanguage("");
    utility.SetLanguage("en");
    EXPECT_STREQ("en", utility.GetLanguageListText().GetBuffer());
    utility.SetLanguageList("en", false);
    utility.SetLanguage("");
    EXPECT_STREQ("en,", utility.GetLanguageListText().GetBuffer());

    utility.SetRootDir("root");
    utility.SetDefaultLangDir("def");
    CRNLocalizeUtility copy;
    // Assigning to an existing object exercises the assignment operator; initialising from utility
    // would call the copy constructor.
    copy = utility;
    EXPECT_STREQ("en,", copy.GetLanguageListText().GetBuffer());
    EXPECT_STREQ("root", copy.GetRootDir()->GetBuffer());
    EXPECT_STREQ("def", copy.GetDefaultLangDir()->GetBuffer());
    EXPECT_EQ(RN_ENCODING_UTF8, copy.GetRootDir()->GetEncoding());
}

TEST(RNLocalizeUtilityTest, StartsWithTheTagOfTheSystemLocale)
{
    CRNLocalizeUtility utility;
    // Stops the test when the list is empty, because front() is called below. The single tag may
    // itself be an empty string.
    ASSERT_EQ(1u, utility.GetLanguages().size());
    CRNString strTag = CRNLocalizeUtility::getUserLanguageTag(RN_LOCALE_SYSTEM_DEFAULT);
    EXPECT_STREQ(strTag.GetBuffer(), utility.GetLanguages().front().GetBuffer());
    // Empty, a language of two or three letters, or that, "-" and a country.
    const std::string s = strTag.GetBuffer();
    // Length of the part before "-": "ja-JP" gives 2 and passes, while "ja-" also gives 2 but
    // fails because nothing follows the dash.
    const size_t nLanguage = s.find('-') == std::string::npos ? s.size() : s.find('-');
    EXPECT_TRUE(s.empty() || (nLanguage >= 2 && nLanguage <= 3 && s.find_first_of("/\\.") == std::string::npos &&
                              nLanguage + 1 != s.size()))
        << s;
}

TEST(RNLocalizeUtilityTest, RelativeAndEmptyRootsLieUnderTheProgramFolder)
{
    ProgramFolder folder;
    folder.Write("ja/list.dat", "");
    CRNLocalizeUtility utility;
    utility.SetLanguageList("ja", false);
    // Only the bare folder name is given, so the expected full path results only if it is joined
    // to the program's folder.
    utility.SetRootDir(folder.Name().c_str());
    EXPECT_EQ(folder.Path("ja/list.dat"), utility.FindLocalizedFile("list.dat").GetBuffer());

    const std::string strProgram = RNGetModuleDirectory().GetBuffer();
    utility.SetRootDir("");
    utility.SetLanguageList("", false);
    // No default folder has been set on this utility, so nothing stands between the root and the
    // file name.
    EXPECT_EQ(strProgram + sep() + "x.dat", utility.FindLocalizedFile("x.dat").GetBuffer());
    EXPECT_EQ(strProgram, utility.GetEffectiveRootDir().GetBuffer());

    // A leading "/" is a root on every system; drives and "\\" only where they are roots.
    EXPECT_TRUE(CRNLocalizeUtility::IsAbsolutePath(CRNString("/defines")));
    EXPECT_FALSE(CRNLocalizeUtility::IsAbsolutePath(CRNString("defines/ja")));
    EXPECT_FALSE(CRNLocalizeUtility::IsAbsolutePath(CRNString("")));
#ifdef _WIN32
    EXPECT_TRUE(CRNLocalizeUtility::IsAbsolutePath(CRNString("C:\\defines")));
    EXPECT_TRUE(CRNLocalizeUtility::IsAbsolutePath(CRNString("\\defines")));
#endif
}

TEST(RNLocalizeUtilityTest, RefusesNamesAndTagsThatLeaveTheRoot)
{
    ProgramFolder folder;
    // Backslashes and drive prefixes are in the list on every platform, even where IsAbsolutePath
    // does not count them as roots.
    const char* refused[] = {"../x.xml", "a/../../x.xml", "a\\..\\x.xml", "..", "/etc/passwd", "\\x.xml",
                             "\\\\server\\share\\x.xml", "C:\\x.xml", "c:x.xml", "sub/.."};
    for (const char* szName : refused)
    {
        CRNLocalizeUtility utility = utilityAt(folder, "ja");
        definetest::Caught caught = CatchOf([&] { utility.FindLocalizedFile(szName); });
        EXPECT_EQ("ERNOpenException", caught.strClass) << szName;
        // The exception carries the name as the caller gave it, not the joined path.
        EXPECT_EQ(szName, caught.strPath);
        EXPECT_EQ(RN_ERROR_ACCESS_DENIED, caught.nCode);

        CRNLocalizeUtility tagged = utilityAt(folder, "ja");
        // The same text now serves as a tag with a plain file name. No x.xml exists here, so the
        // earlier tag "ja" cannot end the search first.
        tagged.SetLanguage(szName);
        EXPECT_EQ("ERNOpenException", CatchOf([&] { tagged.FindLocalizedFile("x.xml"); }).strClass) << szName;
    }
    // Only a path part that is exactly ".." leads out; dots inside, before or after a name are
    // ordinary characters. None of these files exist, and that is no error.
    const char* accepted[] = {"a..b.xml", "..x.xml", "x..", "sub/x.xml", "sub\\x.xml", ".x"};
    for (const char* szName : accepted)
    {
        CRNLocalizeUtility utility = utilityAt(folder, "ja");
        EXPECT_FALSE(CatchOf([&] { utility.FindLocalizedFile(szName); }).bThrown) << szName;
        EXPECT_FALSE(CRNLocalizeUtility::LeavesFolder(szName)) << szName;
    }
}

#ifndef _WIN32
TEST(RNLocalizeUtilityTest, TagsOfPosixLocales)
{
    struct Case
    {
        const char* szAll;
        const char* szMessages;
        const char* szLang;
        const char* szTag;
    } cases[] = {
        {nullptr, nullptr, "ja_JP.UTF-8", "ja-JP"}, {nullptr, nullptr, "de", "de"},
        {nullptr, nullptr, "en_us@euro", "en-US"},  {nullptr, nullptr, "C", ""},
        {nullptr, nullptr, "POSIX", ""},            {nullptr, nullptr, "C.UTF-8", ""},
        {nullptr, nullptr, "../fr_FR", ""},         {"fr_CA.UTF-8", "de_DE", "ja_JP", "fr-CA"},
        {"", "de_DE", "ja_JP", "de-DE"},            {nullptr, nullptr, nullptr, ""},
    };
    const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::string saved[3];
    bool had[3];
    for (int i = 0; i < 3; ++i)
    {
        const char* sz = std::getenv(names[i]);
        // Remembers whether the variable was set at all, since unset and empty have to be restored
        // differently. The value is copied because setenv may invalidate the pointer from getenv.
        had[i] = sz != nullptr;
        saved[i] = sz != nullptr ? sz : "";
    }
    // The first variable that is set and not empty wins, in the order of names. "en_us@euro" loses
    // its part from "@" on, "_" becomes "-" and the country is put in capitals, giving "en-US".
    for (const Case& c : cases)
    {
        const char* values[] = {c.szAll, c.szMessages, c.szLang};
        for (int i = 0; i < 3; ++i)
        {
            // A null value has to remove the variable, or the value of the previous row or of the
            // user's environment would decide the result.
            if (values[i] != nullptr)
                setenv(names[i], values[i], 1);
            else
                unsetenv(names[i]);
        }
        EXPECT_STREQ(c.szTag, CRNLocalizeUtility::getUserLanguageTag(RN_LOCALE_SYSTEM_DEFAULT).GetBuffer())
            << (c.szLang != nullptr ? c.szLang : "(none)");
    }
    for (int i = 0; i < 3; ++i)
    {
        if (had[i])
            setenv(names[i], saved[i].c_str(), 1);
        else
            unsetenv(names[i]);
    }
}
#endif
