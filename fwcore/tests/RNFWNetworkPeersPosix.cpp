// NetworkPeers: the namespace made with ip, the simulator started with posix_spawn and driven over a UNIX socket, snmpd.
#include "RNFWNetworkPeersPosix.h"

#include "RNFWTestSupport.h"
#include "RNTestSnmpd.h"
#include "RNUSBSimAccess.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <thread>
#include <vector>

namespace rnfwtest
{

namespace
{

// Run by the shell: every text in it is made of the process id and fixed words.
bool run(const std::string& strCommand)
{
    return std::system((strCommand + " >/dev/null 2>&1").c_str()) == 0;
}

} // namespace

NetworkPeers::NetworkPeers() : m_strName("rnfw" + std::to_string(getpid()))
{
    char szTemplate[] = "/tmp/rnfwpeers.XXXXXX";
    const char* szFolder = mkdtemp(szTemplate);
    m_strFolder = szFolder != nullptr ? szFolder : "";
    if (m_strFolder.empty() || !makeNamespace())
    {
        if (m_strError.empty())
            m_strError = "cannot make or enter a network namespace";
        return;
    }
    if (!startDevices())
        m_strError = "the RNPC device simulator did not start";
    else if (!startAgent() && m_strError.empty())
        m_strError = "snmpd did not answer";
}

NetworkPeers::~NetworkPeers()
{
    if (m_nControl >= 0)
    {
        Control(R"({"cmd": "shutdown"})");
        close(m_nControl);
    }
    // The simulator ends with its control connection.
    WaitProcess(m_devices, 3000);
    m_pAgent.reset();
    if (m_bEntered)
        setns(m_nHome, CLONE_NEWNET);
    if (m_nHome >= 0)
        close(m_nHome);
    if (m_bMade)
        run("ip netns delete " + m_strName);
    if (!m_strFolder.empty())
    {
        std::error_code error;
        std::filesystem::remove_all(m_strFolder, error);
    }
}

bool NetworkPeers::makeNamespace()
{
    if (!run("ip netns add " + m_strName))
        return false;
    m_bMade = true;
    const std::string strIn = "ip -n " + m_strName + " ";
    bool bSetUp = run(strIn + "link set lo up") && run(strIn + "link add v0 type veth peer name v1");
    for (const char* szAddress : {"10.77.0.2/24", "10.77.0.3/24", "10.77.0.4/24"})
        bSetUp = bSetUp && run(strIn + "addr add " + szAddress + " dev v0");
    bSetUp = bSetUp && run(strIn + "link set v0 up") && run(strIn + "link set v1 up") &&
             run(strIn + "route add default dev v0");
    // The first datagrams are lost until both ends carry.
    bSetUp = bSetUp && WaitUntil([&] {
                 return run(strIn + "link show v0 | grep -q 'state UP'") &&
                        run(strIn + "link show v1 | grep -q 'state UP'");
             }, 5000);
    m_nHome = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    int nNamespace = open(("/var/run/netns/" + m_strName).c_str(), O_RDONLY | O_CLOEXEC);
    m_bEntered = bSetUp && m_nHome >= 0 && nNamespace >= 0 && setns(nNamespace, CLONE_NEWNET) == 0;
    if (nNamespace >= 0)
        close(nNamespace);
    return m_bEntered;
}

bool NetworkPeers::startDevices()
{
    const std::string strControl = m_strFolder + "/control";
    const std::string strReady = m_strFolder + "/ready";
    // The ready line goes to the ready file; standard output stays quiet.
    if (!SpawnProgram("/usr/bin/python3",
                      {RN_SIM_DIR "/rnpc_sim.py", "--description", RN_SIM_DIR "/devices/korva-devices.json", "--port",
                       "46790", "--address", "mfp=10.77.0.2", "--address", "printer=10.77.0.3", "--address",
                       "scanner=10.77.0.4", "--control", "unix:" + strControl, "--ready-file", strReady, "--record",
                       m_strFolder + "/record.jsonl", "--exit-with-control"},
                      m_devices, true))
        return false;
    if (!WaitUntil([&] { return std::filesystem::exists(strReady); }, 20000))
        return false;
    m_nControl = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (strControl.size() >= sizeof(address.sun_path))
        return false;
    std::strcpy(address.sun_path, strControl.c_str());
    return connect(m_nControl, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
           Control(R"({"cmd": "ping"})");
}

bool NetworkPeers::startAgent()
{
    m_pAgent.reset(new rntestsnmp::CSnmpd());
    if (!m_pAgent->Skip().empty())
    {
        m_strError = m_pAgent->Skip();
        return false;
    }
    std::string strConfig = "agentAddress udp:10.77.0.2:161\nrocommunity public\n";
    FILE* pLines = popen("/usr/bin/python3 " RN_SIM_DIR "/korva_mib.py " RN_SIM_DIR "/devices/korva-mib.json mfp --config",
                         "r");
    char szLine[512];
    while (pLines != nullptr && std::fgets(szLine, sizeof(szLine), pLines) != nullptr)
        strConfig += szLine;
    if (pLines != nullptr)
        pclose(pLines);
    m_pAgent->Start(strConfig);
    return m_pAgent->WaitAnswering("public", 5000);
}

std::string NetworkPeers::readLine(int nMilliseconds)
{
    for (;;)
    {
        size_t nEnd = m_strPending.find('\n');
        if (nEnd != std::string::npos)
        {
            std::string strLine = m_strPending.substr(0, nEnd);
            m_strPending.erase(0, nEnd + 1);
            return strLine;
        }
        pollfd wait = {m_nControl, POLLIN, 0};
        char aBuffer[4096];
        ssize_t nRead = 0;
        if (poll(&wait, 1, nMilliseconds) <= 0 || (nRead = recv(m_nControl, aBuffer, sizeof(aBuffer), 0)) <= 0)
            return std::string();
        m_strPending.append(aBuffer, static_cast<size_t>(nRead));
    }
}

bool NetworkPeers::Reset()
{
    bool bReset = true;
    for (const char* szDevice : {"mfp", "printer", "scanner"})
        bReset = Control(std::string(R"({"cmd": "reset", "device": ")") + szDevice + "\"}") && bReset;
    ClearRecords();
    return bReset;
}

bool NetworkPeers::Control(const std::string& strCommand)
{
    if (m_nControl < 0)
        return false;
    const std::string strLine = strCommand + "\n";
    if (send(m_nControl, strLine.data(), strLine.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(strLine.size()))
        return false;
    return readLine(10000).find("\"ok\": true") != std::string::npos;
}

size_t NetworkPeers::Records(const std::string& strDevice, const std::string& strFunction, const std::string& strCast)
{
    std::ifstream file(m_strFolder + "/record.jsonl");
    std::string strLine;
    size_t nLine = 0, nCount = 0;
    while (std::getline(file, strLine))
    {
        if (nLine++ < m_nRecordMark)
            continue;
        bool bMatches = strLine.find("\"device\": \"" + strDevice + "\"") != std::string::npos &&
                        strLine.find("\"function\": \"" + strFunction + "\"") != std::string::npos &&
                        (strCast.empty() || strLine.find("\"cast\": \"" + strCast + "\"") != std::string::npos);
        nCount += bMatches ? 1 : 0;
    }
    return nCount;
}

void NetworkPeers::ClearRecords()
{
    std::ifstream file(m_strFolder + "/record.jsonl");
    std::string strLine;
    m_nRecordMark = 0;
    while (std::getline(file, strLine))
        ++m_nRecordMark;
}

std::unique_ptr<NetworkPeers> NetworkPeersTest::s_pPeers;

void NetworkPeersTest::SetUpTestSuite()
{
    s_pPeers.reset(new NetworkPeers());
}

void NetworkPeersTest::TearDownTestSuite()
{
    s_pPeers.reset();
}

void NetworkPeersTest::SetUp()
{
    if (!s_pPeers->Error().empty())
        GTEST_SKIP() << s_pPeers->Error();
    ASSERT_TRUE(s_pPeers->Reset());
}

} // namespace rnfwtest
