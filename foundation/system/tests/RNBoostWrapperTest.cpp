// Tests of CRNBoostWrapper and RNRegexMatch through the Kelvrex library beside the test
// program: a table of patterns checked against GNU grep, texts of a megabyte, and the
// global wrapper in probe processes that find Kelvrex, no Kelvrex or another library.
#include "RNBoostWrapper.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

// Matching is tested inside this process, and the choice of library in child processes. The table
// and the megabyte tests call RNRegexMatch directly and share the address patterns that these
// macros build by joining string literals. The last test judges only what a probe wrote to its
// answer file: it sets the search paths in its own environment, which the probes started by
// runProbe inherit. builtFile resolves names against the working folder, so the probes need the
// tests to be started in the build's program folder.
#define RN_IPV4_OCTET "(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|0[1-9][0-9]|[1-9][0-9]|00[0-9]|0[0-9]|[0-9])"
// The octet used here allows leading zeros up to three digits: 099 matches through 0[1-9][0-9] and
// 001 through 00[0-9], but 0001 fits no alternative. 256 fails because 25[0-5] stops at 255 and no
// other three-digit alternative starts with 25.
#define RN_DOTTED_QUAD "(" RN_IPV4_OCTET "\\.){3}" RN_IPV4_OCTET
#define RN_CORE_OCTET "(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9][0-9]|[0-9])"
#define RN_CORE_IPV4 "(" RN_CORE_OCTET "\\.){3}" RN_CORE_OCTET

