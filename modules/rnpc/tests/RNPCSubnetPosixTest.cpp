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
#include "RNTestNetns.h"

#include <gtest/gtest.h>

#include <set>

using namespace rnpctest;

namespace
{
// The two subnets of the test's namespace: the host's address .1 and a device's .2 in each.
const char* const kSubnets[] = {nullptr, "10.71.1", "10.71.2"};
std::string device(int nSubnet)
{
    return std::string(kSubnets[nSubnet]) + ".2";
}
std::string host(int nSubnet)
{
    return std::string(kSubnets[nSubnet]) + ".1";
}
std::string broadcast(int nSubnet)
{
    return std::string(kSubnets[nSubnet]) + ".255";
}
} // namespace

TEST(RNPCSubnetPosixTest, OneRequestToEverySubnetsBroadcast)
{
    // The test, the simulator and the module run in a namespace of their own, where one
    // veth interface carries both subnets.
    RNTestNetns ns({host(1) + "/24", host(2) + "/24", device(1) + "/24", device(2) + "/24"});
    if (!ns.IsReady())
        GTEST_SKIP() << ns.Problem();
    const std::string strDevices =
        "{\"devices\": ["
        "{\"name\": \"first\", \"address\": \"" + device(1) + "\", \"state\": {\"MACAddress\": \"00:26:AB:00:00:01\"},"
        " \"functions\": [{\"deviceType\": \"00\", \"function\": \"0000\", \"packetType\": \"Q\","
        " \"reply\": [{\"name\": \"MACAddress\", \"type\": \"MACAddress\", \"state\": \"MACAddress\"}]}]},"
        "{\"name\": \"second\", \"address\": \"" + device(2) + "\", \"state\": {\"MACAddress\": \"00:26:AB:00:00:02\"},"
        " \"functions\": [{\"deviceType\": \"00\", \"function\": \"0000\", \"packetType\": \"Q\", \"knobs\": {\"delayMs\": 100},"
        " \"reply\": [{\"name\": \"MACAddress\", \"type\": \"MACAddress\", \"state\": \"MACAddress\"}]}]}]}";
    RNPCSim sim(strDevices);
    ASSERT_TRUE(sim.IsReady()) << sim.Error();

    RNPCFramework framework(ReadFixture("rnpc-e2e.xml"));
    ASSERT_FALSE(framework.InitError().bThrown) << framework.InitError().strMessage;
    CRNSubnetInfoList* pSubnets = framework.Controller()->GetSubnetInfoList();
    for (int nSubnet : {1, 2})
    {
        CRNSubnetInfo* pSubnet = pSubnets->AddNew();
        pSubnet->SetSubnetAddress(host(nSubnet).c_str());
        pSubnet->SetSubnetMask("255.255.255.0");
    }
    CRNTarget* pTarget = framework.NewTarget();
    CRNModuleParamCollection params;
    params.GetParam("toPort", true)->SetLong(sim.Port());
    params.GetParam("timeout", true)->SetLong(RNTestEventTimeout());
    RNCaught c = RNCatchOf([&] {
        pTarget->ExecFunction("RNPCSubnet", "Probe", nullptr, nullptr, nullptr, &params, nullptr, nullptr);
    });
    ASSERT_FALSE(c.bThrown) << c.strMessage;
    // The first reply ends the request; both devices heard their own subnet's broadcast.
    EXPECT_EQ("0026AB000001", PropText(pTarget, "RNPC.Found.MACAddress"));
    ASSERT_TRUE(sim.Wait("second", 1));
    std::set<std::string> heard;
    Json records = sim.Records();
    for (size_t i = 0; i < records.Size(); ++i)
        heard.insert(records[i]["device"].s + " " + records[i]["dst"].s + " " + records[i]["cast"].s);
    EXPECT_EQ((std::set<std::string>{"first " + broadcast(1) + " broadcast",
                                     "second " + broadcast(2) + " broadcast"}),
              heard);

    // Without subnets the request goes once, to the socket's own destination.
    pSubnets->RemoveAll();
    sim.Clear();
    params.GetParam("toAddress", true)->SetText(device(2).c_str(), RN_ENCODING_UTF8);
    c = RNCatchOf([&] {
        pTarget->ExecFunction("RNPCSubnet", "Probe", nullptr, nullptr, nullptr, &params, nullptr, nullptr);
    });
    ASSERT_FALSE(c.bThrown) << c.strMessage;
    EXPECT_EQ("0026AB000002", PropText(pTarget, "RNPC.Found.MACAddress"));
    records = sim.Records();
    ASSERT_EQ(1u, records.Size());
    EXPECT_EQ("second", records[0]["device"].s);
}
