// RNRegexMatch beside RE2's FullMatch with a precompiled pattern, on texts from 1 KiB to 1 MiB:
// both answer whether the whole text matches, and the time per byte stays flat when the
// matcher is linear.
#include "RNBenchHarness.h"
#include "RNBoostWrapper.h"

#include <re2/re2.h>

#include <string>

namespace
{

#define RN_IPV4_OCTET "(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|0[1-9][0-9]|[1-9][0-9]|00[0-9]|0[0-9]|[0-9])"
#define RN_DOTTED_QUAD "(" RN_IPV4_OCTET "\\.){3}" RN_IPV4_OCTET

// Runs the pattern over a text of about state.range(0) bytes, units and then the tail,
// whose answer is known only at its last byte, in both matchers.
void compareWithRe2(benchmark::State& state, const char* szPattern, const std::string& strUnit,
                    const std::string& strTail, bool bMatch)
{
    std::string text;
    while (text.size() + strUnit.size() + strTail.size() <= static_cast<size_t>(state.range(0)))
    {
        text += strUnit;
    }
    text += strTail;
    RE2 re(szPattern);
    if (!re.ok())
    {
        state.SkipWithError("RE2 refuses the pattern");
        return;
    }
    CRNBenchHarness harness(state);
    harness.SetBytes(static_cast<int64_t>(text.size()));
    harness.Ours("RNRegexMatch", [&] { return RNRegexMatch(szPattern, text.c_str()) == bMatch; });
    harness.Peer("RE2_FullMatch", [&] { return RE2::FullMatch(text, re) == bMatch; }, 1.2);
    harness.Run();
}

void BM_Printable(benchmark::State& state)
{
    compareWithRe2(state, "[ -~]*", "The quick brown fox jumps over the lazy dog. ", ".", true);
}

void BM_AddressList(benchmark::State& state)
{
    compareWithRe2(state, RN_DOTTED_QUAD "(," RN_DOTTED_QUAD ")*", "192.168.100.254,", "1.2.3.4", true);
}

// A backtracking matcher takes exponential time here; the text fails at its last byte.
void BM_Alternation(benchmark::State& state)
{
    compareWithRe2(state, "(a|aa)*b", "a", "c", false);
}

} // namespace

RN_BENCH_COMPARE(BM_Printable)->RangeMultiplier(8)->Range(1 << 10, 1 << 20);
RN_BENCH_COMPARE(BM_AddressList)->RangeMultiplier(8)->Range(1 << 10, 1 << 20);
RN_BENCH_COMPARE(BM_Alternation)->RangeMultiplier(8)->Range(1 << 10, 1 << 20);
