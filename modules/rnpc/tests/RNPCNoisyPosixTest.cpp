// CRNPC against the device simulator with the noisy neighbour of sim/ on another address of a network namespace of the test: no datagram of another host ends an exchange.
// ctest-labels: network
// ctest-timeout: 120
#include "RNModuleParamCollection.h"
#include "RNPCTestSupport.h"
#include "RNProperty.h"
#include "RNTarget.h"
#include "RNTestNetns.h"

#include <gtest/gtest.h>

using namespace rnpctest;

namespace
{
const char kNeighbour[] = "127.0.0.9";

// The devices of tests/data on loopback addresses of a namespace of the test, and the
// neighbour answering every request it captures with the kinds of junk given.
class RNPCNoisyPosixTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!ns.IsReady())
            GTEST_SKIP() << ns.Problem();
        ASSERT_TRUE(sim.IsReady()) << sim.Error();
        ASSERT_TRUE(neighbour.Start("noisy_neighbour.py", {"--address", kNeighbour, "--watch",
                                                           std::to_string(sim.Port())}))
            << neighbour.Error();
        ASSERT_FALSE(framework.InitError().bThrown) << framework.InitError().strMessage;
    }

    void Kinds(const std::string& strKinds) { ASSERT_TRUE(neighbour.Ok("{\"cmd\": \"set\", \"kinds\": " + strKinds + "}")); }

    // The device answers a moment after the neighbour's junk has arrived.
    void Delay(const char* szDevice, int nMilliseconds)
    {
        ASSERT_TRUE(sim.Ok(std::string("{\"cmd\": \"knobs\", \"device\": \"") + szDevice +
                           "\", \"function\": \"GetModelName\", \"set\": {\"delayMs\": " + std::to_string(nMilliseconds) +
                           "}}"));
    }

    RNCaught Run(CRNTarget* pTarget, const char* szFunction, const char* szAddress)
    {
        CRNModuleParamCollection params;
        params.GetParam("toAddress", true)->SetText(szAddress, RN_ENCODING_UTF8);
        params.GetParam("toPort", true)->SetLong(sim.Port());
        params.GetParam("timeout", true)->SetLong(RNTestEventTimeout());
        params.GetParam("retry", true)->SetLong(1);
        return RNCatchOf([&] {
            pTarget->ExecFunction(szFunction, "GetModelName", nullptr, nullptr, nullptr, &params, nullptr, nullptr);
        });
    }

    CRNTarget* Target(const char* szMac)
    {
        CRNTarget* pTarget = framework.NewTarget();
        Prop(pTarget, "RNPC.MACAddress")->SetString(CRNString(szMac));
        return pTarget;
    }

    RNTestNetns ns;
    RNPCSim sim{ReadFixture("sim-devices.json")};
    RNTestSimulator neighbour;
    RNPCFramework framework{ReadFixture("rnpc-e2e.xml")};
};
} // namespace

TEST_F(RNPCNoisyPosixTest, AUnicastRequestOutlastsEveryKindOfJunkBeforeTheAnswer)
{
    const char* const kinds[] = {"empty", "junk600", "junk65000", "rnpcTruncated", "rnpcOtherFunction",
                                 "rnpcOtherType", "slpGarbage", "berGarbage"};
    Delay("mfp", 100);
    for (const char* szKind : kinds)
    {
        SCOPED_TRACE(szKind);
        Kinds(std::string("[\"") + szKind + "\"]");
        CRNTarget* pTarget = Target("00:26:AB:01:02:03");
        const RNCaught c = Run(pTarget, "RNPC", "127.0.0.2");
        EXPECT_FALSE(c.bThrown) << c.strClass << " " << c.strMessage;
        EXPECT_EQ("KORVA MX-4200", PropText(pTarget, "RNPC.04_0000.ModelName"));
        EXPECT_EQ("0", PropText(pTarget, "RNPC.04_0000.Result"));
    }
    EXPECT_GE(neighbour.Control("{\"cmd\": \"stats\"}")["answered"].Int(), 8);
}

TEST_F(RNPCNoisyPosixTest, ABroadcastGoesOnPastATruncatedReplyOfAnotherHost)
{
    // The neighbour's reply carries the request's header and MAC address but too short a
    // payload: it is no device's answer, and the target keeps nothing of it.
    Kinds("[\"rnpcTruncated\", \"rnpcOtherFunction\", \"rnpcOtherType\", \"empty\", \"junk600\"]");
    Delay("mfp", 100);
    CRNTarget* pTarget = Target("00:26:AB:01:02:03");
    const RNCaught c = Run(pTarget, "RNPCBroadcast", "127.255.255.255");
    EXPECT_FALSE(c.bThrown) << c.strClass << " " << c.strMessage;
    EXPECT_EQ("KORVA MX-4200", PropText(pTarget, "RNPC.04_0000.ModelName"));
    EXPECT_EQ("0026AB010203", PropText(pTarget, "RNPC.04_0000.MACAddress"));
    EXPECT_EQ(1, neighbour.Control("{\"cmd\": \"stats\"}")["answered"].Int());
}
