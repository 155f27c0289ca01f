// CRNExecFunc: its sub-instances one after the other, inline and on its thread, the onTimeout rules and the reported ends.
// ctest-labels: threaded
#include "RNExecFunc.h"
#include "RNMetaTestSupport.h"
#include "RNModuleInstance.h"
#include "RNModuleParamCollection.h"
#include "RNTestCaught.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace rnmetatest;

namespace
{
// Runs CRNExecFunc on small XML mappings whose children succeed, time out or fail according to
// their names. sub and exec build the mapping text, script installs the children's handlers,
// Running makes the call, and ran lists the calls the children received. Each successful child
// leaves its own number as result, so the value in the call's parameters tells which one completed
// last. Runs without a listener are judged by the caught exception class, runs with one by the
// records the listener collects.
std::string sub(const char* szName, const char* szConstValue = nullptr)
{
    std::string strConst;
    if (szConstValue != nullptr)
        strConst = std::string("<Const name=\"onTimeout\" value=\"") + szConstValue + "\"/>";
    return std::string("<Instance name=\"") + szName + "\" module=\"RNMDTestChild\" method=\"Work\">" + strConst +
           "</Instance>";
}

// A null szOnTimeout leaves the constant out altogether, which is how the tests get the undefined
// case.
std::string exec(const char* szName, const std::string& strBody, const char* szOnTimeout = nullptr)
{
    std::string strConst;
    if (szOnTimeout != nullptr)
        strConst = std::string("<Const name=\"onTimeout\" value=\"") + szOnTimeout + "\"/>";
    return std::string("<Instance name=\"") + szName + "\" module=\"RNMDExecFunc\" method=\"ExecFunction\">" +
           strConst + strBody + "</Instance>\n";
}

// Each sub-instance leaves its number as its result; "Late" ones time out, "Broken" ones
// fail with a framework exception.
void script(MetaApi& api, const std::string& strFunction)
{
    int nNumber = 0;
    for (const char* szName : {"One", "Late", "Three", "Broken", "Five"})
    {
        // The number is the place in this list, not in the mapping: "Three" gives 3 even where the
        // mapping holds only One and Three.
        const int nValue = ++nNumber;
        // Captured by value because the handler runs after script has returned; szName points to a
        // string literal, so it stays valid. Handlers for children that a mapping lacks are simply
        // not called.
        api.pChildren->SetHandler(strFunction + "." + szName, [nValue, szName](ChildContext& context) {
            // Both failures are thrown before SetLong, so a failing child leaves no number of its
            // own.
            if (std::string(szName) == "Late")
                throw new ERNTimeoutException("RNStd", "RNSocket", __LINE__, false);
            if (std::string(szName) == "Broken")
                throw new ERNNotExistException("RNTest", "RNExecFuncTest", __LINE__, "broken");
            context.pParams->GetResult()->SetLong(nValue);
        });
    }
}

std::vector<std::string> ran(MetaApi& api)
{
    std::vector<std::string> names;
    for (const ChildCall& call : api.pChildren->Calls())
        names.push_back(call.strInstance + ":" + call.strMethod);
    return names;
}
} // namespace

TEST(RNExecFuncTest, RunsTheSubInstancesInOrderAndKeepsTheLastResult)
{
    MetaApi api(exec("Exec", sub("One") + sub("Three")) + exec("Empty", ""));
    script(api, "Exec");
    Running run(api, "Exec", nullptr);
    ASSERT_TRUE(run.Run()) << run.strCaughtClass;
    EXPECT_EQ((std::vector<std::string>{"Exec.One:Work", "Exec.Three:Work"}), ran(api));
    // 3 is the number of child Three, not a count: One's 1 was overwritten.
    EXPECT_EQ(3, run.Instance()->GetParams()->GetResult()->AsLong(0));
    Running empty(api, "Empty", nullptr);
    // Preset so that the check below can tell an untouched result from one that was reset: with no
    // sub-instances the loop never assigns.
    empty.Instance()->GetParams()->GetResult()->SetLong(42);
    ASSERT_TRUE(empty.Run());
    EXPECT_EQ(42, empty.Instance()->GetParams()->GetResult()->AsLong(0));
}

TEST(RNExecFuncTest, ATimeoutEndsTheRunUnlessOnTimeoutSaysOtherwise)
{
    // The sub-instance's value wins over the instance's own, and with neither the timeout ends the
    // run. "maybe" is no bool, so SubNoBool falls back to its own "false" and goes on.
    const struct
    {
        const char* szFunction;
        const char* szOwn;
        const char* szSub;
        bool bEnds;
    } cases[] = {
        {"Undefined", nullptr, nullptr, true},
        {"SubFalse", nullptr, "false", false},
        {"OwnFalse", "FALSE", nullptr, false},
        {"OwnFalseSubTrue", "false", "true", true},
        {"SubNumber", nullptr, "0", false},
        {"SubNoBool", "false", "maybe", false},
    };
    // The cases share one mapping, which works because their function names differ and the
    // children are addressed as "Undefined.Late" and so on.
    std::string strMapping;
    for (const auto& c : cases)
        strMapping += exec(c.szFunction, sub("One") + sub("Late", c.szSub) + sub("Three"), c.szOwn);
    MetaApi api(strMapping);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.szFunction);
        script(api, c.szFunction);
        Running run(api, c.szFunction, nullptr);
        EXPECT_EQ(!c.bEnds, run.Run());
        EXPECT_EQ(c.bEnds ? "ERNTimeoutException" : "", run.strCaughtClass);
        const std::string strThird = std::string(c.szFunction) + ".Three";
        EXPECT_EQ(c.bEnds ? 0u : 1u, api.pChildren->Calls(strThird).size());
        // When Late ends the run, only One has completed and its 1 remains; otherwise Three
        // overwrites it with 3.
        EXPECT_EQ(c.bEnds ? 1 : 3, run.Instance()->GetParams()->GetResult()->AsLong(0));
    }
}

