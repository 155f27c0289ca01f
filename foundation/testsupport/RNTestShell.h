// Test helper: shell command lines (popen, system) of words that may hold any character, as
// the paths of a checkout under a folder with blanks, brackets or quotes do.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <string>

// The word as one shell word: in single quotes, each ' in it written as '\''.
inline std::string RNShellQuote(const std::string& strWord)
{
    std::string strQuoted = "'";
    for (char c : strWord)
        strQuoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return strQuoted + "'";
}

// The words as a command line, each one word.
inline std::string RNShellCommand(std::initializer_list<std::string> words)
{
    std::string strCommand;
    for (const std::string& strWord : words)
        strCommand += (strCommand.empty() ? "" : " ") + RNShellQuote(strWord);
    return strCommand;
}

// The standard output of a command line; empty when the shell cannot be started.
inline std::string RNShellOutput(const std::string& strCommand)
{
    std::string strOut;
    if (FILE* pPipe = popen(strCommand.c_str(), "r"))
    {
        char aBuffer[512];
        for (size_t n; (n = fread(aBuffer, 1, sizeof(aBuffer), pPipe)) > 0;)
            strOut.append(aBuffer, n);
        pclose(pPipe);
    }
    return strOut;
}
