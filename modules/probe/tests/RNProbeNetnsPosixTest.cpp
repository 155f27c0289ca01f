// The probe against the RNPC device simulator and the SLP responder: three devices in a network namespace answer broadcasts.
// ctest-labels: threaded network
// ctest-timeout: 120
#include "RNMetaSimSupport.h"
#include "RNMetaTestSupport.h"
#include "RNMargeConditionList.h"
#include "RNModuleInstance.h"
#include "RNProperty.h"
#include "RNTarget.h"
#include "RNTargetList.h"
#include "RNTestNetns.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace rnmetatest;

namespace
{
// Runs a whole probe over real sockets: two simulators answer broadcasts as the same three
// devices, and their replies have to end up in three targets. The simulators start first, because
// mapping needs their ports. The test then pumps callbacks until the expected number has arrived,
// releases the probe, and compares the delivered records, the target list and the simulators' own
// logs.
const std::vector<std::string> kDevices = {"10.203.0.2", "10.203.0.3", "10.203.0.4"};

// The framework's "Probe" with an RNPC and an SLP child, each broadcasting through its
// socket child; two sends each, 600 ms apart.
std::string mapping(int nRnpcPort, int nSlpPort)
{
    return "<Instance name=\"Probe\" module=\"RNMDProbe\" method=\"Probe\">"
           "<Const name=\"Probe_RetryCount\" value=\"1\"/><Const name=\"Probe_RetryInterval\" value=\"600\"/>"
           "<Instance name=\"RNPC_for_UDP\" module=\"RNMDRNPC\" method=\"Send\" methodRecv=\"Recv\">"
           "<Const name=\"unicast\" value=\"false\"/>" +
           SockInstance("10.203.0.255", nRnpcPort, true) +
           "</Instance><Instance name=\"SLP\" module=\"RNMDSLP\" method=\"AttrRqst\" methodRecv=\"AttrRply\">" +
           SockInstance("10.203.0.255", nSlpPort, true) + "</Instance></Instance>";
}

std::string text(CRNTarget* pTarget, const char* szPath)
{
    // A path that the target lacks gives an empty string, so a missing address shows up as a
    // difference in the compared set.
    CRNProperty* pProperty = pTarget->GetProperties()->FindByPath(szPath, false);
    return pProperty != nullptr ? pProperty->AsString().GetBuffer() : "";
}
} // namespace

TEST(RNProbeNetnsPosixTest, ThreeDevicesAnsweringBroadcastsBecomeThreeTargets)
{
    RNTestNetns ns({"10.203.0.1/24", "10.203.0.2/24", "10.203.0.3/24", "10.203.0.4/24"});
    // A machine that cannot set up the namespace skips the test instead of failing it.
    if (!ns.Problem().empty())
        GTEST_SKIP() << ns.Problem();
    Simulator rnpc("rnpc_sim.py", RnpcDevices(kDevices));
    ASSERT_TRUE(rnpc.IsReady()) << rnpc.Error();
    Simulator slp("slp_sim.py", SlpDevices(kDevices), {"--group", ""});
    ASSERT_TRUE(slp.IsReady()) << slp.Error();

    MetaApi api(mapping(rnpc.Port(), slp.Port()), "", {{"Probe_Interval", "300"}}, {},
                {{"rnpc.xml", RnpcNode()}, {"slp.xml", SlpNode()}});
    // Replies with the same address merge into one target. The condition has to be in place before
    // the probe starts, as the threads merge replies as they come.
    api.api.GetMargeConditionList()->AddNew()->SetPath("Device.MACAddress");
    CRNTargetList* pList = api.NewTargetList();
    CRNModuleInstance* pProbe = api.api.Probe(&api.listener, pList, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, pProbe);
    // Each device answers both children's two broadcasts.
    api.Pump([&] { return api.listener.records.size() >= 12; });
    // Twelve is 3 devices x 2 children x 2 sends. The extra drain lets a surplus record arrive, so
    // that the exact count below can catch it.
    api.Drain(200);
    pProbe->Release();

    std::vector<std::string> problems;
    for (const Delivered& record : api.listener.records)
    {
        if (record.nType != RNCM_CALLBACK_PROBE)
            problems.push_back(record.strInstance + " " + record.strException);
    }
    // The streamed front() is evaluated only when the expectation fails, and then the vector has
    // an entry.
    EXPECT_TRUE(problems.empty()) << problems.front();
    const std::vector<Delivered> probes = api.listener.OfType(RNCM_CALLBACK_PROBE);
    EXPECT_EQ(12u, probes.size());
    ASSERT_EQ(3, pList->GetCount());
    std::set<CRNTarget*> listed;
    std::set<std::string> macs;
    for (CRNTargetIterator it = pList->GetIterator(); !it.IsEnd(); it.Next())
    {
        listed.insert(it.Get());
        macs.insert(text(it.Get(), "Device.MACAddress"));
    }
    EXPECT_EQ((std::set<std::string>{"0026AB000002", "0026AB000003", "0026AB000004"}), macs);
    // Every device's RNPC and SLP answers went into one target: the first made it, the
    // later ones merged into it.
    int nNew = 0;
    // A multiset keeps equal names apart, so two answers from one child count as two.
    std::map<CRNTarget*, std::multiset<std::string>> answers;
    for (const Delivered& record : probes)
    {
        EXPECT_EQ(1u, listed.count(record.pTarget));
        nNew += record.bMarge ? 0 : 1;
        answers[record.pTarget].insert(record.strInstance);
    }
    EXPECT_EQ(3, nNew);
    for (const auto& target : answers)
    {
        EXPECT_EQ((std::multiset<std::string>{"Probe.RNPC_for_UDP", "Probe.RNPC_for_UDP", "Probe.SLP", "Probe.SLP"}),
                  target.second);
    }
    // Each simulator answers two broadcasts for three devices, 2 x 3 = 6; both together give the
    // twelve callbacks.
    EXPECT_EQ(6, slp.CountRecorded("", "\"action\": \"answered\""));
    EXPECT_EQ(6, rnpc.CountRecorded("", "\"action\": \"answered\""));
}
