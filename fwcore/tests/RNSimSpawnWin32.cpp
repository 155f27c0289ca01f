// Starting the simulator processes of the tests with CreateProcess: under Wine a Unix program starts natively.
#include "RNUSBSimAccess.h"

#include <windows.h>

namespace rnfwtest
{

// Starts a Python interpreter from a single command line with each argument in quotes, and keeps
// the process handle in the caller's SimProcess until WaitProcess has waited for the process,
// ended it if it is late, and closed the handle.
bool SpawnPython(const std::vector<std::string>& arguments, SimProcess& process)
{
    std::string strCommand = "/usr/bin/python3";
    for (const std::string& strArgument : arguments)
        strCommand += " \"" + strArgument + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION information = {};
    if (!CreateProcessA(nullptr, &strCommand[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &information))
        return false;
    // Only the process handle is needed later; WaitProcess closes that one.
    CloseHandle(information.hThread);
    process.nHandle = reinterpret_cast<intptr_t>(information.hProcess);
    return true;
}

void WaitProcess(SimProcess& process, int nMilliseconds)
{
    // -1 marks an entry already waited for, so a second call does nothing.
    if (process.nHandle < 0)
        return;
    HANDLE hProcess = reinterpret_cast<HANDLE>(process.nHandle);
    if (WaitForSingleObject(hProcess, static_cast<DWORD>(nMilliseconds)) != WAIT_OBJECT_0)
        TerminateProcess(hProcess, 1);
    CloseHandle(hProcess);
    process.nHandle = -1;
}

} // namespace rnfwtest
