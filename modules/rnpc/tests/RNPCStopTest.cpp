// CRNPC stopped from another thread while it waits for a reply: the call ends with the framework's stop, soon.
// ctest-labels: threaded
// ctest-timeout: 120
#include "RNPC.h"

#include "RNModuleParamCollection.h"
#include "RNPCTestSupport.h"
#include "RNProperty.h"
#include "RNTarget.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace rnpctest;

TEST(RNPCStopTest, StopEndsAWaitingRequest)
{
    RNPCSim sim(ReadFixture("sim-devices.json"));
    ASSERT_TRUE(sim.IsReady()) << sim.Error();
    RNPCFramework framework(ReadFixture("rnpc-e2e.xml"));
    ASSERT_FALSE(framework.InitError().bThrown) << framework.InitError().strMessage;
    CRNTarget* pTarget = framework.NewTarget();
    Prop(pTarget, "RNPC.MACAddress")->SetString(CRNString("00:26:AB:01:02:03"));

    RNCaught caught;
    std::thread worker([&] {
        CRNModuleParamCollection params;
        params.GetParam("toAddress", true)->SetText("127.0.0.2", RN_ENCODING_UTF8);
        params.GetParam("toPort", true)->SetLong(sim.Port());
        params.GetParam("timeout", true)->SetLong(20000);
        caught = RNCatchOf([&] {
            pTarget->ExecFunction("RNPC", "Quiet", nullptr, nullptr, nullptr, &params, nullptr, nullptr);
        });
    });
    // Once the device has the request, the call waits for a reply that never comes.
    const bool bSent = sim.Wait("mfp", 1);
    const auto start = std::chrono::steady_clock::now();
    pTarget->Stop();
    worker.join();
    EXPECT_TRUE(bSent);
    EXPECT_EQ("ERNStopFunctionException", caught.strClass) << caught.strMessage;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}
