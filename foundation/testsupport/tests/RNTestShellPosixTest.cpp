// RNTestShell: words of any characters reach the command as they are, each one word.
#include "RNTestShell.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(RNTestShellPosixTest, EveryWordArrivesWhole)
{
    const std::vector<std::string> words = {"Korva Src (x86)", "Jürgen Müller", "日本 Korva", "it's", "''",
                                            "$HOME `id` $(id)", "a\\b", "*", "x; y | z & w", "line\nbreak",
                                            "-n", "", "\"quoted\""};
    // printf repeats its format for each further argument, so every word gets brackets of its own:
    // a split word would show two pairs, and a dropped empty word would lack its "[]".
    std::string strCommand = RNShellCommand({"printf", "[%s]"});
    std::string strExpected;
    for (const std::string& strWord : words)
    {
        strCommand += " " + RNShellQuote(strWord);
        strExpected += "[" + strWord + "]";
    }
    EXPECT_EQ(strExpected, RNShellOutput(strCommand)) << strCommand;
}

TEST(RNTestShellPosixTest, OutputIsTheCommandsWhole)
{
    // The zero padded to 3000 digits becomes 3000 letters k; the final newline has to be kept.
    EXPECT_EQ(std::string(3000, 'k') + "\n", RNShellOutput("printf '%03000d\\n' 0 | tr 0 k"));
    EXPECT_EQ("", RNShellOutput("exit 3"));
}
