// Tests of the RegexMatch export: refused patterns, limits, long texts and threads.
// ctest-labels: threaded
#include "Kelvrex.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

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

namespace
{

std::string randomText(size_t nLength, unsigned nSeed)
{
    std::string text;
    for (size_t i = 0; i < nLength; ++i)
    {
        nSeed = nSeed * 1103515245u + 12345u;
        text += (nSeed >> 16) & 1 ? 'a' : 'b';
    }
    return text;
}

} // namespace

TEST(KelvrexTest, ManyStatesOnALongText)
{
    // (a|b)*a(a|b){11} needs thousands of automaton states, more than the cache holds;
    // the answer must not depend on the cache being flushed on the way.
    std::string text = randomText(50000, 12345);
    const char* szPattern = "(a|b)*a(a|b){11}";
    std::string matching = text + "a" + std::string(11, 'b');
    std::string failing = text + "b" + std::string(11, 'b');
    EXPECT_TRUE(RegexMatch(szPattern, matching.c_str()));
    EXPECT_FALSE(RegexMatch(szPattern, failing.c_str()));
}

TEST(KelvrexTest, LargeStatesOnALongText)
{
    // Every state here holds hundreds of instructions and no two positions share one:
    // the memory cap empties the automaton again and again on the way.
    std::string text = randomText(20000, 777);
    const char* szPattern = "[ab]*a[ab]{300}";
    EXPECT_TRUE(RegexMatch(szPattern, (text + "a" + std::string(300, 'b')).c_str()));
    EXPECT_FALSE(RegexMatch(szPattern, (text + "b" + std::string(300, 'b')).c_str()));
}

TEST(KelvrexTest, ThreadsShareTheCompiledPatterns)
{
    // More patterns than the cache keeps, from several threads at once, each answer known.
    const char* patterns[] = {"(ab)+", "[0-9]{3}", "x*y",    "(a|b)*c", "[[:upper:]]+",
                              "q?",    "(1|22)*",  "[^z]*z", "a{2,3}",  "(x|y|z){4}"};
    const char* matching[] = {"abab", "123", "xxy", "abbac", "ABC", "", "12222", "abz", "aaa", "xyzx"};
    const char* failing[] = {"aba", "12", "xx", "abba", "AbC", "qq", "2", "ab", "a", "xyz"};
    std::vector<std::thread> threads;
    std::vector<int> failures(6, 0);
    for (int t = 0; t < 6; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < 300; ++i)
                {
                    int n = (i * 7 + t) % 10;
                    failures[t] += RegexMatch(patterns[n], matching[n]) ? 0 : 1;
                    failures[t] += RegexMatch(patterns[n], failing[n]) ? 1 : 0;
                }
            });
    }
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    EXPECT_EQ(failures, std::vector<int>(6, 0));
}