namespace
{

// One row of the table. bMatch is the answer for the whole text, not for a part of it:
// (4006|6[0-9][0-9][0-9]) must refuse both "x4006" and "40060", although each contains 4006.
struct SRegexCase
{
    const char* szPattern;
    const char* szText;
    bool bMatch;
};

// The patterns of the callers and the remaining constructs of the dialect. The answers
// are those of `grep -E -x` with LC_ALL=C, made by tools/gen-regex-expectations.py.
const SRegexCase s_cases[] = {
    {"[ -~]{0,20}", "", true},
    {"[ -~]{0,20}", "password", true},
    {"[ -~]{0,20}", "pppppppppppppppppppp", true},
    {"[ -~]{0,20}", "ppppppppppppppppppppp", false},
    {"[ -~]{0,20}", "tab\there", false},
    {"[ -~]{0,20}", "caf\xc3\xa9", false},
    {"[ -~]{0,20}", "~ !{}", true},
    {"(4006|6[0-9][0-9][0-9])", "4006", true},
    {"(4006|6[0-9][0-9][0-9])", "6000", true},
    {"(4006|6[0-9][0-9][0-9])", "6999", true},
    {"(4006|6[0-9][0-9][0-9])", "5000", false},
    {"(4006|6[0-9][0-9][0-9])", "40060", false},
    {"(4006|6[0-9][0-9][0-9])", "x4006", false},
    {"(4006|6[0-9][0-9][0-9])", "600", false},
    {"(4006|6[0-9][0-9][0-9])", "4006 ", false},
    {"(100(1|3|4|5|8)|101(1|2|3|7|8|9)|1020|[3-4][0-9][0-9][0-9]|6[0-9][0-9][0-9])", "1001", true},
    {"(100(1|3|4|5|8)|101(1|2|3|7|8|9)|1020|[3-4][0-9][0-9][0-9]|6[0-9][0-9][0-9])", "1002", false},
    {"(100(1|3|4|5|8)|101(1|2|3|7|8|9)|1020|[3-4][0-9][0-9][0-9]|6[0-9][0-9][0-9])", "1013", true},
    {"(100(1|3|4|5|8)|101(1|2|3|7|8|9)|1020|[3-4][0-9][0-9][0-9]|6[0-9][0-9][0-9])", "1014", false},
    {"(100(1|3|4|5|8)|101(1|2|3|7|8|9)|1020|[3-4][0-9][0-9][0-9]|6[0-9][0-9][0-9])", "1020", true},
    {"(100(1|3|4|5|8)|101(1|2|3|7|8|9)|1020|[3-4][0-9][0-9][0-9]|6[0-9][0-9][0-9])", "1021", false},
    {"(100(1|3|4|5|8)|101(1|2|3|7|8|9)|1020|[3-4][0-9][0-9][0-9]|6[0-9][0-9][0-9])", "3999", true},
    {"(100(1|3|4|5|8)|101(1|2|3|7|8|9)|1020|[3-4][0-9][0-9][0-9]|6[0-9][0-9][0-9])", "4500", true},
    {"(100(1|3|4|5|8)|101(1|2|3|7|8|9)|1020|[3-4][0-9][0-9][0-9]|6[0-9][0-9][0-9])", "5000", false},
    {"(100(1|3|4|5|8)|101(1|2|3|7|8|9)|1020|[3-4][0-9][0-9][0-9]|6[0-9][0-9][0-9])", "6123", true},
    {"(100(1|3|4|5|8)|101(1|2|3|7|8|9)|1020|[3-4][0-9][0-9][0-9]|6[0-9][0-9][0-9])", "10011", false},
    {"(100(1|3|4|5|8)|101(1|2|3|7|8|9)|1020|[3-4][0-9][0-9][0-9]|6[0-9][0-9][0-9])", "", false},
    {"[uU][sS][bB][0-9]{3}", "USB007", true},
    {"[uU][sS][bB][0-9]{3}", "usb123", true},
    {"[uU][sS][bB][0-9]{3}", "UsB999", true},
    {"[uU][sS][bB][0-9]{3}", "USB07", false},
    {"[uU][sS][bB][0-9]{3}", "USB0071", false},
    {"[uU][sS][bB][0-9]{3}", "XUSB007", false},
    {"[uU][sS][bB][0-9]{3}", "USBabc", false},
    {"[0-9a-fA-F]{12}", "0123456789ab", true},
    {"[0-9a-fA-F]{12}", "0123456789AB", true},
    {"[0-9a-fA-F]{12}", "0123456789a", false},
    {"[0-9a-fA-F]{12}", "0123456789abc", false},
    {"[0-9a-fA-F]{12}", "0123456789ag", false},
    {RN_DOTTED_QUAD, "192.168.0.1", true},
    {RN_DOTTED_QUAD, "0.0.0.0", true},
    {RN_DOTTED_QUAD, "255.255.255.255", true},
    {RN_DOTTED_QUAD, "256.1.1.1", false},
    {RN_DOTTED_QUAD, "1.2.3", false},
    {RN_DOTTED_QUAD, "1.2.3.4.5", false},
    {RN_DOTTED_QUAD, "001.002.003.004", true},
    {RN_DOTTED_QUAD, "0001.1.1.1", false},
    {RN_DOTTED_QUAD, "a.b.c.d", false},
    {RN_DOTTED_QUAD, "1.2.3.4 ", false},
    {RN_DOTTED_QUAD, " 1.2.3.4", false},
    {RN_DOTTED_QUAD, "099.1.1.1", true},
    {RN_DOTTED_QUAD, "1.2.3.260", false},
    {RN_DOTTED_QUAD, "1a2.3.4.5", false},
    {RN_DOTTED_QUAD, "1.2.3.", false},
    {RN_DOTTED_QUAD, "", false},
    {RN_CORE_IPV4, "10.0.0.1", true},
    {RN_CORE_IPV4, "01.2.3.4", false},
    {RN_CORE_IPV4, "255.255.255.254", true},
    {RN_CORE_IPV4, "1.2.3.4/24", false},
    {RN_CORE_IPV4 "/(3[0-2]|[1-2][0-9]|[0-9])", "1.2.3.4/24", true},
    {RN_CORE_IPV4 "/(3[0-2]|[1-2][0-9]|[0-9])", "1.2.3.4/33", false},
    {RN_CORE_IPV4 "/(3[0-2]|[1-2][0-9]|[0-9])", "1.2.3.4/0", true},
    {RN_CORE_IPV4 "/(3[0-2]|[1-2][0-9]|[0-9])", "1.2.3.4/", false},
    {RN_CORE_IPV4 "," RN_CORE_IPV4, "10.0.0.1,255.255.255.0", true},
    {RN_CORE_IPV4 "," RN_CORE_IPV4, "10.0.0.1,", false},
    {RN_CORE_IPV4 "," RN_CORE_IPV4, "10.0.0.1", false},
    {"\\$\\([0-9]+(,[0-9]{1,})*\\)", "$(1)", true},
    {"\\$\\([0-9]+(,[0-9]{1,})*\\)", "$(12,3)", true},
    {"\\$\\([0-9]+(,[0-9]{1,})*\\)", "$(1,2,3)", true},
    {"\\$\\([0-9]+(,[0-9]{1,})*\\)", "$()", false},
    {"\\$\\([0-9]+(,[0-9]{1,})*\\)", "$(1,)", false},
    {"\\$\\([0-9]+(,[0-9]{1,})*\\)", "$(a)", false},
    {"\\$\\([0-9]+(,[0-9]{1,})*\\)", "$(1)x", false},
    {"\\$\\([0-9]+(,[0-9]{1,})*\\)", "$1", false},
    {"%[0-9]", "%1", true},
    {"%[0-9]", "%a", false},
    {"%[0-9]", "%12", false},
    {"[0-9a-zA-Z]{2}\\.[0-9a-zA-Z]{2}\\.[0-9a-zA-Z]{2}(0[0-9]|[1-2][0-9]|3[0-1])[0-9a-zA-Z][0-C]\\.FY[0-9][0-"
     "9]",
     "01.02.AB15xC.FY21", true},
    {"[0-9a-zA-Z]{2}\\.[0-9a-zA-Z]{2}\\.[0-9a-zA-Z]{2}(0[0-9]|[1-2][0-9]|3[0-1])[0-9a-zA-Z][0-C]\\.FY[0-9][0-"
     "9]",
     "01.02.AB32xC.FY21", false},
    {"[0-9a-zA-Z]{2}\\.[0-9a-zA-Z]{2}\\.[0-9a-zA-Z]{2}(0[0-9]|[1-2][0-9]|3[0-1])[0-9a-zA-Z][0-C]\\.FY[0-9][0-"
     "9]",
     "01.02.AB15xD.FY21", false},
    {"[0-9a-zA-Z]{2}\\.[0-9a-zA-Z]{2}\\.[0-9a-zA-Z]{2}(0[0-9]|[1-2][0-9]|3[0-1])[0-9a-zA-Z][0-C]\\.FY[0-9][0-"
     "9]",
     "01.02.AB15x9.FY21", true},
    {"[0-9a-zA-Z]{2}\\.[0-9a-zA-Z]{2}\\.[0-9a-zA-Z]{2}(0[0-9]|[1-2][0-9]|3[0-1])[0-9a-zA-Z][0-C]\\.FY[0-9][0-"
     "9]",
     "01.02.AB15x:.FY21", true},
    {"[0-9a-zA-Z]{2}\\.[0-9a-zA-Z]{2}\\.[0-9a-zA-Z]{2}(0[0-9]|[1-2][0-9]|3[0-1])[0-9a-zA-Z][0-C]\\.FY[0-9][0-"
     "9]",
     "01.02.AB15x@.FY21", true},
    {"[0-9a-zA-Z]{2}\\.[0-9a-zA-Z]{2}\\.[0-9a-zA-Z]{2}(0[0-9]|[1-2][0-9]|3[0-1])[0-9a-zA-Z][0-C]\\.FY[0-9][0-"
     "9]",
     "01x02.AB15xC.FY21", false},
    {"[0-9a-zA-Z]{2}\\.[0-9a-zA-Z]{2}\\.[0-9a-zA-Z]{2}(0[0-9]|[1-2][0-9]|3[0-1])[0-9a-zA-Z][0-C]\\.FY[0-9][0-"
     "9]",
     "01.02.AB15xC.FY2", false},
    {"[0-9a-zA-Z]{2}(0[0-9]|[1-2][0-9]|3[0-1])[0-9a-zA-Z][0-C]\\.FY[0-9][0-9]", "AB310C.FY99", true},
    {"[0-9a-zA-Z]{2}(0[0-9]|[1-2][0-9]|3[0-1])[0-9a-zA-Z][0-C]\\.FY[0-9][0-9]", "AB310c.FY99", false},
    {"[0-9a-zA-Z]{1,}\\.[0-9a-zA-Z]{2}(0[0-9]|[1-2][0-9]|3[0-1])[0-9a-zA-Z][0-C]", "A.AB310C", true},
    {"[0-9a-zA-Z]{1,}\\.[0-9a-zA-Z]{2}(0[0-9]|[1-2][0-9]|3[0-1])[0-9a-zA-Z][0-C]", "ABC.AB310C", true},
    {"[0-9a-zA-Z]{1,}\\.[0-9a-zA-Z]{2}(0[0-9]|[1-2][0-9]|3[0-1])[0-9a-zA-Z][0-C]", ".AB310C", false},
    {"[0-9a-zA-Z]{1,}\\.[0-9a-zA-Z]{2}(0[0-9]|[1-2][0-9]|3[0-1])[0-9a-zA-Z][0-C]", "A.B.AB310C", false},
    {".*\\.FY2.", "01.02.FY21", true},
    {".*\\.FY2.", ".FY2x", true},
    {".*\\.FY2.", "01.02.FY2", false},
    {".*\\.FY2.", "01x02FY21", false},
    {"ABC\\+.*", "ABC+", true},
    {"ABC\\+.*", "ABC+DEF", true},
    {"ABC\\+.*", "ABCDEF", false},
    {"ABC\\+.*", "ABC", false},
    {"1\\.0.", "1.0a", true},
    {"1\\.0.", "1.0", false},
    {"1\\.0.", "1x0a", false},
    {".*", "", true},
    {".*", "anything at all", true},
    {"a{2,}", "a", false},
    {"a{2,}", "aa", true},
    {"a{2,}", "aaaaa", true},
    {"a{,2}b", "b", true},
    {"a{,2}b", "aab", true},
    {"a{,2}b", "aaab", false},
    {"(ab|cd)*", "", true},
    {"(ab|cd)*", "abcdab", true},
    {"(ab|cd)*", "abc", false},
    {"x+y?", "x", true},
    {"x+y?", "xxxy", true},
    {"x+y?", "y", false},
    {"x+y?", "xyy", false},
    {"a|b|", "", true},
    {"a|b|", "a", true},
    {"a|b|", "ab", false},
    {"\\(x\\)\\$", "(x)$", true},
    {"\\(x\\)\\$", "x", false},
    {"[]a-]+", "]-a", true},
    {"[]a-]+", "b", false},
    {"[^0-9]*", "abc", true},
    {"[^0-9]*", "a1", false},
    {"[[:digit:][:upper:]]{3}", "1A9", true},
    {"[[:digit:][:upper:]]{3}", "1a9", false},
    {"a{", "a{", true},
    {"a{", "a", false},
    {"^ab$", "ab", true},
    {"^ab$", "abc", false},
    {"(a|ab)(c|bcd)(d*)", "abcd", true},
    {"(a|ab)(c|bcd)(d*)", "acd", true},
    {"(a|ab)(c|bcd)(d*)", "abcdd", true},
    {"(a*)*b", "aaab", true},
    {"(a*)*b", "aaa", false},
    {"", "", true},
    {"", "a", false},
};

// 1 << 20 is 1,048,576; the texts below reach at least this many characters.
const size_t MEGABYTE = 1 << 20;

} // namespace

