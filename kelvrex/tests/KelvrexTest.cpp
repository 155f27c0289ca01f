// Tests of the RegexMatch export: refused patterns, limits and texts of any length.
#include "Kelvrex.h"

#include <gtest/gtest.h>

#include <string>

TEST(KelvrexTest, NullArgumentsAnswerFalse)
{
    EXPECT_FALSE(RegexMatch(nullptr, "a"));
    EXPECT_FALSE(RegexMatch("a", nullptr));
    EXPECT_FALSE(RegexMatch(nullptr, nullptr));
}

// Patterns that grep -E refuses too, and the extensions this dialect leaves out; each
// is refused even for a text it would seem to match.
TEST(KelvrexTest, MalformedPatternsAnswerFalse)
{
    const char* cases[][2] = {
        {"(", "("},
        {"(a", "a"},
        {"a)", "a)"},
        {")", ")"},
        {"[", "["},
        {"[a", "[a"},
        {"[z-a]", "b"},
        {"[a-c-e]", "-"},
        {"a{2,1}", "aa"},
        {"x{32768}", "x"},
        {"\\", "\\"},
        {"a\\", "a\\"},
        {"*a", "a"},
        {"+a", "a"},
        {"?a", "a"},
        {"a|*b", "*b"},
        {"(*a)", "a"},
        {"{1}", "{1}"},
        {"^*", ""},
        {"a$+", "a"},
        {"[[:foo:]]", "f"},
        {"[[:alpha:]-z]", "-"},
        {"[a-[:alpha:]]", "b"},
        {"[[.a.]]", "a"},
        {"[[=a=]]", "a"},
        {"\\d", "1"},
        {"\\w", "a"},
        {"(a)\\1", "aa"},
    };
    for (const auto& c : cases)
    {
        EXPECT_FALSE(RegexMatch(c[0], c[1])) << c[0];
    }
}

TEST(KelvrexTest, ExpansionLimits)
{
    // The largest bound compiles; nested bounds whose copies would run into the millions
    // are refused instead of exhausting memory, as are nested repetitions of operands that
    // emit nothing. The "|y" branch shows that the refusal, not a failed match, answers.
    EXPECT_TRUE(RegexMatch("x{32767}", std::string(32767, 'x').c_str()));
    EXPECT_FALSE(RegexMatch("x{32767}", std::string(32766, 'x').c_str()));
    EXPECT_TRUE(RegexMatch("(x{100}){100}|y", std::string(10000, 'x').c_str()));
    EXPECT_TRUE(RegexMatch("(x{100}){100}|y", "y"));
    EXPECT_FALSE(RegexMatch("((x{1000}){1000}){1000}|y", "y"));
    EXPECT_TRUE(RegexMatch("((()){1000}){10}", ""));
    EXPECT_FALSE(RegexMatch("(((()){1000}){1000}){1000}", ""));
}

TEST(KelvrexTest, DeepNesting)
{
    std::string deep = std::string(200, '(') + "a" + std::string(200, ')');
    EXPECT_TRUE(RegexMatch(deep.c_str(), "a"));
    // Beyond the nesting limit the pattern is refused, never a stack overflow.
    std::string tooDeep = std::string(100000, '(') + "a" + std::string(100000, ')');
    EXPECT_FALSE(RegexMatch(tooDeep.c_str(), "a"));
}

TEST(KelvrexTest, BytesAboveAscii)
{
    // Ranges and "." work on bytes in code order; UTF-8 "ä" is the two bytes C3 A4.
    EXPECT_TRUE(RegexMatch("[\x80-\xff]{2}", "\xc3\xa4"));
    EXPECT_TRUE(RegexMatch("..", "\xc3\xa4"));
    EXPECT_FALSE(RegexMatch(".", "\xc3\xa4"));
    EXPECT_FALSE(RegexMatch("[ -~]*", "ab\xc3\xa4"));
    EXPECT_TRUE(RegexMatch("[^a]", "\xff"));
}

TEST(KelvrexTest, ManyStatesOnALongText)
{
    // (a|b)*a(a|b){11} needs thousands of automaton states, more than the cache holds;
    // the answer must not depend on the cache being flushed on the way.
    std::string text;
    unsigned nSeed = 12345;
    for (int i = 0; i < 50000; ++i)
    {
        nSeed = nSeed * 1103515245u + 12345u;
        text += (nSeed >> 16) & 1 ? 'a' : 'b';
    }
    const char* szPattern = "(a|b)*a(a|b){11}";
    std::string matching = text + "a" + std::string(11, 'b');
    std::string failing = text + "b" + std::string(11, 'b');
    EXPECT_TRUE(RegexMatch(szPattern, matching.c_str()));
    EXPECT_FALSE(RegexMatch(szPattern, failing.c_str()));
}
