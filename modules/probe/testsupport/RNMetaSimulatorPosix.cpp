// Test support of the meta modules: starting a simulator of sim/, its ready file and its control channel.
#include "RNMetaSimulator.h"

#include "RNException.h"
#include "RNSocket.h"
#include "RNSocketAddress.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Runs a Python simulator as a child process and talks to it over TCP. The constructor writes the
// description, spawns the process and polls for the ready file, from which it takes the service
// port and the control address. Failures there do not throw: m_nPort stays 0, so Ok() is false and
// Error() tells why. Command opens a new connection for each request, and the destructor uses it
// to ask for the shutdown before it waits for the process. The environment declared here is handed
// on to the child.
extern char** environ;

namespace rnmetatest
{

namespace
{
// The number after "key": in a JSON text, or -1.
long numberAfter(const std::string& strJson, const std::string& strKey)
{
    const size_t nAt = strJson.find("\"" + strKey + "\": ");
    // The 4 covers the two quotes, the colon and the space around the key, so the JSON must be
    // written with exactly one space after the colon.
    return nAt == std::string::npos ? -1 : std::strtol(strJson.c_str() + nAt + strKey.size() + 4, nullptr, 10);
}

// A simulator of many devices holds a socket for each.
void raiseOpenFiles()
{
    rlimit limit;
    // A child process inherits the limits, so this has to run before the spawn. The soft limit may
    // go up to the hard one without privileges.
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max)
    {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}
} // namespace

Simulator::Simulator(const char* szScript, const std::string& strDescription, const std::vector<std::string>& extra)
{
    static std::atomic<int> s_nCount{0};
    m_strFiles = "/tmp/rnmetasim-" + std::to_string(getpid()) + "-" + std::to_string(s_nCount++);
    // The temporary stream is closed at the end of this statement, so the text is written out
    // before the process starts.
    std::ofstream(m_strFiles + ".description.json") << strDescription;
    std::vector<std::string> arguments = {"/usr/bin/python3", std::string(RN_SIM_DIR) + "/" + szScript,
                                          "--description", m_strFiles + ".description.json", "--port", "0",
                                          "--ready-file", m_strFiles + ".ready.json"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    // The pointers refer to the strings in arguments, so that vector must not change between here
    // and the spawn; the extra arguments are added before for this reason.
    for (std::string& strArgument : arguments)
        argv.push_back(&strArgument[0]);
    argv.push_back(nullptr);
    raiseOpenFiles();
    pid_t nPid = 0;
    if (posix_spawn(&nPid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
    {
        m_strError = "cannot start python3";
        return;
    }
    m_nProcess = nPid;
    // The file is written whole once every socket is bound.
    std::string strReady;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // waitpid gives 0 while the child runs, so a simulator that exits early ends the wait at once
    // instead of after 30 seconds.
    while (strReady.empty() && std::chrono::steady_clock::now() < deadline && waitpid(nPid, nullptr, WNOHANG) == 0)
    {
        std::ifstream ready(m_strFiles + ".ready.json");
        std::getline(ready, strReady);
        if (strReady.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // "control": "tcp:HOST:PORT"
    const std::string strControlKey = "\"control\": \"tcp:";
    const size_t nControl = strReady.find(strControlKey);
    if (nControl != std::string::npos)
    {
        const size_t nHost = nControl + strControlKey.size();
        // Searching back from the closing quote finds the last colon, so a host with colons of its
        // own stays whole: "tcp:::1:4000" gives "::1" and 4000.
        const size_t nColon = strReady.rfind(':', strReady.find('"', nHost));
        m_strControlHost = strReady.substr(nHost, nColon - nHost);
        m_nControlPort = std::atoi(strReady.c_str() + nColon + 1);
    }
    const int nPort = static_cast<int>(numberAfter(strReady, "port"));
    // A missing key gives -1 and an empty ready text leaves both ports unset, so this covers a
    // timeout and an early exit too. m_nProcess stays set, and the destructor still ends the
    // process.
    if (nPort <= 0 || m_nControlPort <= 0)
    {
        m_strError = std::string(szScript) + " did not get ready: " + strReady;
        return;
    }
    m_nPort = nPort;
}

Simulator::~Simulator()
{
    if (m_nProcess > 0)
    {
        Command("{\"cmd\": \"shutdown\"}");
        const pid_t nPid = static_cast<pid_t>(m_nProcess);
        // Allows about 5 seconds in steps of 10 ms, then kills. A child already collected by the
        // constructor makes waitpid return -1, which ends the loop at once.
        for (int nWaited = 0; waitpid(nPid, nullptr, WNOHANG) == 0; nWaited += 10)
        {
            if (nWaited >= 5000)
            {
                kill(nPid, SIGKILL);
                waitpid(nPid, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    std::remove((m_strFiles + ".description.json").c_str());
    std::remove((m_strFiles + ".ready.json").c_str());
}

std::string Simulator::Command(const std::string& strJson)
{
    if (m_nControlPort <= 0)
        return "";
    CRNSocket control;
    std::string strAnswer;
    try
    {
        control.Create(RN_SOCKET_KIND_TCP);
        control.Connect(CRNSocketAddress(RN_SOCKET_KIND_TCP, m_strControlHost.c_str(), m_nControlPort));
        const std::string strLine = strJson + "\n";
        control.Send(strLine.data(), static_cast<int>(strLine.size()));
        // An answer may come in several pieces, so reading goes on to the newline. The timeout
        // applies to each wait, not to the whole answer.
        while (strAnswer.find('\n') == std::string::npos && control.WaitReadable(15000))
        {
            char buffer[65536];
            const int nRead = control.Recv(buffer, sizeof(buffer));
            if (nRead <= 0)
                break;
            strAnswer.append(buffer, static_cast<size_t>(nRead));
        }
    }
    catch (ERNException* e)
    {
        // The message is copied before Destroy, as the exception owns it.
        m_strError = std::string("control channel: ") + e->GetMessage().GetBuffer();
        e->Destroy();
    }
    control.Close();
    return strAnswer.substr(0, strAnswer.find('\n'));
}

int Simulator::CountRecorded(const std::string& strDevice, const std::string& strText)
{
    // A failed channel gives an empty text and so a count of 0, the same as no match.
    const std::string strRecords = Command(strDevice.empty() ? "{\"cmd\": \"record\"}"
                                                             : "{\"cmd\": \"record\", \"device\": \"" + strDevice + "\"}");
    int nCount = 0;
    for (size_t nAt = strRecords.find(strText); nAt != std::string::npos; nAt = strRecords.find(strText, nAt + 1))
        ++nCount;
    return nCount;
}

} // namespace rnmetatest
