// NetworkPeers: the namespace and the device simulator of the shared test support, and snmpd behind the MIB of sim/.
#include "RNFWNetworkPeersPosix.h"

#include "RNTestShell.h"
#include "RNTestSnmpd.h"

namespace rnfwtest
{

// Builds the network peers in dependency order: the namespace first, then the device simulator,
// then the SNMP agent. A step that fails leaves its reason in m_strError and the later ones are
// not tried. The fixture keeps one instance for the whole suite, skips a test while that reason is
// set, and otherwise resets devices and records before the test body runs.
NetworkPeers::NetworkPeers()
    : m_netns({"10.77.0.2/24", "10.77.0.3/24", "10.77.0.4/24"}, RNTestNetns::DEFAULT_ROUTE)
{
    if (!m_netns.IsReady())
    {
        m_strError = m_netns.Problem();
        return;
    }
    if (!m_devices.Start("rnpc_sim.py", {"--description", RNTestSimulator::Directory() + "/devices/korva-devices.json",
                                         "--port", "46790", "--address", "mfp=10.77.0.2", "--address",
                                         "printer=10.77.0.3", "--address", "scanner=10.77.0.4"}))
        m_strError = "the RNPC device simulator did not start: " + m_devices.Error();
    else if (!startAgent() && m_strError.empty())
        m_strError = "snmpd did not answer";
}

// The members go in reverse: snmpd and the simulator before the namespace they live in.
NetworkPeers::~NetworkPeers() = default;

// Fails in two ways: with the agent's own skip reason in m_strError, or with m_strError still
// empty, which the constructor then fills with its general message.
bool NetworkPeers::startAgent()
{
    m_pAgent.reset(new rntestsnmp::CSnmpd());
    if (!m_pAgent->Skip().empty())
    {
        m_strError = m_pAgent->Skip();
        return false;
    }
    m_pAgent->Start("agentAddress udp:10.77.0.2:161\nrocommunity public\n" +
                    RNShellOutput(RNShellCommand({"/usr/bin/python3", RNTestSimulator::Directory() + "/korva_mib.py",
                                                  RNTestSimulator::Directory() + "/devices/korva-mib.json", "mfp",
                                                  "--config", m_pAgent->Dir()})));
    return m_pAgent->WaitAnswering("public");
}

bool NetworkPeers::Reset()
{
    bool bReset = true;
    // Control stands left of && so that a failure does not short-circuit the rest: if mfp fails,
    // printer and scanner are still reset and the answer is false.
    for (const char* szDevice : {"mfp", "printer", "scanner"})
        bReset = Control(std::string(R"({"cmd": "reset", "device": ")") + szDevice + "\"}") && bReset;
    ClearRecords();
    return bReset;
}

bool NetworkPeers::Control(const std::string& strCommand)
{
    return m_devices.Ok(strCommand);
}

size_t NetworkPeers::Records(const std::string& strDevice, const std::string& strFunction, const std::string& strCast)
{
    size_t nCount = 0;
    // The conditional binds more loosely than ||, so the whole test picks 1 or 0.
    for (const RNTestJson& record : m_devices.Records(strDevice, strFunction).items)
        nCount += strCast.empty() || record["cast"].s == strCast ? 1 : 0;
    return nCount;
}

void NetworkPeers::ClearRecords()
{
    m_devices.Ok(R"({"cmd": "clear"})");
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
    // GTEST_SKIP returns from SetUp, so Reset is not tried on peers that never came up.
    if (!s_pPeers->Error().empty())
        GTEST_SKIP() << s_pPeers->Error();
    ASSERT_TRUE(s_pPeers->Reset());
}

} // namespace rnfwtest