TEST(RNBoostWrapperTest, KelvrexIsLoadedFromTheProgramFolder)
{
    // ASSERT stops the test here on null, so the next line never calls IsLoaded through a null
    // pointer.
    ASSERT_NE(CRNBoostWrapper::GetGlobal(), nullptr);
    EXPECT_TRUE(CRNBoostWrapper::GetGlobal()->IsLoaded());
}

TEST(RNBoostWrapperTest, AgreesWithGrep)
{
    for (const SRegexCase& c : s_cases)
    {
        // The pattern and text are streamed into the message because every row fails on this same
        // source line; EXPECT lets the loop go on, so one run reports all rows that disagree.
        EXPECT_EQ(RNRegexMatch(c.szPattern, c.szText), c.bMatch) << c.szPattern << " / " << c.szText;
    }
}

TEST(RNBoostWrapperTest, NullArgumentsAnswerFalse)
{
    // Each argument is null once while the other is valid, so neither check can hide behind the
    // other.
    EXPECT_FALSE(RNRegexMatch(nullptr, "a"));
    EXPECT_FALSE(RNRegexMatch("a", nullptr));
}

TEST(RNBoostWrapperTest, MegabyteTexts)
{
    std::string printable;
    for (size_t i = 0; printable.size() < MEGABYTE; ++i)
    {
        // Cycles through the 95 printable ASCII characters: i % 95 runs from 0 to 94, giving ' '
        // (32) up to '~' (126), the exact range of [ -~].
        printable += static_cast<char>(' ' + i % 95);
    }
    EXPECT_TRUE(RNRegexMatch("[ -~]*", printable.c_str()));
    // One character outside the range, first at the very end and then at the very start, must
    // spoil the match, so neither end of a long text may be skipped. The byte is 1 and not 0,
    // because a zero would end the C string early.
    EXPECT_FALSE(RNRegexMatch("[ -~]*", (printable + "\x01").c_str()));
    EXPECT_FALSE(RNRegexMatch("[ -~]*", ("\x01" + printable).c_str()));

    // Patterns that take a backtracking matcher exponential time on such texts.
    std::string as(MEGABYTE, 'a');
    // Without a final b there is no match, but a run of a's splits into a and aa in very many
    // ways: four a's already in five. A matcher that tries each split would not finish on a
    // megabyte.
    EXPECT_FALSE(RNRegexMatch("(a|aa)*b", as.c_str()));
    EXPECT_TRUE(RNRegexMatch("(a|aa)*b", (as + "b").c_str()));
    EXPECT_FALSE(RNRegexMatch("(a+a+)+y", as.c_str()));
    // The inner a* can match nothing, so the outer repetition must not loop forever on empty
    // rounds.
    EXPECT_TRUE(RNRegexMatch("(a*)*", as.c_str()));

    // A megabyte list of addresses; one octet out of range in the middle spoils it.
    std::string list = "10.0.0.1";
    // The list starts with 8 characters and grows by 16 each round, so it stops after 65,536
    // rounds at 1,048,584 characters.
    while (list.size() < MEGABYTE)
    {
        list += ",192.168.100.254";
    }
    // One address, then any number of further ones, each led by a comma; the group around the
    // comma and the address makes the star repeat both together.
    const char* szList = RN_DOTTED_QUAD "(," RN_DOTTED_QUAD ")*";
    EXPECT_TRUE(RNRegexMatch(szList, list.c_str()));
    size_t nAt = 8 + 16 * (list.size() / 32) + 1; // the "192" of an address half-way
    // Three characters replace three, so the length and all other addresses stay as they were and
    // the octet 256 is the only reason left to refuse the list.
    list.replace(nAt, 3, "256");
    // Proves that the change hit the start of an address; if the offset were wrong, the list could
    // be refused for some other damage and the test would still pass.
    ASSERT_EQ(list.substr(nAt - 1, 14), ",256.168.100.2");
    EXPECT_FALSE(RNRegexMatch(szList, list.c_str()));
}

