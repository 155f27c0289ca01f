// CRNRebootPolling: settings and schedule, the synchronous wait and its ends, the asynchronous reports and wait instances.
// ctest-labels: threaded
#include "RNMetaTestSupport.h"
#include "RNModuleInstance.h"
#include "RNModuleParamCollection.h"
#include "RNRebootPolling.h"
#include "RNRebootPollingRecvThread.h"
#include "RNTarget.h"

#include <gtest/gtest.h>

#include <thread>

using namespace rnmetatest;

namespace
{
// The extra text lands inside the element, so constants such as "condition" or "waitInstance"
// belong to this sub-instance alone. Handlers and reports address it with the function in front,
// as in "Poll.Unit".
std::string sub(const char* szName, const char* szExtra = "")
{
    return std::string("<Instance name=\"") + szName + "\" module=\"RNMDTestChild\" method=\"Send\" methodRecv=\"Recv\">" +
           szExtra + "</Instance>";
}

// The body holds the constants and the sub-instances in the order given, which matters to wait
// instances. The method can be replaced to test a name the module refuses.
std::string polling(const char* szName, const std::string& strBody, const char* szMethod = "RebootPolling")
{
    return std::string("<Instance name=\"") + szName + "\" module=\"RNMDRebootPolling\" method=\"" + szMethod + "\">" +
           strBody + "</Instance>\n";
}

std::string maxTimeout(long nMilliseconds)
{
    return "<Const name=\"maxTimeout\" value=\"" + std::to_string(nMilliseconds) + "\"/>";
}

// Silence until the instance's own clock passes the time, then an answer to every receive.
Handler answersAfter(long nAt)
{
    // The time is captured by value, because the handler runs long after this function has
    // returned. It is a reading of the children's own clock, not a duration. The sending call
    // passes untouched; only a receive is silenced.
    return [nAt](ChildContext& context) {
        if (context.call.strMethod == "Recv" && context.call.nAt < nAt)
            context.Silence();
    };
}

Handler answersAtOnce()
{
    // Doing nothing counts as an answer. A sub-instance with no handler at all stays silent, which
    // the tests use for a device that never comes back.
    return [](ChildContext& context) {};
}

// Writes to the instance's own parameters, so the next readParams takes the text in place of a
// constant of the same name.
void setText(Running& run, const char* szName, const char* szText)
{
    run.Instance()->GetParams()->GetParam(szName, true)->SetText(szText, RN_ENCODING_UTF8);
}

// Holds the reporter's full name after a synchronous call that succeeded.
std::string resultOf(Running& run)
{
    return run.Instance()->GetParams()->GetResult()->AsString().GetBuffer();
}
} // namespace

