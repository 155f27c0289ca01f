// Test helper: RNTestProcess with CreateProcess; under Wine a Unix program starts natively, but without a handle or pipes of ours.
#include "RNTestProcess.h"

#include <windows.h>

namespace
{
// One argument as the command-line parser of the C runtime (and Wine's) reads it back.
std::string quoted(const std::string& strArgument)
{
    std::string strOut = "\"";
    size_t nBackslashes = 0;
    for (char c : strArgument)
    {
        if (c == '\\')
        {
            ++nBackslashes;
            continue;
        }
        strOut.append(c == '"' ? 2 * nBackslashes + 1 : nBackslashes, '\\');
        nBackslashes = 0;
        strOut += c;
    }
    strOut.append(2 * nBackslashes, '\\');
    return strOut + "\"";
}

// The arguments are UTF-8 (paths of the checkout among them, whose letters the ANSI code page
// may lack): the command line goes to the wide call.
bool createProcess(const std::vector<std::string>& arguments, PROCESS_INFORMATION& information)
{
    std::string strCommand;
    for (const std::string& strArgument : arguments)
        strCommand += (strCommand.empty() ? "" : " ") + quoted(strArgument);
    const int nWide = MultiByteToWideChar(CP_UTF8, 0, strCommand.c_str(), -1, nullptr, 0);
    std::wstring strWide(nWide > 0 ? nWide : 1, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, strCommand.c_str(), -1, &strWide[0], nWide);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    information = {};
    if (!CreateProcessW(nullptr, &strWide[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &information))
        return false;
    if (information.hThread != nullptr)
        CloseHandle(information.hThread);
    return true;
}
} // namespace

bool RNTestProcess::start(const std::vector<std::string>& arguments, std::string& strError)
{
    PROCESS_INFORMATION information;
    if (!createProcess(arguments, information))
    {
        strError = "cannot start " + arguments[0] + ": error " + std::to_string(GetLastError());
        return false;
    }
    m_nHandle = reinterpret_cast<intptr_t>(information.hProcess);
    return true;
}

bool RNTestProcess::ReadLine(std::string&, int)
{
    return false;
}

void RNTestProcess::End(int nMilliseconds, bool bSeenEnding)
{
    if (!IsStarted())
        return;
    HANDLE hProcess = reinterpret_cast<HANDLE>(m_nHandle);
    if (hProcess != nullptr)
    {
        if (WaitForSingleObject(hProcess, static_cast<DWORD>(nMilliseconds)) != WAIT_OBJECT_0)
            TerminateProcess(hProcess, 1);
        CloseHandle(hProcess);
    }
    else if (!bSeenEnding && m_nReportedPid > 0)
    {
        // Wine gives no handle of a Unix program: it ends by its own id.
        PROCESS_INFORMATION information;
        if (createProcess({"/bin/kill", "-9", std::to_string(m_nReportedPid)}, information) &&
            information.hProcess != nullptr)
            CloseHandle(information.hProcess);
    }
    m_nHandle = -1;
}

bool RNTestProcess::ReadsOutput()
{
    return false;
}

std::string RNTestProcess::LocalPath(const std::string& strUnixPath)
{
    std::string strPath = "Z:" + strUnixPath;
    for (char& c : strPath)
        if (c == '/')
            c = '\\';
    return strPath;
}

long RNTestProcess::CurrentPid()
{
    return static_cast<long>(GetCurrentProcessId());
}
