// Starting and ending the simulator process of the tests with posix_spawn.
#include "RNPCTestSupport.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// A child started by SpawnProcess is known only by the pid in process.nHandle; WaitProcess reaps
// it and sets the handle to -1, so a second wait returns at once.
extern char** environ;

namespace rnpctest
{

bool SpawnProcess(const std::vector<std::string>& arguments, SimProcess& process)
{
    // posix_spawnp takes writable char pointers, so argv points into this copy, which must stay
    // unchanged until the spawn.
    std::vector<std::string> all = arguments;
    std::vector<char*> argv;
    for (std::string& strArgument : all)
        argv.push_back(&strArgument[0]);
    argv.push_back(nullptr);
    // The simulator's ready line goes nowhere: it also writes the ready file.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t nPid = 0;
    // The error number comes back as the result, not in errno, and argv[0] is looked up in PATH.
    const int nError = posix_spawnp(&nPid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (nError != 0)
        return false;
    process.nHandle = nPid;
    return true;
}

void WaitProcess(SimProcess& process, int nMilliseconds)
{
    if (process.nHandle < 0)
        return;
    const pid_t nPid = static_cast<pid_t>(process.nHandle);
    // Polls every 10 ms: 50 gives five polls, 0 goes straight to the kill.
    for (int nWaited = 0; nWaited < nMilliseconds; nWaited += 10)
    {
        if (waitpid(nPid, nullptr, WNOHANG) == nPid)
        {
            process.nHandle = -1;
            return;
        }
        usleep(10000);
    }
    // SIGKILL cannot be caught, so the blocking waitpid ends and leaves no zombie.
    kill(nPid, SIGKILL);
    waitpid(nPid, nullptr, 0);
    process.nHandle = -1;
}

int CurrentProcessId()
{
    return static_cast<int>(getpid());
}

void HoldSocketLibrary()
{
}

std::string SharedPath(const std::string& strUnixPath)
{
    return strUnixPath;
}

} // namespace rnpctest