TEST(RNExecFuncTest, OtherFailuresEndASynchronousRun)
{
    MetaApi api(exec("Exec", sub("One") + sub("Broken") + sub("Three")));
    script(api, "Exec");
    Running run(api, "Exec", nullptr);
    EXPECT_FALSE(run.Run());
    EXPECT_EQ("ERNNotExistException", run.strCaughtClass);
    // A failure that is no timeout does not consult onTimeout: without a listener it leaves the
    // loop at once.
    EXPECT_TRUE(api.pChildren->Calls("Exec.Three").empty());
}

TEST(RNExecFuncTest, AnAsynchronousRunPostsItsFailuresAndHowItEnded)
{
    // Broken stands before Three to show that the run goes on after a failure, and Late before
    // Five to show that a timeout stops it.
    MetaApi api(exec("Exec", sub("One") + sub("Broken") + sub("Three") + sub("Late") + sub("Five")) +
                exec("Through", sub("One") + sub("Broken")) + exec("Empty", ""));
    script(api, "Exec");
    script(api, "Through");
    CRNTarget* pTarget = api.NewTarget();
    Running run(api, "Exec", &api.listener, nullptr, pTarget);
    // True although two children fail: with a listener the failures are posted and do not leave
    // the call.
    ASSERT_TRUE(run.Run());
    ASSERT_TRUE(api.Pump([&] { return api.listener.records.size() >= 2; }));
    // The pump stops at the second record; draining further gives a surplus record or a late call
    // of Five the chance to show up before the exact checks.
    api.Drain(50);
    EXPECT_EQ((std::vector<std::string>{"Exec.One:Work", "Exec.Broken:Work", "Exec.Three:Work", "Exec.Late:Work"}),
              ran(api));
    // The failure and the timeout that ended the run, both naming the exec-function instance.
    ASSERT_EQ(2u, api.listener.records.size());
    // Broken's failure is posted from inside the loop and the timeout by OnThread after the loop
    // was left, hence this order.
    EXPECT_EQ("ERNNotExistException", api.listener.records[0].strException);
    EXPECT_EQ("ERNTimeoutException", api.listener.records[1].strException);
    for (const Delivered& record : api.listener.records)
    {
        EXPECT_EQ(RNCM_CALLBACK_EXCEPTION, record.nType);
        EXPECT_EQ("Exec", record.strInstance);
        EXPECT_EQ(pTarget, record.pTarget);
    }
    // A run that goes through its list posts nothing more than its failures; without
    // sub-instances nothing at all.
    api.listener.records.clear();
    // Broken is the last child here, so after its failure the loop ends normally and OnThread has
    // nothing to post.
    Running through(api, "Through", &api.listener);
    ASSERT_TRUE(through.Run());
    Running empty(api, "Empty", &api.listener);
    ASSERT_TRUE(empty.Run());
    ASSERT_TRUE(api.Pump([&] { return !api.listener.records.empty(); }));
    // The pump is content with the first record, so this waits for one too many from either run.
    api.Drain(100);
    ASSERT_EQ(1u, api.listener.records.size());
    EXPECT_EQ("ERNNotExistException", api.listener.records[0].strException);
}

TEST(RNExecFuncTest, RefusesNullArgumentsAndOtherMethods)
{
    MetaApi api(exec("Exec", sub("One")) +
                "<Instance name=\"Lower\" module=\"RNMDExecFunc\" method=\"execfunction\">" + sub("One") + "</Instance>");
    Running run(api, "Exec", nullptr);
    CRNExecFunc* pExec = run.As<CRNExecFunc>();
    // With this method name a call that got past the null check would raise
    // ERNUnsupportedException, so the second call below also shows that the null check comes
    // first.
    run.Instance()->GetParams()->SetMethodName("Other");
    // These calls go straight to the object, as the null arguments are the point. DestroyInstance
    // is left out: it raises nothing for them.
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { pExec->CallMethod(run.Instance(), nullptr); }, [&] { pExec->CallMethod(nullptr, run.Instance()->GetParams()); },
             [&] { pExec->Stop(run.Instance(), nullptr); }})
    {
        const RNCaught caught = RNCatchOf(call);
        EXPECT_EQ("ERNNullObjectException", caught.strClass);
        EXPECT_EQ("RNExecFunc", caught.strModule);
    }
    // This one takes the normal way through the framework, with a method name that differs from
    // the accepted one only in case.
    Running lower(api, "Lower", nullptr);
    EXPECT_FALSE(lower.Run());
    EXPECT_EQ("ERNUnsupportedException", lower.strCaughtClass);
    // No child was called in any of these cases: the checks come before the run.
    EXPECT_TRUE(api.pChildren->Calls().empty());
}
