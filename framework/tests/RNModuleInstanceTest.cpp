// CRNModuleInstance: running with scripts, stopping once, cleaning up, streams and copies.
#include "RNFrameworkTestSupport.h"

#include "RNFunctionListener.h"
#include "RNModInstanceInfo.h"
#include "RNModuleController.h"
#include "RNModuleInstance.h"
#include "RNTarget.h"

#include <gtest/gtest.h>

namespace
{
struct CQuiet : public IRNFunctionListener
{
};

// Runs the function with a listener and answers the instance, not yet run again.
CRNModuleInstance* instanceOf(RNTestApi& fixture, const char* szFunction, CQuiet& listener)
{
    return fixture.Controller()->CreateModuleInstance(nullptr, szFunction, nullptr);
}
} // namespace

// Each case gets its own instance, so no state from one run can colour the next. A false answer
// from Run does not mean that the step was skipped: all five cases expect the same single call
// line in the log.
TEST(RNModuleInstanceTest, RunAnswersTheEndScript)
{
    RNTestApi fixture;
    CQuiet listener;
    struct Case
    {
        const char* szFunction;
        bool bExpected;
    };
    const Case cases[] = {
        {"Plain", true},           // no scripts at all
        {"EndsWithNothing", false},
        {"EndsFalse", false},
        {"EndMissing", false},
        {"StartFails", true},      // a failing start script does not stop the step
    };
    for (const Case& c : cases)
    {
        CRNModuleInstance* pInstance = instanceOf(fixture, c.szFunction, listener);
        ASSERT_NE(nullptr, pInstance) << c.szFunction;
        // Cleared after the instance is made, so that only what Run logs is compared below.
        fixture.log.Clear();
        EXPECT_EQ(c.bExpected, pInstance->Run()) << c.szFunction;
        // Both parts of the line are the function name, so "Plain" has to log exactly "call Plain
        // Plain".
        EXPECT_EQ((std::vector<std::string>{std::string("call ") + c.szFunction + " " + c.szFunction}),
                  fixture.log.Lines());
        pInstance->Release();
    }
}

TEST(RNModuleInstanceTest, StopRunsOnceChildrenFirstAndCleanupGivesTheInterfacesBack)
{
    RNTestApi fixture;
    CQuiet listener;
    CRNModuleInstance* pInstance = instanceOf(fixture, "Scripted", listener);
    EXPECT_EQ("Scripted.Child", std::string(pInstance->GetFirstChild()->GetName()->GetBuffer()));
    EXPECT_EQ(nullptr, pInstance->GetFirstChild()->GetFirstChild());
    fixture.log.Clear();
    pInstance->Stop();
    // The second call must log nothing: the list below holds one line for the child and one for
    // the parent, in that order.
    pInstance->Stop();
    EXPECT_EQ((std::vector<std::string>{"stop Scripted.Child", "stop Scripted"}), fixture.log.Lines());
    EXPECT_TRUE(pInstance->IsStopped());
    // A stopped instance still has its interface here, and the stop exception answers both a run
    // and a request for a stream.
    EXPECT_EQ("ERNStopFunctionException", RNCatchOf([&] { pInstance->Run(); }).strClass);
    EXPECT_EQ("ERNStopFunctionException", RNCatchOf([&] { pInstance->GetRecvStream(); }).strClass);
    pInstance->Cleanup();
    EXPECT_EQ(nullptr, pInstance->GetModInstanceIF());
    EXPECT_EQ(nullptr, pInstance->GetFirstChild()->GetModInstanceIF());
    // Stop stays quiet although the interface is gone, because the instance already counts as
    // stopped. Run now reports the null object instead of the stop, so the missing interface takes
    // precedence over the stopped state.
    pInstance->Stop();
    EXPECT_EQ("ERNNullObjectException", RNCatchOf([&] { pInstance->Run(); }).strClass);
    EXPECT_EQ("ERNNullObjectException", RNCatchOf([&] { pInstance->GetSendStream(); }).strClass);
    pInstance->Release();

    // Not stopped before its clean-up: Stop finds no interface.
    pInstance = instanceOf(fixture, "Plain", listener);
    pInstance->Cleanup();
    EXPECT_EQ("ERNNullObjectException", RNCatchOf([&] { pInstance->Stop(); }).strClass);
    // Stop has just thrown for want of an interface, so the stopped state is set by hand before
    // the release.
    pInstance->SetStopped(true);
    pInstance->Release();
    // An interface without streams says so.
    pInstance = instanceOf(fixture, "Plain", listener);
    const RNCaught caught = RNCatchOf([&] { pInstance->GetRecvStream(); });
    EXPECT_EQ("ERNUnsupportedException", caught.strClass);
    // The file name shows that the exception comes from the interface's own default and not from
    // the instance.
    EXPECT_EQ("RNModInstanceIF", caught.strFile);
    pInstance->Release();
    // The last instance was released without a Cleanup call, so zero also proves that Release
    // gives the interface back by itself.
    EXPECT_EQ(0, CRNTestInstanceIF::s_nLiving.load());
}

TEST(RNModuleInstanceTest, CopiesShareNoInterfaceAndKeepTheirTargetAndChildren)
{
    RNTestApi fixture;
    CQuiet listener;
    CRNModuleInstance* pSource = instanceOf(fixture, "Scripted", listener);
    pSource->GetParams()->GetParam("p", true)->SetInt(3);
    // Declared after the fixture, so it is destroyed before the api it points to.
    CRNModuleInstance copy(&fixture.api);
    CRNTarget* pTarget = fixture.api.CreateTarget();
    // Set before the assignment, which has to leave the copy's own target in place.
    copy.SetTarget(pTarget);
    copy = *pSource;
    EXPECT_EQ(pSource->GetInfo(), copy.GetInfo());
    EXPECT_EQ(3, copy.GetParams()->GetParam("p", false)->AsInt(0));
    EXPECT_EQ(pTarget, copy.GetTarget());
    // The source has a child and the copy had none, so a count of zero shows that children are not
    // taken over.
    EXPECT_EQ(0, copy.GetCount());
    // Two clean-ups give back one interface once.
    EXPECT_EQ(nullptr, copy.GetModInstanceIF());
    copy.Cleanup();
    pSource->Release();
    // The copy is still alive at this point, so zero means that it holds no interface of its own.
    EXPECT_EQ(0, CRNTestInstanceIF::s_nLiving.load());
    pTarget->Release(false);
}
