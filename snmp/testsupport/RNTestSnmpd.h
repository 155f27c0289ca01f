// Test helper of the SNMP tests: net-snmp's snmpd on a free loopback port with the test's own configuration, and tool lookup.
#pragma once

#include "RNTestShell.h"
#include "RNTestWait.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace rntestsnmp
{
// The tool's path in the usual system folders, or empty.
inline std::string FindTool(const char* szName)
{
    for (const char* szDir : {"/usr/sbin/", "/usr/bin/", "/sbin/", "/bin/"})
    {
        const std::string strPath = std::string(szDir) + szName;
        if (access(strPath.c_str(), X_OK) == 0)
            return strPath;
    }
    return std::string();
}

// A UDP port of 127.0.0.1 that was free a moment ago, below the range from which the system
// hands out ports to sockets bound to port 0: no socket of another test or process is given
// it before snmpd binds it (snmpd ends at once when its port is taken).
inline int FreeUdpPort()
{
    int nFirst = 32768;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> nFirst;
    const int nLow = nFirst > 1024 + 16384 ? nFirst - 16384 : 1024;
    const int nSpan = nFirst > nLow ? nFirst - nLow : 0;
    // Helpers started together begin their search at ports of their own.
    const unsigned nStart =
        static_cast<unsigned>(getpid()) * 7919u +
        static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int nPort = 0;
    for (int i = 0; i < nSpan && nPort == 0; ++i)
    {
        const int nTry =
            nLow + static_cast<int>((nStart + static_cast<unsigned>(i)) % static_cast<unsigned>(nSpan));
        a.sin_port = htons(static_cast<uint16_t>(nTry));
        if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0)
            nPort = nTry;
    }
    if (nPort == 0)
    {
        a.sin_port = 0;
        bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        socklen_t n = sizeof(a);
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
        nPort = ntohs(a.sin_port);
    }
    close(s);
    return nPort;
}

// One snmpd process in the foreground (-f -Lo -C -c), with a private folder for its
// configuration, log and persistent files, which the test may also use for its scripts.
// The process is stopped (SIGTERM, then SIGKILL) and the folder removed at the end.
class CSnmpd
{
public:
    CSnmpd()
    {
        m_strSnmpd = FindTool("snmpd");
        if (m_strSnmpd.empty())
        {
            m_strSkip = "snmpd is not installed (Debian package snmpd)";
            return;
        }
        char aTemplate[] = "/tmp/rnsnmpd.XXXXXX";
        const char* szDir = mkdtemp(aTemplate);
        m_strDir = szDir != nullptr ? szDir : "";
        m_nPort = FreeUdpPort();
        m_strAddress = "127.0.0.1:" + std::to_string(m_nPort);
    }
    ~CSnmpd()
    {
        Stop();
        if (!m_strDir.empty())
        {
            std::error_code error;
            std::filesystem::remove_all(m_strDir, error);
        }
    }
    CSnmpd(const CSnmpd&) = delete;
    CSnmpd& operator=(const CSnmpd&) = delete;

    // Why the tests cannot run here (no snmpd), or empty.
    const std::string& Skip() const { return m_strSkip; }
    const std::string& Address() const { return m_strAddress; }
    int Port() const { return m_nPort; }
    const std::string& Dir() const { return m_strDir; }

    // A program NAME in the folder that runs the command WORDS; answers its path, which holds
    // no blanks. snmpd splits a pass or pass_persist command at every blank and honours no
    // quotes, so a script of the checkout, whose path may hold blanks, is started through it.
    std::string Program(const std::string& strName, std::initializer_list<std::string> words) const
    {
        const std::string strPath = m_strDir + "/" + strName;
        std::ofstream(strPath) << "#!/bin/sh\nexec " << RNShellCommand(words) << "\n";
        chmod(strPath.c_str(), 0755);
        return strPath;
    }

    // Starts snmpd listening on Address() with the given configuration lines after the
    // agentAddress line. It reads only that configuration, so that each start is a new
    // engine ID with boots 1; with bKeepState it also reads the persistent state an earlier
    // start left in the folder, and keeps that start's engine ID with boots counted up.
    void Start(const std::string& strConfig, bool bKeepState = false)
    {
        if (!m_strSkip.empty())
            return;
        std::ofstream(m_strDir + "/snmpd.conf") << "agentAddress udp:" << m_strAddress << "\n" << strConfig;
        m_pid = fork();
        if (m_pid == 0)
        {
            const std::string strPersist = m_strDir + "/persist";
            setenv("SNMP_PERSISTENT_DIR", strPersist.c_str(), 1);
            setenv("SNMPCONFPATH", bKeepState ? (m_strDir + ":" + strPersist).c_str() : m_strDir.c_str(), 1);
            setenv("MIBS", "", 1);
            const std::string strLog = m_strDir + "/snmpd.log";
            if (freopen(strLog.c_str(), "w", stdout) == nullptr || freopen(strLog.c_str(), "a", stderr) == nullptr)
                _exit(126);
            const std::string strConf = m_strDir + "/snmpd.conf";
            const std::string strPid = m_strDir + "/snmpd.pid";
            if (bKeepState)
                execl(m_strSnmpd.c_str(), "snmpd", "-f", "-Lo", "-p", strPid.c_str(), static_cast<char*>(nullptr));
            else
                execl(m_strSnmpd.c_str(), "snmpd", "-f", "-Lo", "-C", "-c", strConf.c_str(), "-p", strPid.c_str(),
                      static_cast<char*>(nullptr));
            _exit(127);
        }
    }

    void Stop()
    {
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGTERM);
        int nStatus = 0;
        for (int i = 0; i < 40 && waitpid(m_pid, &nStatus, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (waitpid(m_pid, &nStatus, WNOHANG) == 0)
        {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, &nStatus, 0);
        }
        m_pid = 0;
    }

    // True once snmpd answers an SNMPv2c Get of sysUpTime.0 with the community.
    bool WaitAnswering(const std::string& strCommunity, int nMilliseconds = RNTestEventTimeout()) const
    {
        if (m_pid <= 0 || strCommunity.size() > 90)
            return false;
        const unsigned char aPdu[] = {0xA0, 0x19, 0x02, 0x01, 0x01, 0x02, 0x01, 0x00, 0x02, 0x01, 0x00, 0x30, 0x0E, 0x30,
                                      0x0C, 0x06, 0x08, 0x2B, 0x06, 0x01, 0x02, 0x01, 0x01, 0x03, 0x00, 0x05, 0x00};
        std::vector<unsigned char> message = {0x30, static_cast<unsigned char>(5 + strCommunity.size() + sizeof(aPdu)),
                                              0x02, 0x01, 0x01, 0x04, static_cast<unsigned char>(strCommunity.size())};
        message.insert(message.end(), strCommunity.begin(), strCommunity.end());
        message.insert(message.end(), aPdu, aPdu + sizeof(aPdu));
        int s = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(m_nPort));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bool bAnswered = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMilliseconds);
        while (!bAnswered && std::chrono::steady_clock::now() < deadline)
        {
            // An snmpd that ended (its port taken, its configuration refused) never answers.
            siginfo_t info{};
            if (waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                info.si_pid == m_pid)
                break;
            sendto(s, message.data(), message.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof(a));
            pollfd fd{s, POLLIN, 0};
            bAnswered = poll(&fd, 1, 100) > 0;
        }
        close(s);
        return bAnswered;
    }

private:
    std::string m_strSnmpd;
    std::string m_strSkip;
    std::string m_strDir;
    std::string m_strAddress;
    int m_nPort = 0;
    pid_t m_pid = 0;
};
} // namespace rntestsnmp
