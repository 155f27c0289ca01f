// CRNProbe: method names, one thread per child, stopping, and the listener rule when a thread cannot start.
// ctest-labels: threaded
#include "RNMDProbe.h"
#include "RNMetaTestSupport.h"
#include "RNModuleInstance.h"
#include "RNProbe.h"
#include "RNProbeRecvThread.h"
#include "RNTestWait.h"
#include "RNThreadController.h"

#include <gtest/gtest.h>

#include <new>

using namespace rnmetatest;

namespace
{
// Runs CRNProbe over stub children and checks its thread count, the calls the children record and
// where an exception ends up. A test builds a MetaApi from this mapping, wraps one top-level
// instance in a Running by its name and calls Run, whose result and strCaughtClass tell how the
// call ended. The derived classes below make the thread of one child fail; they come in through
// the module map given to MetaApi, so they serve just the "Failing" instance, mapped to
// RNMDTestProbe. The children are called on other threads, so the tests wait with WaitCalls or
// Pump before they judge what was recorded.
const char* const kMapping = R"(
  <Instance name="Probe" module="RNMDProbe" method="Probe">
    <Instance name="A" module="RNMDTestChild" method="Send" methodRecv="Recv"/>
    <Instance name="B" module="RNMDTestChild" method="Send" methodRecv="Recv"/>
    <Instance name="C" module="RNMDTestChild" method="Send" methodRecv="Recv"/>
  </Instance>
  <Instance name="Failing" module="RNMDTestProbe" method="Probe">
    <Instance name="A" module="RNMDTestChild" method="Send" methodRecv="Recv"/>
    <Instance name="B" module="RNMDTestChild" method="Send" methodRecv="Recv"/>
    <Instance name="C" module="RNMDTestChild" method="Send" methodRecv="Recv"/>
  </Instance>
  <Instance name="Empty" module="RNMDProbe" method="Probe"/>
  <Instance name="Lower" module="RNMDProbe" method="probe">
    <Instance name="A" module="RNMDTestChild" method="Send" methodRecv="Recv"/>
  </Instance>)";

// A thread whose start the system refuses.
class CUnstartableThread : public CRNProbeRecvThread
{
public:
    using CRNProbeRecvThread::CRNProbeRecvThread;
    // The exception is a heap object thrown by pointer, so a handler must catch the pointer type;
    // one that takes a reference would not match.
    CRNThreadController* CreateController() override
    {
        throw new ERNStartThreadException("RNTest", "RNProbeTest", __LINE__);
    }
};

// A probe whose thread for the child "B" cannot start.
class CFailingProbe : public CRNProbe
{
protected:
    // The constructor takes parameters, child, probe, while this hook gets probe, parameters,
    // child. Both instances have the same pointer type, so swapping them would still compile.
    CRNProbeRecvThread* newRecvThread(CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams,
                                      CRNModuleInstance* pChild) override
    {
        // "B" is the middle child, so the tests can see what happens both to the child before the
        // failure and to the one after it.
        if (pChild->GetInfo()->GetShortName()->CompareText("B") == 0)
            return new CUnstartableThread(pParams, pChild, pInstance);
        return CRNProbe::newRecvThread(pInstance, pParams, pChild);
    }
};

class CFailingProbeModule : public CRNMDProbe
{
public:
    IRNModInstanceIF* onNew() override { return new (std::nothrow) CFailingProbe(); }
};

std::map<std::string, CRNModule*> failingProbeModule()
{
    // The key must equal the module attribute of "Failing" in kMapping.
    return {{"RNMDTestProbe", new CFailingProbeModule()}};
}
} // namespace

TEST(RNProbeTest, RunsOnlyTheExactMethodAndReturnsAtOnceWithoutChildren)
{
    MetaApi api(kMapping);
    // "Lower" has a child, so a thread count of 0 shows that the method was refused and not that
    // there was nothing to start.
    Running lower(api, "Lower", &api.listener);
    EXPECT_FALSE(lower.Run());
    EXPECT_EQ("ERNUnsupportedException", lower.strCaughtClass);
    EXPECT_EQ(0, lower.As<CRNProbe>()->GetThreadCount());
    Running empty(api, "Empty", &api.listener);
    EXPECT_TRUE(empty.Run());
    EXPECT_EQ(0, empty.As<CRNProbe>()->GetThreadCount());
}

TEST(RNProbeTest, GivesEveryChildAThreadUntilTheChildrenAreStopped)
{
    MetaApi api(kMapping);
    Running probe(api, "Probe", &api.listener);
    ASSERT_TRUE(probe.Run());
    // The call returns while the threads run: each child has sent and waits for replies.
    EXPECT_LT(probe.nRunMilliseconds, RNTestLateness());
    CRNProbe* pProbe = probe.As<CRNProbe>();
    EXPECT_EQ(3, pProbe->GetThreadCount());
    for (const char* szChild : {"Probe.A", "Probe.B", "Probe.C"})
        EXPECT_TRUE(api.pChildren->WaitCalls(1, szChild, "Recv")) << szChild;
    // The framework's stop: the children first, then the probe's Stop, which ends the threads.
    probe.Instance()->Stop();
    EXPECT_EQ(0, pProbe->GetThreadCount());
    // Counted once the threads are gone: a thread that outlived Stop could still add calls and
    // break the last comparison.
    const size_t nCalls = api.pChildren->Calls().size();
    pProbe->DestroyInstance(probe.Instance(), probe.Instance()->GetParams());
    probe.Delete();
    EXPECT_EQ(nCalls, api.pChildren->Calls().size());
}

TEST(RNProbeTest, AThreadThatCannotStartIsReportedOrEndsTheCall)
{
    {
        MetaApi api(kMapping, "", {}, failingProbeModule());
        Running probe(api, "Failing", &api.listener);
        ASSERT_TRUE(probe.Run());
        // The failed thread stays in the map with the others.
        EXPECT_EQ(3, probe.As<CRNProbe>()->GetThreadCount());
        EXPECT_TRUE(api.pChildren->WaitCalls(1, "Failing.C", "Send"));
        ASSERT_TRUE(api.Pump([&] { return !api.listener.records.empty(); }));
        // Pump returns at the first record; draining on gives a second one the chance to arrive,
        // so that the size of 1 means something.
        api.Drain(50);
        ASSERT_EQ(1u, api.listener.records.size());
        EXPECT_EQ(RNCM_CALLBACK_EXCEPTION, api.listener.records[0].nType);
        EXPECT_EQ("ERNStartThreadException", api.listener.records[0].strException);
        EXPECT_EQ("Failing", api.listener.records[0].strInstance);
        EXPECT_TRUE(api.pChildren->Calls("Failing.B").empty());
    }
    {
        MetaApi api(kMapping, "", {}, failingProbeModule());
        // Without a listener there is nobody to report to, so the same failure leaves the call as
        // an exception.
        Running probe(api, "Failing", nullptr);
        EXPECT_FALSE(probe.Run());
        EXPECT_EQ("ERNStartThreadException", probe.strCaughtClass);
        // The thread already started runs on until the instance goes.
        EXPECT_TRUE(api.pChildren->WaitCalls(1, "Failing.A", "Recv"));
        EXPECT_TRUE(api.pChildren->Calls("Failing.C").empty());
        // A, which runs, and B, whose failed thread counts too; C was not reached.
        EXPECT_EQ(2, probe.As<CRNProbe>()->GetThreadCount());
    }
}
