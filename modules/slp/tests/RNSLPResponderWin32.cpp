// Test support of the SLP module on Windows: the responder's process; under Wine a Unix program starts natively.
#include "RNSLPResponder.h"

#include <windows.h>

#include <string>

namespace rnslptest
{

intptr_t SpawnResponder(const std::vector<std::string>& arguments)
{
    std::string strCommand = "/usr/bin/python3";
    for (const std::string& strArgument : arguments)
        strCommand += " \"" + strArgument + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION information = {};
    if (!CreateProcessA(nullptr, &strCommand[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &information))
        return -1;
    CloseHandle(information.hThread);
    return reinterpret_cast<intptr_t>(information.hProcess);
}

void EndProcess(intptr_t nProcess, long nPid, int nMilliseconds)
{
    HANDLE hProcess = reinterpret_cast<HANDLE>(nProcess);
    if (WaitForSingleObject(hProcess, static_cast<DWORD>(nMilliseconds)) != WAIT_OBJECT_0)
    {
        TerminateProcess(hProcess, 1);
        // A Unix program under Wine may outlive its handle: end it by its own id.
        if (nPid > 0)
        {
            std::string strCommand = "/bin/kill -9 " + std::to_string(nPid);
            STARTUPINFOA startup = {};
            startup.cb = sizeof(startup);
            PROCESS_INFORMATION information = {};
            if (CreateProcessA(nullptr, &strCommand[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                               &information))
            {
                WaitForSingleObject(information.hProcess, 5000);
                CloseHandle(information.hThread);
                CloseHandle(information.hProcess);
            }
        }
    }
    CloseHandle(hProcess);
}

// The responder is a Unix program: it writes /tmp/..., which Wine shows as drive Z:.
std::string ReadyFileForResponder(const std::string& strName)
{
    return "/tmp/" + strName + ".json";
}

std::string ReadyFileLocal(const std::string& strName)
{
    return "Z:\\tmp\\" + strName + ".json";
}

} // namespace rnslptest
