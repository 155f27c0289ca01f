// Starting and reaping the simulator processes of the tests with posix_spawn.
#include "RNUSBSimAccess.h"

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts a Python process with the caller's environment and later reaps it, with the process id
// kept in SimProcess::nHandle between the two calls. A negative handle means that there is nothing
// to wait for, so a second WaitProcess does nothing.
extern char** environ;

namespace rnfwtest
{

bool SpawnPython(const std::vector<std::string>& arguments, SimProcess& process)
{
    std::vector<std::string> all = {"/usr/bin/python3"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& strArgument : all)
        argv.push_back(&strArgument[0]);
    // posix_spawn finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    pid_t nPid = 0;
    if (posix_spawn(&nPid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    process.nHandle = nPid;
    return true;
}

void WaitProcess(SimProcess& process, int nMilliseconds)
{
    if (process.nHandle < 0)
        return;
    pid_t nPid = static_cast<pid_t>(process.nHandle);
    for (int nWaited = 0; nWaited < nMilliseconds; nWaited += 10)
    {
        if (waitpid(nPid, nullptr, WNOHANG) == nPid)
        {
            process.nHandle = -1;
            return;
        }
        usleep(10000);
    }
    // Killing alone leaves a zombie, so the wait below reaps it.
    kill(nPid, SIGKILL);
    waitpid(nPid, nullptr, 0);
    process.nHandle = -1;
}

} // namespace rnfwtest
