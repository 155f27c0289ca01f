// CRNPC with useSubnet: one request to the broadcast address of every subnet of the framework's list, to devices in a network namespace that the test makes.
// ctest-labels: network
// ctest-timeout: 120
#include "RNPC.h"

#include "RNModuleController.h"
#include "RNModuleParamCollection.h"
#include "RNPCTestSupport.h"
#include "RNProperty.h"
#include "RNSubnetInfoList.h"
#include "RNTarget.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

using namespace rnpctest;

namespace
{
// A namespace with two devices on one veth pair whose other end, here, carries one
// address of each of two subnets. Names and subnets carry the process id; everything is
// removed at the end, also after a failure, and whatever an earlier run left is first.
class CNamespace
{
public:
    // Runs the commands in order and stops at the first that fails, leaving m_bReady false and the
    // command in m_strError, so that the test can skip with a reason.
    CNamespace()
    {
        const int nPid = static_cast<int>(RNTestProcess::CurrentPid());
        m_strName = "rnpct" + std::to_string(nPid);
        // Linux allows 15 characters for an interface name, so the process id is cut to five
        // digits: 1234567 gives rnph34567.
        m_strHost = "rnph" + std::to_string(nPid % 100000);
        // nA lies in 64 to 127 and nA + 64 in 128 to 191, so the two subnets never coincide.
        // Process id 1234567 gives nA 71 and nB 40, hence 10.71.40 and 10.135.40.
        const int nA = 64 + nPid % 64;
        const int nB = (nPid / 64) % 250;
        m_strNet1 = "10." + std::to_string(nA) + "." + std::to_string(nB);
        m_strNet2 = "10." + std::to_string(nA + 64) + "." + std::to_string(nB);
        remove();
        // The order matters: the namespace must exist before the peer end can be created in it,
        // and the link before its addresses. The commands with -n act inside the namespace.
        const std::string commands[] = {
            "ip netns add " + m_strName,
            "ip link add " + m_strHost + " type veth peer name rnpcns netns " + m_strName,
            "ip addr add " + m_strNet1 + ".1/24 dev " + m_strHost,
            "ip addr add " + m_strNet2 + ".1/24 dev " + m_strHost,
            "ip link set " + m_strHost + " up",
            "ip -n " + m_strName + " link set lo up",
            "ip -n " + m_strName + " addr add " + m_strNet1 + ".2/24 dev rnpcns",
            "ip -n " + m_strName + " addr add " + m_strNet2 + ".2/24 dev rnpcns",
            "ip -n " + m_strName + " link set rnpcns up",
        };
        for (const std::string& strCommand : commands)
        {
            // The output is discarded, so the exit status alone decides; without the right to
            // administer the network the commands fail here.
            if (std::system((strCommand + " >/dev/null 2>&1").c_str()) != 0)
            {
                m_strError = "cannot run: " + strCommand;
                return;
            }
        }
        m_bReady = true;
    }
    ~CNamespace() { remove(); }

    bool IsReady() const { return m_bReady; }
    const std::string& Error() const { return m_strError; }
    const std::string& Name() const { return m_strName; }
    // Here and in the two methods below, a number other than 1 means the second subnet.
    std::string Device(int nSubnet) const { return (nSubnet == 1 ? m_strNet1 : m_strNet2) + ".2"; }
    std::string Host(int nSubnet) const { return (nSubnet == 1 ? m_strNet1 : m_strNet2) + ".1"; }
    std::string Broadcast(int nSubnet) const { return (nSubnet == 1 ? m_strNet1 : m_strNet2) + ".255"; }

private:
    // Failures are ignored, since on a first run there is nothing to delete. Deleting the host end
    // of a veth pair deletes its peer too.
    void remove()
    {
        (void)std::system(("ip link delete " + m_strHost + " >/dev/null 2>&1").c_str());
        (void)std::system(("ip netns delete " + m_strName + " >/dev/null 2>&1").c_str());
    }

    std::string m_strName;
    std::string m_strHost;
    std::string m_strNet1;
    std::string m_strNet2;
    std::string m_strError;
    bool m_bReady = false;
};
} // namespace