namespace
{

// A built file, named by the build (RN_TEST_LIBRARY_A, RN_TEST_LIBRARY_B, RN_KELVREX_FILE,
// RN_REGEX_PROBE), in the build's program folder where the tests run.
fs::path builtFile(const char* szName)
{
    return fs::current_path() / szName;
}

// Copies the probe and the given library (under Kelvrex's name) into a fresh folder,
// runs it there and answers what it wrote. The test's own folder, which holds the real
// Kelvrex, is the working folder and is on the library search paths throughout.
std::string runProbe(const char* szFolder, const char* szLibrary)
{
    fs::path folder = fs::temp_directory_path() / szFolder;
    // Clears what an interrupted run may have left: copy_file without options fails when its
    // target exists, and an old answer.txt could be taken for a new one.
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::copy_file(builtFile(RN_REGEX_PROBE), folder / RN_REGEX_PROBE);
    // Null leaves the probe alone in its folder, the case of a missing library.
    if (szLibrary != nullptr)
    {
        fs::copy_file(builtFile(szLibrary), folder / RN_KELVREX_FILE);
    }
    fs::path output = folder / "answer.txt";
    std::string strCommand = (folder / RN_REGEX_PROBE).string() + " " + output.string();
    // The command is passed on unquoted, so its only space must be the one between program and
    // argument: the first and the last space found are then the same. EXPECT is used because
    // ASSERT needs a function that returns void.
    EXPECT_EQ(strCommand.find(' '), strCommand.rfind(' ')) << "paths must not hold spaces: " << strCommand;
    EXPECT_EQ(std::system(strCommand.c_str()), 0) << strCommand;
    std::ifstream in(output);
    std::stringstream answer;
    // If the probe wrote nothing, the answer stays an empty string, which equals none of the
    // expected answers.
    answer << in.rdbuf();
    // Closed before the folder is removed, because Windows refuses to delete a file that is still
    // open.
    in.close();
    fs::remove_all(folder);
    return answer.str();
}

} // namespace

