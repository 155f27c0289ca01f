// A probe program for the dynamic-library tests: writes what RNRegexMatch answers in
// its program folder, during the run and after the global wrapper has been destroyed.
#include "RNBoostWrapper.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

char s_szOutput[4096];

void appendAnswer(const char* szText)
{
    FILE* pFile = std::fopen(s_szOutput, "a");
    if (pFile != nullptr)
    {
        std::fputs(szText, pFile);
        std::fclose(pFile);
    }
}

// Runs after every static object built later than the registration, the wrapper among them.
void afterExit()
{
    appendAnswer(RNRegexMatch("(ab)+", "abab") ? " 1" : " 0");
}

// Registers afterExit before any ordinary static object, the global wrapper included, is built.
struct SRegisterFirst
{
    SRegisterFirst() { std::atexit(afterExit); }
};
__attribute__((init_priority(101))) SRegisterFirst s_registerFirst;

} // namespace

// Usage: RNRegexProbe <output file>. Writes "<a> <b> <c>": the answers for ("(ab)+",
// "abab") and ("x", "y") and, at exit, again for the first pair.
int main(int argc, char** argv)
{
    if (argc != 2 || std::strlen(argv[1]) >= sizeof(s_szOutput))
    {
        return 2;
    }
    std::strcpy(s_szOutput, argv[1]);
    std::remove(s_szOutput);
    appendAnswer(RNRegexMatch("(ab)+", "abab") ? "1" : "0");
    appendAnswer(RNRegexMatch("x", "y") ? " 1" : " 0");
    return 0;
}
