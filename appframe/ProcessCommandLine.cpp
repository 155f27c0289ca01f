// The process's own copies of its command line, and the wiping of secret arguments in them.
#include "ProcessCommandLine.h"

#include <corecrt_startup.h>

#include <cstdlib>

namespace
{
template <typename Char> bool isBlank(Char ch)
{
    return ch == ' ' || ch == '\t';
}

// Calls visit(start, end, text) for each argument of pszLine by CommandLineToArgvW's rules:
// where it stands in the line and the text it gives. With bProgramName the first word, the
// program's name, has rules of its own and is passed over. The texts are wiped at the end.
template <typename Char, typename Visit>
void forEachArgument(const Char* pszLine, bool bProgramName, Visit visit)
{
    size_t nLength = 0;
    while (pszLine[nLength] != 0)
    {
        nLength++;
    }
    std::basic_string<Char> strText;
    // Room for the longest argument, so that no shorter buffer is left behind with one in it.
    strText.reserve(nLength);
    size_t i = 0;
    if (bProgramName && pszLine[0] == '"')
    {
        for (i = 1; i < nLength && pszLine[i] != '"'; i++)
        {
        }
        i += i < nLength ? 1 : 0;
    }
    else if (bProgramName)
    {
        while (i < nLength && !isBlank(pszLine[i]))
        {
            i++;
        }
    }
    for (;;)
    {
        while (i < nLength && isBlank(pszLine[i]))
        {
            i++;
        }
        if (i == nLength)
        {
            break;
        }
        size_t nStart = i;
        strText.clear();
        size_t nBackslashes = 0;
        // Odd while inside quotes.
        int nQuotes = 0;
        while (i < nLength && (nQuotes != 0 || !isBlank(pszLine[i])))
        {
            Char ch = pszLine[i++];
            if (ch != '"')
            {
                strText += ch;
                nBackslashes = ch == '\\' ? nBackslashes + 1 : 0;
                continue;
            }
            // Half the backslashes before a quote stay; after an odd number it is a character.
            strText.resize(strText.size() - nBackslashes / 2);
            if (nBackslashes % 2 == 1)
            {
                strText.back() = '"';
            }
            else
            {
                nQuotes++;
            }
            nBackslashes = 0;
            // In a run of quotes every third one is a character.
            for (; i < nLength && pszLine[i] == '"'; i++)
            {
                if (++nQuotes == 3)
                {
                    strText += '"';
                    nQuotes = 0;
                }
            }
            if (nQuotes == 2)
            {
                nQuotes = 0;
            }
        }
        visit(nStart, i, strText);
    }
    strText.resize(strText.capacity());
    SecureZeroMemory(&strText[0], strText.size() * sizeof(Char));
}

template <typename Char>
bool isSecret(const Char* pText, size_t nLength, const std::vector<std::basic_string<Char>>& arrSecrets)
{
    for (const std::basic_string<Char>& strSecret : arrSecrets)
    {
        if (strSecret.size() == nLength &&
            std::char_traits<Char>::compare(strSecret.data(), pText, nLength) == 0)
        {
            return true;
        }
    }
    return false;
}

template <typename Char> void wipe(volatile Char* pText, size_t nStart, size_t nEnd)
{
    for (size_t i = nStart; i < nEnd; i++)
    {
        pText[i] = '*';
    }
}

template <typename Char>
void wipeLine(Char* pszLine, bool bProgramName, const std::vector<std::basic_string<Char>>& arrSecrets)
{
    if (pszLine == nullptr)
    {
        return;
    }
    forEachArgument(pszLine, bProgramName,
                    [&](size_t nStart, size_t nEnd, const std::basic_string<Char>& strText)
                    {
                        if (isSecret(strText.data(), strText.size(), arrSecrets))
                        {
                            wipe(pszLine, nStart, nEnd);
                        }
                    });
}

// The arguments after the program's name in a C runtime vector.
template <typename Char>
void wipeVector(Char** ppArgs, int nArgs, const std::vector<std::basic_string<Char>>& arrSecrets)
{
    for (int i = 1; ppArgs != nullptr && i < nArgs; i++)
    {
        size_t nLength = ppArgs[i] != nullptr ? std::char_traits<Char>::length(ppArgs[i]) : 0;
        if (nLength > 0 && isSecret(ppArgs[i], nLength, arrSecrets))
        {
            wipe(ppArgs[i], 0, nLength);
        }
    }
}

// The text in the ANSI code page, as GetCommandLineA holds it; empty when it has none.
void toAnsi(const std::wstring& strText, std::string& strAnsi)
{
    int nBytes = WideCharToMultiByte(CP_ACP, 0, strText.c_str(), static_cast<int>(strText.size()), nullptr, 0,
                                     nullptr, nullptr);
    if (nBytes > 0)
    {
        strAnsi.resize(static_cast<size_t>(nBytes));
        WideCharToMultiByte(CP_ACP, 0, strText.c_str(), static_cast<int>(strText.size()), &strAnsi[0], nBytes,
                            nullptr, nullptr);
    }
}
} // namespace

void WipeCommandLineSecrets(LPWSTR pszEntryText, const std::vector<std::wstring>& arrSecrets)
{
    wipeLine(pszEntryText, false, arrSecrets);
    wipeLine(GetCommandLineW(), true, arrSecrets);
    wipeVector(__wargv, __argc, arrSecrets);
    std::vector<std::string> arrAnsi;
    arrAnsi.reserve(arrSecrets.size());
    for (const std::wstring& strSecret : arrSecrets)
    {
        arrAnsi.emplace_back();
        toAnsi(strSecret, arrAnsi.back());
    }
    wipeLine(GetCommandLineA(), true, arrAnsi);
    wipeLine(_acmdln, true, arrAnsi);
    wipeVector(__argv, __argc, arrAnsi);
    for (std::string& strAnsi : arrAnsi)
    {
        SecureZeroMemory(&strAnsi[0], strAnsi.size());
    }
}
