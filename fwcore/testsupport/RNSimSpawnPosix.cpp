// Starting and reaping the helper processes of the tests with posix_spawn, and counting threads.
#include "RNUSBSimAccess.h"

#include <csignal>
#include <fcntl.h>
#include <dirent.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts helper programs with posix_spawn and keeps the process ID in SimProcess, where a negative
// value means nothing to wait for. WaitProcess must follow a successful start, as it also reaps
// the child; it resets the ID so that a repeated call is harmless.
extern char** environ;

namespace rnfwtest
{

bool SpawnProgram(const std::string& strProgram, const std::vector<std::string>& arguments, SimProcess& process,
                  bool bQuiet)
{
    std::vector<std::string> all = {strProgram};
    all.insert(all.end(), arguments.begin(), arguments.end());
    // These pointers lead into the strings of all, which must not change until the spawn is done.
    std::vector<char*> argv;
    for (std::string& strArgument : all)
        argv.push_back(&strArgument[0]);
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output is silenced; error output stays visible.
    if (bQuiet)
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t nPid = 0;
    bool bStarted = posix_spawn(&nPid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (bStarted)
        process.nHandle = nPid;
    return bStarted;
}

bool SpawnPython(const std::vector<std::string>& arguments, SimProcess& process)
{
    return SpawnProgram("/usr/bin/python3", arguments, process);
}

void WaitProcess(SimProcess& process, int nMilliseconds)
{
    if (process.nHandle < 0)
        return;
    pid_t nPid = static_cast<pid_t>(process.nHandle);
    // waitpid has no time limit, so it is polled: 50 ms means up to five looks, 10 ms apart.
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
    // Even a killed child stays a zombie until it is collected.
    waitpid(nPid, nullptr, 0);
    process.nHandle = -1;
}

int ThreadCount()
{
    DIR* pTasks = opendir("/proc/self/task");
    if (pTasks == nullptr)
        return -1;
    int nCount = 0;
    // Skips "." and ".."; each other entry is one thread.
    while (dirent* pEntry = readdir(pTasks))
        nCount += pEntry->d_name[0] != '.' ? 1 : 0;
    closedir(pTasks);
    return nCount;
}

void HoldSocketLibrary() {}

} // namespace rnfwtest
