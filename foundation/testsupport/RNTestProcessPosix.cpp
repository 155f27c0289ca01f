// Test helper: RNTestProcess with posix_spawn, its standard output on a pipe.
#include "RNTestProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace
{
int millisecondsLeft(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}
} // namespace

RNTestProcess::~RNTestProcess()
{
    End(0, false);
}

bool RNTestProcess::Start(const std::vector<std::string>& arguments, std::string& strError)
{
    if (arguments.empty() || IsStarted())
    {
        strError = arguments.empty() ? "no program" : "already started";
        return false;
    }
    // Both ends close on exec: only the child's standard output, a copy, stays open.
    int anPipe[2];
    if (pipe2(anPipe, O_CLOEXEC) != 0)
    {
        strError = std::string("no pipe: ") + std::strerror(errno);
        return false;
    }
    std::vector<std::string> all = arguments;
    std::vector<char*> argv;
    for (std::string& strArgument : all)
        argv.push_back(&strArgument[0]);
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, anPipe[1], 1);
    pid_t nPid = 0;
    const int nError = posix_spawnp(&nPid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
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
        const size_t nEnd = m_strPending.find('\n');
        if (nEnd != std::string::npos)
        {
            strLine = m_strPending.substr(0, nEnd);
            m_strPending.erase(0, nEnd + 1);
            return true;
        }
        if (m_nOutput < 0)
            return false;
        pollfd poller = {static_cast<int>(m_nOutput), POLLIN, 0};
        const int nReady = poll(&poller, 1, millisecondsLeft(deadline));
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
    while (m_nOutput >= 0 && millisecondsLeft(deadline) > 0)
        ReadLine(strIgnored, millisecondsLeft(deadline));
    bool bReaped = false;
    for (;;)
    {
        const pid_t nDone = waitpid(nPid, nullptr, WNOHANG);
        bReaped = nDone == nPid || (nDone < 0 && errno == ECHILD);
        if (bReaped || millisecondsLeft(deadline) == 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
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
