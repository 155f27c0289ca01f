// CRNPC stopped from another thread: a call that waits for a reply ends with the framework's
// stop, soon, and a traced stop reads the method name race-free.
// ctest-labels: threaded
// ctest-timeout: 120
#include "RNPC.h"

#include "RNModuleParamCollection.h"
#include "RNPCTestSupport.h"
#include "RNProperty.h"
#include "RNTarget.h"
#include "RNTestTrace.h"
#include "RNSleep.h"

#include <gtest/gtest.h>

#include <atomic>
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

// The instance's own thread copies its parameters into its child's for every send and read,
// while a stop may come from another; with tracing on the stop reads the method name. The
// copies give the name ever longer texts of one letter, so that a read torn by a copy shows,
// and nothing but the parameters' own lock orders a copy and a stop (ThreadSanitizer).
TEST(RNPCStopTest, ATracedStopReadsTheMethodNameWhileTheOwnerRefillsTheParameters)
{
    RNPCFramework framework("<RNPC>" + std::string(kKeyProperties) + "</RNPC>");
    ASSERT_FALSE(framework.InitError().bThrown) << framework.InitError().strMessage;
    RNPCInstance rnpc(framework);
    CRNModuleParamCollection params;
    RNTestTrace trace;
    const int nCopies = 300;
    std::atomic<int> nCopied(0);
    std::thread owner([&] {
        CRNModuleParamCollection source;
        for (int i = 0; i < nCopies; ++i)
        {
            source.SetMethodName(std::string(static_cast<size_t>(16 + i), static_cast<char>('a' + i % 26)).c_str());
            params = source;
            nCopied.store(i + 1, std::memory_order_relaxed);
        }
    });
    while (nCopied.load(std::memory_order_relaxed) == 0)
        RNSleep(1);
    int nStops = 0;
    do
    {
        rnpc->Stop(nullptr, &params);
        ++nStops;
    } while (nCopied.load(std::memory_order_relaxed) < nCopies);
    owner.join();

    int nTraced = 0;
    for (const RNTestRecord& record : RNTestTrace::Records())
    {
        for (const std::string* pText : {&record.strText, &record.strSecondText})
        {
            const size_t nAt = pText->find("MethodName=");
            if (nAt == std::string::npos)
                continue;
            ++nTraced;
            const std::string strName = pText->substr(nAt + 11);
            ASSERT_GE(strName.size(), 16u) << strName;
            const char cLetter = static_cast<char>('a' + (strName.size() - 16) % 26);
            EXPECT_EQ(std::string(strName.size(), cLetter), strName);
        }
    }
    EXPECT_EQ(nStops, nTraced);
}
