// Test helper: RNTestProcess with posix_spawn, its standard output on a pipe.
#include "RNTestProcess.h"

#include "RNTestLines.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Runs a child program with its standard output on a pipe, hands that output over line by line,
// then ends and reaps the child. start() keeps the process id and the read end; ReadLine() gathers
// bytes in m_strPending and closes the read end once the output is over; End() drains what is
// left, reaps or kills, and resets the state, so that the object can start another program.
extern char** environ;

using rntestlines::MillisecondsLeft;

bool RNTestProcess::start(const std::vector<std::string>& arguments, std::string& strError)
{
    // Both ends close on exec: only the child's standard output, a copy, stays open.
    int anPipe[2];
    if (pipe2(anPipe, O_CLOEXEC) != 0)
    {
        strError = std::string("no pipe: ") + std::strerror(errno);
        return false;
    }
    // posix_spawnp wants pointers to writable characters: they point into this copy, which must
    // stay unchanged until the call returns.
    std::vector<std::string> all = arguments;
    std::vector<char*> argv;
    for (std::string& strArgument : all)
        argv.push_back(&strArgument[0]);
    argv.push_back(nullptr);
    // A simulator of many devices holds a socket for each: it gets every file it may open.
    rlimit limit;
    // The limit is raised for the test process itself; the child inherits it.
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max)
    {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, anPipe[1], 1);
    pid_t nPid = 0;
    const int nError = posix_spawnp(&nPid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While this process held a write end, the pipe would never report its end, and ReadLine()
    // could only time out.
    close(anPipe[1]);
    if (nError != 0)
    {
        close(anPipe[0]);
        strError = "cannot start " + arguments[0] + ": " + std::strerror(nError);
        return false;
    }
    m_nHandle = nPid;
    m_nOutput = anPipe[0];
    return true;
}

bool RNTestProcess::ReadLine(std::string& strLine, int nMilliseconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMilliseconds);
    for (;;)
    {
        // Lines received earlier come first, so one is returned even after the deadline or once
        // the output is closed.
        if (rntestlines::TakeLine(m_strPending, strLine))
            return true;
        if (m_nOutput < 0)
            return false;
        pollfd poller = {static_cast<int>(m_nOutput), POLLIN, 0};
        const int nReady = poll(&poller, 1, MillisecondsLeft(deadline));
        if (nReady < 0 && errno == EINTR)
            continue;
        if (nReady <= 0)
            return false;
        char acBuffer[4096];
        const ssize_t nRead = read(static_cast<int>(m_nOutput), acBuffer, sizeof(acBuffer));
        if (nRead < 0 && errno == EINTR)
            continue;
        if (nRead <= 0)
        {
            close(static_cast<int>(m_nOutput));
            m_nOutput = -1;
            return false;
        }
        m_strPending.append(acBuffer, static_cast<size_t>(nRead));
    }
}

void RNTestProcess::End(int nMilliseconds, bool)
{
    if (!IsStarted())
        return;
    const pid_t nPid = static_cast<pid_t>(m_nHandle);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMilliseconds);
    // The end of its output is the sign that it ends; then it is reaped at once.
    std::string strIgnored;
    while (m_nOutput >= 0 && MillisecondsLeft(deadline) > 0)
        ReadLine(strIgnored, MillisecondsLeft(deadline));
    bool bReaped = false;
    for (;;)
    {
        const pid_t nDone = waitpid(nPid, nullptr, WNOHANG);
        // ECHILD means that no such child is left: counting it as reaped keeps the SIGKILL below
        // from an id that may belong to another process by then.
        bReaped = nDone == nPid || (nDone < 0 && errno == ECHILD);
        if (bReaped || MillisecondsLeft(deadline) == 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // With a time of 0 the loop above asks just once, so a program still running is killed at
    // once; the blocking waitpid then leaves no zombie.
    if (!bReaped)
    {
        kill(nPid, SIGKILL);
        while (waitpid(nPid, nullptr, 0) < 0 && errno == EINTR)
        {
        }
    }
    if (m_nOutput >= 0)
        close(static_cast<int>(m_nOutput));
    m_nOutput = -1;
    m_nHandle = -1;
    m_strPending.clear();
}

bool RNTestProcess::ReadsOutput()
{
    return true;
}

std::string RNTestProcess::LocalPath(const std::string& strUnixPath)
{
    return strUnixPath;
}

long RNTestProcess::CurrentPid()
{
    return static_cast<long>(getpid());
}
