// RNRegexMatch time per text byte for texts from 1 KiB to 1 MiB: flat when the match is linear.
#include "RNBoostWrapper.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{

#define RN_IPV4_OCTET "(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|0[1-9][0-9]|[1-9][0-9]|00[0-9]|0[0-9]|[0-9])"
#define RN_DOTTED_QUAD "(" RN_IPV4_OCTET "\\.){3}" RN_IPV4_OCTET

// Runs the pattern over a text of about state.range(0) bytes, units and then the tail,
// whose answer is known only at its last byte, and reports the time per byte ("per_byte").
void runMatch(benchmark::State& state, const char* szPattern, const std::string& strUnit,
              const std::string& strTail, bool bMatch)
{
    std::string text;
    while (text.size() + strUnit.size() + strTail.size() <= static_cast<size_t>(state.range(0)))
    {
        text += strUnit;
    }
    text += strTail;
    if (RNRegexMatch(szPattern, text.c_str()) != bMatch)
    {
        state.SkipWithError("wrong answer; is Kelvrex beside the program?");
        return;
    }
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(RNRegexMatch(szPattern, text.c_str()));
    }
    state.counters["per_byte"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * text.size(),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Printable(benchmark::State& state)
{
    runMatch(state, "[ -~]*", "The quick brown fox jumps over the lazy dog. ", ".", true);
}

void BM_AddressList(benchmark::State& state)
{
    runMatch(state, RN_DOTTED_QUAD "(," RN_DOTTED_QUAD ")*", "192.168.100.254,", "1.2.3.4", true);
}

// A backtracking matcher takes exponential time here; the text fails at its last byte.
void BM_Alternation(benchmark::State& state)
{
    runMatch(state, "(a|aa)*b", "a", "c", false);
}

} // namespace

BENCHMARK(BM_Printable)->RangeMultiplier(8)->Range(1 << 10, 1 << 20);
BENCHMARK(BM_AddressList)->RangeMultiplier(8)->Range(1 << 10, 1 << 20);
BENCHMARK(BM_Alternation)->RangeMultiplier(8)->Range(1 << 10, 1 << 20);