TEST(RNRebootPollingTest, TimeoutListIsReadItemByItem)
{
    typedef CRNRebootPolling::TTimeoutList List;
    const struct
    {
        const char* szText;
        // In the last row five items give four pairs. The empty part before ",200" counts as 0
        // just as "abc" does, "5" is dropped, "-1,x" keeps its threshold with a timeout of 0, and
        // "7,8,9" splits at its first comma, leaving "8,9" to be read as 8.
        List expected;
    } cases[] = {
        {"-1,10", {{-1, 10}}},
        {"", {}},
        {"5000,1000|-1,3000", {{5000, 1000}, {-1, 3000}}},
        // An item without a comma is skipped; parts that are no numbers count as 0.
        {"abc,100|,200|5|-1,x|7,8,9", {{0, 100}, {0, 200}, {-1, 0}, {7, 8}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, CRNRebootPolling::ParseTimeoutList(CRNString(c.szText))) << c.szText;
}

TEST(RNRebootPollingTest, SettingsComeFromConstantsThenParametersAndSetTheTryTimeouts)
{
    MetaApi api(polling("Defaults", sub("A")) +
                polling("Defined", maxTimeout(5000) + "<Const name=\"timeoutList\" value=\"-1,20000\"/>"
                                                      "<Const name=\"waitInstanceTimeout\" value=\"77\"/>" +
                                       sub("A")));
    Running defaults(api, "Defaults", nullptr);
    CRNRebootPolling* pDefaults = defaults.As<CRNRebootPolling>();
    // Called directly, so the settings can be checked without starting a receive thread.
    pDefaults->readParams(defaults.Instance(), defaults.Instance()->GetParams());
    EXPECT_EQ(300000, pDefaults->GetMaxTimeout());
    EXPECT_EQ(10000, pDefaults->GetWaitInstanceTimeout());
    EXPECT_EQ(0, pDefaults->GetAllElapsedTime());
    EXPECT_EQ(10, CRNRebootPollingRecvThread::TryTimeout(*pDefaults, 0));
    // The default schedule gives the same 10 ms however much time has passed.
    EXPECT_EQ(10, CRNRebootPollingRecvThread::TryTimeout(*pDefaults, 1000000));

    Running defined(api, "Defined", nullptr);
    CRNRebootPolling* pDefined = defined.As<CRNRebootPolling>();
    pDefined->readParams(defined.Instance(), defined.Instance()->GetParams());
    EXPECT_EQ(5000, pDefined->GetMaxTimeout());
    EXPECT_EQ(77, pDefined->GetWaitInstanceTimeout());
    // The schedule asks for 20000 ms at any elapsed time.
    EXPECT_EQ(5000, CRNRebootPollingRecvThread::TryTimeout(*pDefined, 0)) << "capped at maxTimeout";
    // Call parameters come last.
    defined.Instance()->GetParams()->GetParam("maxTimeout", true)->SetLong(60000);
    defined.Instance()->GetParams()->GetParam("allElapsedTime", true)->SetLong(4000);
    setText(defined, "timeoutList", "3000,500|-1,2000");
    pDefined->readParams(defined.Instance(), defined.Instance()->GetParams());
    EXPECT_EQ(60000, pDefined->GetMaxTimeout());
    EXPECT_EQ(4000, pDefined->GetAllElapsedTime());
    // TryTimeout takes the elapsed time as an argument, so the 4000 ms read above do not shift
    // these rows. The threshold itself belongs to the next pair: 2999 still gets 500, 3000 gets
    // 2000.
    const struct
    {
        long nElapsed;
        long nTimeout;
    } tries[] = {{0, 500}, {2999, 500}, {3000, 2000}, {90000, 2000}};
    for (const auto& t : tries)
        EXPECT_EQ(t.nTimeout, CRNRebootPollingRecvThread::TryTimeout(*pDefined, t.nElapsed)) << t.nElapsed;
    setText(defined, "timeoutList", "");
    pDefined->readParams(defined.Instance(), defined.Instance()->GetParams());
    // The fallback of 10000 shows uncut because maxTimeout is still 60000 from the parameters;
    // under the constant's 5000 it would be capped.
    EXPECT_EQ(10000, CRNRebootPollingRecvThread::TryTimeout(*pDefined, 0)) << "nothing scheduled";
}

TEST(RNRebootPollingTest, WaitsOnTheCallersThreadUntilTheConditionHolds)
{
    MetaApi api(polling("Poll", sub("Unit", "<Const name=\"condition\" value=\"IsYes\"/>")),
                "bool IsYes()\n{\n    return Prooerties.Device.Name == \"yes\";\n}\n");
    // nEarlier counts the earlier calls of the same method. Receives 0 and 1 are silent and time
    // out, 2 and 3 answer "no" and fail the condition, and 4 answers "yes", so the fifth try ends
    // the wait.
    api.pChildren->SetHandler("Poll.Unit", [](ChildContext& context) {
        if (context.call.strMethod != "Recv")
            return;
        if (context.nEarlier < 2)
            context.Silence();
        context.Answer("Device.Name", context.nEarlier < 4 ? "no" : "yes");
    });
    CRNTarget* pTarget = api.NewTarget();
    Running run(api, "Poll", nullptr, nullptr, pTarget);
    ASSERT_TRUE(run.Run()) << run.strCaughtClass;
    EXPECT_EQ("Poll.Unit", resultOf(run));
    // Every try: the method, then the receive method, each with the default try timeout.
    const std::vector<ChildCall> calls = api.pChildren->Calls("Poll.Unit");
    // Five tries of two calls each; a try whose receive times out has still made both.
    ASSERT_EQ(10u, calls.size());
    for (size_t i = 0; i < calls.size(); ++i)
    {
        EXPECT_EQ(i % 2 == 0 ? "Send" : "Recv", calls[i].strMethod);
        EXPECT_EQ(10, calls[i].nTimeout);
    }
}

TEST(RNRebootPollingTest, TheBudgetEndsASynchronousCall)
{
    MetaApi api(polling("Empty", maxTimeout(200)) + polling("Zero", maxTimeout(0) + sub("A")) +
                polling("Scheduled", maxTimeout(700) + "<Const name=\"timeoutList\" value=\"1300,50|-1,200\"/>" + sub("A")));
    // Without sub-instances only the budget ends the wait.
    Running empty(api, "Empty", nullptr);
    EXPECT_FALSE(empty.Run());
    EXPECT_EQ("ERNTimeoutException", empty.strCaughtClass);
    // The bound sits 10 ms below the budget, so that clock granularity does not fail the test.
    EXPECT_GE(empty.nRunMilliseconds, 190);
    // No budget: the thread gives up before its first try, which would wait 10 s.
    Running zero(api, "Zero", nullptr);
    EXPECT_FALSE(zero.Run());
    EXPECT_EQ("ERNTimeoutException", zero.strCaughtClass);
    EXPECT_LT(zero.nRunMilliseconds, RNTestLateness());
    // The polling loop checks its budget before it runs the sub-instance, so not even the sending
    // call is made.
    EXPECT_TRUE(api.pChildren->Calls("Zero.A").empty());
    // 1000 ms count as spent already: after 300 ms of its own the tries get longer.
    Running scheduled(api, "Scheduled", nullptr, nullptr, nullptr, {{"allElapsedTime", 1000}});
    // Read before the call starts, so a child's time less this value is never shorter than what
    // the thread's own watch had measured when it scheduled that try.
    const long nStart = api.pChildren->clock.Now();
    EXPECT_FALSE(scheduled.Run());
    EXPECT_EQ("ERNTimeoutException", scheduled.strCaughtClass);
    EXPECT_EQ("", resultOf(scheduled));
    const std::vector<ChildCall> tries = api.pChildren->Calls("Scheduled.A", "Recv");
    ASSERT_GE(tries.size(), 3u);
    // A try that began within 300 ms of the call was scheduled within them, however late;
    // the short tries come first.
    for (size_t i = 0; i < tries.size(); ++i)
    {
        const ChildCall& t = tries[i];
        EXPECT_TRUE(t.nTimeout == 50 || t.nTimeout == 200) << t.nTimeout;
        // Below 300 ms the total is below 1300, so the try must have used the first pair. The
        // reverse is not checked: a receive seen at 310 ms may have been scheduled at 290.
        if (t.nAt - nStart < 300)
        {
            EXPECT_EQ(50, t.nTimeout) << t.nAt - nStart;
        }
        // The elapsed time only grows, so once the 200 ms pair is reached the 50 ms one cannot
        // return.
        if (i > 0)
        {
            EXPECT_LE(tries[i - 1].nTimeout, t.nTimeout) << t.nAt - nStart;
        }
    }
    // The budget of 700 ms outlasts the 300 ms of short tries, which leaves about 400 ms for long
    // ones.
    EXPECT_EQ(200, tries.back().nTimeout);
}

TEST(RNRebootPollingTest, ANegativeMaxTimeoutWaitsWithoutBound)
{
    // -1 is the semaphore's own unbounded wait, -5 a time it refuses.
    MetaApi api(polling("Minus1", maxTimeout(-1) + sub("A")) + polling("Minus5", maxTimeout(-5) + sub("A")));
    for (const char* szFunction : {"Minus1", "Minus5"})
    {
        const std::string strSub = std::string(szFunction) + ".A";
        // Taken afresh for each function, as the first one has already used up its own 300 ms. The
        // handler is set before the run, so that the first try meets it too.
        const long nAnswerAt = api.pChildren->clock.Now() + 300;
        api.pChildren->SetHandler(strSub, answersAfter(nAnswerAt));
        Running run(api, szFunction, nullptr);
        ASSERT_TRUE(run.Run()) << run.strCaughtClass;
        EXPECT_EQ(strSub, resultOf(run));
        // The wait lasted until the answer, however late the call began.
        EXPECT_GE(api.pChildren->clock.Now(), nAnswerAt);
    }
}

TEST(RNRebootPollingTest, StopEndsASynchronousWait)
{
    MetaApi api(polling("Poll", sub("A") + sub("B")));
    Running run(api, "Poll", nullptr);
    // The synchronous call blocks its thread until it ends, so it needs one of its own for the
    // test to stop it from here.
    std::thread caller([&] { run.Run(); });
    // The second receive of B shows that the polling is under way and has gone past a failed try
    // before the stop arrives.
    ASSERT_TRUE(api.pChildren->WaitCalls(2, "Poll.B", "Recv"));
    // Started after that wait, so it measures the stop alone. The default budget is 300000 ms,
    // hence an early end can only come from the stop.
    const Clock clock;
    run.Instance()->Stop();
    // The caller's thread fills in what run caught, so those fields are read only after the join.
    caller.join();
    EXPECT_EQ("ERNStopFunctionException", run.strCaughtClass);
    EXPECT_LT(clock.Now(), RNTestLateness());
    EXPECT_EQ("", resultOf(run));
}

TEST(RNRebootPollingTest, RefusesAMethodNameInAnotherCase)
{
    MetaApi api(polling("Poll", sub("A"), "rebootpolling"));
    Running run(api, "Poll", nullptr);
    EXPECT_FALSE(run.Run());
    EXPECT_EQ("ERNUnsupportedException", run.strCaughtClass);
    // The name is refused before any receive thread has run a sub-instance.
    EXPECT_TRUE(api.pChildren->Calls().empty());
}

TEST(RNRebootPollingTest, AsynchronousCallsReportThroughCallbacks)
{
    // The budget is 1000 ms longer than the limit checked on the call's own duration, so a call
    // that waited for it would fail that check. "Quiet" gets no handler and polls until its budget
    // is spent.
    MetaApi api(polling("Poll", maxTimeout(RNTestLateness() + 1000) + sub("Quick") + sub("Quiet")) +
                polling("Empty", ""));
    api.pChildren->SetHandler("Poll.Quick", answersAtOnce());
    CRNTarget* pTarget = api.NewTarget();
    Running run(api, "Poll", &api.listener, nullptr, pTarget);
    ASSERT_TRUE(run.Run());
    // The call does not wait for its budget.
    EXPECT_LT(run.nRunMilliseconds, RNTestLateness());
    ASSERT_TRUE(api.Pump([&] { return api.listener.records.size() >= 2; }));
    const std::vector<Delivered>& records = api.listener.records;
    // The order is certain, because "Quick" reports on its first answer while "Quiet" has to use
    // up its whole budget.
    EXPECT_EQ(RNCM_CALLBACK_DONE, records[0].nType);
    EXPECT_EQ("Poll.Quick", records[0].strInstance);
    EXPECT_EQ(pTarget, records[0].pTarget);
    // An asynchronous budget ends in an Exception callback, never a Timeout callback.
    EXPECT_EQ(RNCM_CALLBACK_EXCEPTION, records[1].nType);
    EXPECT_EQ("Poll.Quiet", records[1].strInstance);
    EXPECT_EQ("ERNTimeoutException", records[1].strException);
    // The gap is the budget less the time "Quick" took to report. The bound is kept far below it,
    // as a busy machine may delay the first report.
    EXPECT_GE(records[1].nAt - records[0].nAt, 250);

    // Without sub-instances nothing comes until Stop, which posts Stop.
    api.listener.records.clear();
    Running empty(api, "Empty", &api.listener, nullptr, pTarget);
    ASSERT_TRUE(empty.Run());
    api.Drain(100);
    EXPECT_TRUE(api.listener.records.empty());
    // The target's stop reaches both calls.
    pTarget->Stop();
    ASSERT_TRUE(api.Pump([&] { return api.listener.records.size() >= 2; }));
    // Leaves time for a surplus callback to arrive, which the count at the end would then show.
    api.Drain(50);
    std::vector<std::string> stopped;
    // "Poll" posts its Stop too, although both of its threads have already reported.
    for (const Delivered& record : api.listener.OfType(RNCM_CALLBACK_STOP))
        stopped.push_back(record.strInstance);
    // Which call is stopped first is not part of the check.
    std::sort(stopped.begin(), stopped.end());
    EXPECT_EQ((std::vector<std::string>{"Empty", "Poll"}), stopped);
    // Counts records of every type, so a Done or Exception beside the two Stops fails here.
    EXPECT_EQ(2u, api.listener.records.size());
}

TEST(RNRebootPollingTest, AWaitInstanceIsGivenTheChanceToReportFirst)
{
    // Names the sibling by its own name, without the function in front, so the same text serves
    // all three functions.
    const char* szDefer = "<Const name=\"waitInstance\" value=\"First\"/>";
    MetaApi api(polling("Both", sub("First") + sub("Second", szDefer)) +
                polling("Slow", sub("First") + sub("Second", szDefer)) +
                polling("Later", sub("Second", szDefer) + sub("First")),
                "", {{"waitInstanceTimeout", std::to_string(RNTestLateness())}});
    // "Slow.First" is left out on purpose: it stays silent, and "Slow.Second" has to sit out the
    // whole waitInstanceTimeout.
    for (const char* szName : {"Both.First", "Both.Second", "Slow.Second", "Later.First", "Later.Second"})
        api.pChildren->SetHandler(szName, answersAtOnce());
    struct Case
    {
        const char* szFunction;
        // Listed in sorted order, because the reports are sorted before they are compared.
        std::vector<std::string> reporters;
        // The least time from the start of the run to a Done report; 0 checks nothing.
        long nMinimumWait;
    };
    // Both see the device: only the preferred one reports, however late a busy machine lets
    // it. The preferred one stays silent: the other reports after waiting for it. A wait instance later in the list is not
    // found, so nobody waits.
    const Case cases[] = {{"Both", {"Both.First"}, 0}, {"Slow", {"Slow.Second"}, RNTestLateness() - 10},
                          {"Later", {"Later.First", "Later.Second"}, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.szFunction);
        api.listener.records.clear();
        Running run(api, c.szFunction, &api.listener);
        const long nStart = api.pChildren->clock.Now();
        ASSERT_TRUE(run.Run());
        // The outcome is not asserted, since a missing report shows up in the comparison below,
        // with the names.
        api.Pump([&] { return api.listener.records.size() >= c.reporters.size(); });
        // Gives a sub-instance that should have kept quiet the time to report wrongly. "Slow"
        // needs less, as its other one never gets an answer. The conversion to std::string makes
        // this compare the text and not two pointers.
        api.Drain(c.szFunction == std::string("Slow") ? 50 : 400);
        std::vector<std::string> reporters;
        for (const Delivered& record : api.listener.OfType(RNCM_CALLBACK_DONE))
        {
            reporters.push_back(record.strInstance);
            EXPECT_GE(record.nAt - nStart, c.nMinimumWait);
        }
        // In "Later" both report without waiting for each other, so either may come first.
        std::sort(reporters.begin(), reporters.end());
        EXPECT_EQ(c.reporters, reporters);
    }
}