TEST(RNPCSubnetTest, OneRequestToEverySubnetsBroadcast)
{
#ifdef _WIN32
    GTEST_SKIP() << "network namespaces are made natively";
#else
    // Declared before the simulator and so destroyed after it: the namespace is deleted only once
    // the simulator object is gone.
    CNamespace ns;
    if (!ns.IsReady())
        GTEST_SKIP() << ns.Error();
    // The second device delays its answer by 100 ms, so that the first one's reply arrives first
    // and the address expected below is settled.
    const std::string strDevices =
        "{\"devices\": ["
        "{\"name\": \"first\", \"address\": \"" + ns.Device(1) + "\", \"state\": {\"MACAddress\": \"00:26:AB:00:00:01\"},"
        " \"functions\": [{\"deviceType\": \"00\", \"function\": \"0000\", \"packetType\": \"Q\","
        " \"reply\": [{\"name\": \"MACAddress\", \"type\": \"MACAddress\", \"state\": \"MACAddress\"}]}]},"
        "{\"name\": \"second\", \"address\": \"" + ns.Device(2) + "\", \"state\": {\"MACAddress\": \"00:26:AB:00:00:02\"},"
        " \"functions\": [{\"deviceType\": \"00\", \"function\": \"0000\", \"packetType\": \"Q\", \"knobs\": {\"delayMs\": 100},"
        " \"reply\": [{\"name\": \"MACAddress\", \"type\": \"MACAddress\", \"state\": \"MACAddress\"}]}]}]}";
    // The simulator runs inside the namespace while the framework stays outside. Loopback is
    // separate in each namespace, so the control address is the first device's, which the veth
    // pair makes reachable from here.
    RNPCSim sim(strDevices, {"--control", "tcp:" + ns.Device(1) + ":0"}, {"ip", "netns", "exec", ns.Name()});
    ASSERT_TRUE(sim.IsReady()) << sim.Error();

    RNPCFramework framework(ReadFixture("rnpc-e2e.xml"));
    ASSERT_FALSE(framework.InitError().bThrown) << framework.InitError().strMessage;
    CRNSubnetInfoList* pSubnets = framework.Controller()->GetSubnetInfoList();
    for (int nSubnet : {1, 2})
    {
        CRNSubnetInfo* pSubnet = pSubnets->AddNew();
        pSubnet->SetSubnetAddress(ns.Host(nSubnet).c_str());
        pSubnet->SetSubnetMask("255.255.255.0");
    }
    CRNTarget* pTarget = framework.NewTarget();
    CRNModuleParamCollection params;
    params.GetParam("toPort", true)->SetLong(sim.Port());
    params.GetParam("timeout", true)->SetLong(2000);
    RNCaught c = RNCatchOf([&] {
        pTarget->ExecFunction("RNPCSubnet", "Probe", nullptr, nullptr, nullptr, &params, nullptr, nullptr);
    });
    ASSERT_FALSE(c.bThrown) << c.strMessage;
    // The first reply ends the request; both devices heard their own subnet's broadcast.
    EXPECT_EQ("0026AB000001", PropText(pTarget, "RNPC.Found.MACAddress"));
    // The call returned on the first reply, perhaps before the second device's record was there,
    // so wait for it before reading the records.
    ASSERT_TRUE(sim.Wait("second", 1));
    // A set, because the order in which the two devices record their requests does not matter.
    std::set<std::string> heard;
    Json records = sim.Records();
    for (size_t i = 0; i < records.Size(); ++i)
        heard.insert(records[i]["device"].s + " " + records[i]["dst"].s + " " + records[i]["cast"].s);
    EXPECT_EQ((std::set<std::string>{"first " + ns.Broadcast(1) + " broadcast",
                                     "second " + ns.Broadcast(2) + " broadcast"}),
              heard);

    // Without subnets the request goes once, to the socket's own destination.
    pSubnets->RemoveAll();
    // Drops the records of the broadcasts, so that the count of one below covers the next request
    // alone.
    sim.Clear();
    // The same params serve again, with port and time-out unchanged; only the destination is
    // added.
    params.GetParam("toAddress", true)->SetText(ns.Device(2).c_str(), RN_ENCODING_UTF8);
    c = RNCatchOf([&] {
        pTarget->ExecFunction("RNPCSubnet", "Probe", nullptr, nullptr, nullptr, &params, nullptr, nullptr);
    });
    ASSERT_FALSE(c.bThrown) << c.strMessage;
    // The property held the first device's address until now, so a value left from the first call
    // would fail here.
    EXPECT_EQ("0026AB000002", PropText(pTarget, "RNPC.Found.MACAddress"));
    records = sim.Records();
    ASSERT_EQ(1u, records.Size());
    EXPECT_EQ("second", records[0]["device"].s);
#endif
}
