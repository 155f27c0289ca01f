// Starting and ending the simulator process of the tests with posix_spawn.
#include "RNPCTestSupport.h"

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace rnpctest
{

bool SpawnProcess(const std::vector<std::string>& arguments, SimProcess& process)
{
    std::vector<std::string> all = arguments;
    std::vector<char*> argv;
    for (std::string& strArgument : all)
        argv.push_back(&strArgument[0]);
    argv.push_back(nullptr);
    pid_t nPid = 0;
    if (posix_spawnp(&nPid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    process.nHandle = nPid;
    return true;
}

void WaitProcess(SimProcess& process, int nMilliseconds)
{
    if (process.nHandle < 0)
        return;
    const pid_t nPid = static_cast<pid_t>(process.nHandle);
    for (int nWaited = 0; nWaited < nMilliseconds; nWaited += 10)
    {
        if (waitpid(nPid, nullptr, WNOHANG) == nPid)
        {
            process.nHandle = -1;
            return;
        }
        usleep(10000);
    }
    kill(nPid, SIGKILL);
    waitpid(nPid, nullptr, 0);
    process.nHandle = -1;
}

int CurrentProcessId()
{
    return static_cast<int>(getpid());
}

std::string SharedPath(const std::string& strUnixPath)
{
    return strUnixPath;
}

} // namespace rnpctest
