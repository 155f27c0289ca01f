// Starting the helper processes of the tests with CreateProcess (under Wine a Unix program starts natively), and counting threads.
#include "RNUSBSimAccess.h"

#include <winsock2.h>
#include <windows.h>
#include <tlhelp32.h>

namespace rnfwtest
{

bool SpawnProgram(const std::string& strProgram, const std::vector<std::string>& arguments, SimProcess& process,
                  bool bQuiet)
{
    std::string strCommand = "\"" + strProgram + "\"";
    for (const std::string& strArgument : arguments)
        strCommand += " \"" + strArgument + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION information = {};
    if (!CreateProcessA(nullptr, &strCommand[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &information))
        return false;
    CloseHandle(information.hThread);
    process.nHandle = reinterpret_cast<intptr_t>(information.hProcess);
    return true;
}

bool SpawnPython(const std::vector<std::string>& arguments, SimProcess& process)
{
    return SpawnProgram("/usr/bin/python3", arguments, process);
}

void WaitProcess(SimProcess& process, int nMilliseconds)
{
    if (process.nHandle < 0)
        return;
    HANDLE hProcess = reinterpret_cast<HANDLE>(process.nHandle);
    if (WaitForSingleObject(hProcess, static_cast<DWORD>(nMilliseconds)) != WAIT_OBJECT_0)
        TerminateProcess(hProcess, 1);
    CloseHandle(hProcess);
    process.nHandle = -1;
}

int ThreadCount()
{
    HANDLE hSnapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (hSnapshot == INVALID_HANDLE_VALUE)
        return -1;
    int nCount = 0;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL bMore = Thread32First(hSnapshot, &entry); bMore; bMore = Thread32Next(hSnapshot, &entry))
        nCount += entry.th32OwnerProcessID == GetCurrentProcessId() ? 1 : 0;
    CloseHandle(hSnapshot);
    return nCount;
}

void HoldSocketLibrary()
{
    // One start of the socket library of our own, never ended, outlives the stops that the
    // core's module libraries make when a core object ends.
    static const bool s_bHeld = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    (void)s_bHeld;
}

} // namespace rnfwtest
