// Test support of the SLP module on POSIX: the responder's process and the network namespaces.
#include "RNSLPResponder.h"

#include "RNSleep.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs the responder as a child process and builds network namespaces for tests that need their
// own interfaces. SpawnResponder starts the child with this process's environment, and EndProcess
// must later reap it. A Netns is made with the ip tool in its constructor, entered and left by the
// calling thread, and deleted by its destructor.
extern char** environ;

namespace rnslptest
{

intptr_t SpawnResponder(const std::vector<std::string>& arguments)
{
    std::vector<std::string> all = {"/usr/bin/python3"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    // The pointers lead into the strings of all, which must neither change nor go away before the
    // spawn. posix_spawn searches no PATH, hence the full path of the interpreter, and it needs
    // the closing null.
    std::vector<char*> argv;
    for (std::string& strArgument : all)
        argv.push_back(&strArgument[0]);
    argv.push_back(nullptr);
    pid_t nPid = 0;
    if (posix_spawn(&nPid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    return nPid;
}

void EndProcess(intptr_t nProcess, long nPid, int nMilliseconds)
{
    const pid_t nChild = static_cast<pid_t>(nProcess);
    for (int nWaited = 0; nWaited < nMilliseconds; nWaited += 10)
    {
        // WNOHANG makes this a poll, which also reaps the child if it has ended.
        if (waitpid(nChild, nullptr, WNOHANG) == nChild)
            return;
        RNSleep(10);
    }
    kill(nChild, SIGKILL);
    // Even a killed child stays a zombie until it is waited for.
    waitpid(nChild, nullptr, 0);
}

std::string ReadyFileForResponder(const std::string& strName)
{
    return "/tmp/" + strName + ".json";
}

std::string ReadyFileLocal(const std::string& strName)
{
    // Test and responder share one file system here, so both see the file under the same path.
    return ReadyFileForResponder(strName);
}

namespace
{
bool run(const std::string& strCommand, std::string& strError)
{
    if (std::system((strCommand + " >/dev/null 2>&1").c_str()) == 0)
        return true;
    strError = "failed: " + strCommand;
    return false;
}
} // namespace

Netns::Netns(const std::vector<std::string>& addresses)
{
    static int s_nCount = 0;
    m_strName = "rnslp-" + std::to_string(getpid()) + "-" + std::to_string(++s_nCount);
    if (!run("ip netns add " + m_strName, m_strError))
        return;
    const std::string strIn = "ip -n " + m_strName + " ";
    // The order matters: the veth pair must exist before it gets addresses, and v0 must be up
    // before a route can use it.
    std::vector<std::string> steps = {"link set lo up", "link add v0 type veth peer name v1"};
    for (const std::string& strAddress : addresses)
        steps.push_back("addr add " + strAddress + " dev v0");
    steps.push_back("link set v0 up");
    steps.push_back("link set v1 up");
    // Sends every IPv4 multicast group out through v0.
    steps.push_back("route add 224.0.0.0/4 dev v0");
    for (const std::string& strStep : steps)
    {
        if (!run(strIn + strStep, m_strError))
            return;
    }
    // A veth end carries traffic only once both ends have their carrier, which on a busy
    // machine can take a while after "up".
    for (int nTry = 0; nTry < 300 && !m_bOk; ++nTry)
    {
        // Asks up to 300 times with 10 ms between, so about 3 seconds plus the time the commands
        // take.
        if (FILE* pPipe = popen((strIn + "-o link show dev v0").c_str(), "r"))
        {
            std::string strOutput;
            char szLine[512];
            while (fgets(szLine, sizeof(szLine), pPipe) != nullptr)
                strOutput += szLine;
            pclose(pPipe);
            m_bOk = strOutput.find("state UP") != std::string::npos;
        }
        if (!m_bOk)
            RNSleep(10);
    }
    if (!m_bOk)
        m_strError = "the veth pair of " + m_strName + " did not come up";
}

Netns::~Netns()
{
    Leave();
    std::string strError;
    // The error text is dropped, since a destructor has no caller to tell.
    run("ip netns delete " + m_strName, strError);
}

bool Netns::Enter()
{
    if (!m_bOk || m_bInside)
        return m_bInside;
    // setns moves only the calling thread, so that thread's namespace is kept open here, and
    // Leave() has to run on the same thread.
    m_nOwnNamespace = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    const int nTarget = open(("/var/run/netns/" + m_strName).c_str(), O_RDONLY | O_CLOEXEC);
    m_bInside = m_nOwnNamespace >= 0 && nTarget >= 0 && setns(nTarget, CLONE_NEWNET) == 0;
    if (nTarget >= 0)
        close(nTarget);
    if (!m_bInside)
        m_strError = "cannot enter the namespace " + m_strName;
    return m_bInside;
}

// May be called repeatedly or without Enter(): it switches back only when inside and closes the
// descriptor once.
void Netns::Leave()
{
    if (m_bInside)
        setns(m_nOwnNamespace, CLONE_NEWNET);
    m_bInside = false;
    if (m_nOwnNamespace >= 0)
        close(m_nOwnNamespace);
    m_nOwnNamespace = -1;
}

} // namespace rnslptest