// The probes differ only in the library file beside them. The second digit tells a real matcher
// from one that always matches: "x" against "y" gives 0 with Kelvrex but 1 with library A. The
// last digit is 0 in each case, since no match is answered once the wrapper is gone.
TEST(RNBoostWrapperTest, GlobalWrapperLoadsOnlyFromTheProgramFolder)
{
    // Static because POSIX putenv keeps the pointer it is given instead of copying the text; a
    // local string would leave the environment pointing at freed memory after the test.
    static std::string s_strLibraryPath = "LD_LIBRARY_PATH=" + fs::current_path().string();
    // The working folder goes in front of the old PATH, joined with the system's list separator:
    // /build and /usr/bin give PATH=/build:/usr/bin. An unset PATH is replaced by an empty text,
    // because a null pointer must not be appended to a std::string.
    static std::string s_strPath = "PATH=" + fs::current_path().string() +
                                   (fs::path::preferred_separator == '\\' ? ";" : ":") +
                                   (std::getenv("PATH") != nullptr ? std::getenv("PATH") : "");
    // Must come before the first runProbe, as a child process receives the environment as it is
    // when it starts. Both settings stay in force for this process after the test.
    putenv(&s_strLibraryPath[0]);
    putenv(&s_strPath[0]);

    // Answers: ("(ab)+", "abab"), ("x", "y"), and the first again after the wrapper is gone.
    EXPECT_EQ(runProbe("rn-probe-kelvrex", RN_KELVREX_FILE), "1 0 0");
    // No Kelvrex beside the program: the one in the working folder and on the search
    // paths must not be taken.
    EXPECT_EQ(runProbe("rn-probe-absent", nullptr), "0 0 0");
    // A library without the export.
    EXPECT_EQ(runProbe("rn-probe-noexport", RN_TEST_LIBRARY_B), "0 0 0");
    // Whatever the export answers is the answer (this one always matches).
    EXPECT_EQ(runProbe("rn-probe-other", RN_TEST_LIBRARY_A), "1 1 0");
}
