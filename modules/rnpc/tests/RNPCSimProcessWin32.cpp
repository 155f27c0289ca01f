// Starting and ending the simulator process of the tests with CreateProcess: under Wine a Unix program starts natively.
#include "RNPCTestSupport.h"

#include <winsock2.h>
#include <windows.h>

namespace rnpctest
{

bool SpawnProcess(const std::vector<std::string>& arguments, SimProcess& process)
{
    std::string strCommand;
    for (const std::string& strArgument : arguments)
        strCommand += (strCommand.empty() ? "" : " ") + ("\"" + strArgument + "\"");
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION information = {};
    if (!CreateProcessA(nullptr, &strCommand[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &information))
        return false;
    CloseHandle(information.hThread);
    process.nHandle = reinterpret_cast<intptr_t>(information.hProcess);
    return true;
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

int CurrentProcessId()
{
    return static_cast<int>(GetCurrentProcessId());
}

// One start of the library of our own, never ended, outlives the stops of the frameworks.
void HoldSocketLibrary()
{
    static const bool s_bHeld = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    (void)s_bHeld;
}

// Wine shows the Unix file system as drive Z:.
std::string SharedPath(const std::string& strUnixPath)
{
    std::string strPath = "Z:" + strUnixPath;
    for (char& c : strPath)
        if (c == '/')
            c = '\\';
    return strPath;
}

} // namespace rnpctest
