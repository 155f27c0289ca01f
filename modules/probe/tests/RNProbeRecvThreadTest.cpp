// CRNProbeRecvThread: the send schedule, counted replies merged into the target list, targets without a list, and failures.
// ctest-labels: threaded
#include "RNMetaTestSupport.h"
#include "RNModuleController.h"
#include "RNModuleInstance.h"
#include "RNModuleParamCollection.h"
#include "RNProperty.h"
#include "RNTarget.h"
#include "RNTargetList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

using namespace rnmetatest;

namespace
{
// Drives probe threads with scripted children instead of devices, and checks the schedule, the
// merging, the ownership of targets and the handling of failures. The helpers assemble the mapping
// text, and a handler per child decides whether a call answers, stays silent or throws. Handlers
// and merge conditions are set before the run starts, because the threads call their children at
// once. The tests then wait for calls or callbacks rather than for fixed times, and mostly delete
// the run before they look at the results.
const long kInterval = 300;

std::string child(const char* szName, const char* szExtra = "")
{
    return std::string("<Instance name=\"") + szName + "\" module=\"RNMDTestChild\" method=\"Send\" methodRecv=\"Recv\">" +
           szExtra + "</Instance>";
}

std::string probe(const char* szName, const std::string& strBody)
{
    return std::string("<Instance name=\"") + szName + "\" module=\"RNMDProbe\" method=\"Probe\">" + strBody +
           "</Instance>\n";
}

// These two constants belong inside the probe instance, since readSettings looks them up under its
// name. "Probe_Interval" is read as a common constant and is therefore given to MetaApi instead.
std::string consts(int nRetryCount, int nRetryInterval)
{
    return "<Const name=\"Probe_RetryCount\" value=\"" + std::to_string(nRetryCount) +
           "\"/><Const name=\"Probe_RetryInterval\" value=\"" + std::to_string(nRetryInterval) + "\"/>";
}

// As a condition this counts only replies named "yes"; recvStep runs it after the child has
// written the reply into the target.
const char* const kScripts = "bool IsYes()\n{\n    return Prooerties.Device.Name == \"yes\";\n}\n";

// Replies with the given names, one per receive call; silence afterwards.
Handler replies(std::vector<std::string> names, const char* szMac = "00:26:AB:00:00:01")
{
    // nEarlier picks the reply: with two names, receive calls 0 and 1 answer and call 2 goes
    // silent. The index below relies on Silence not returning. The names are captured by value
    // because the handler outlives this function, but szMac is only a pointer and must itself live
    // long enough, as a literal does.
    return [names, szMac](ChildContext& context) {
        if (context.call.strMethod != "Recv")
            return;
        if (context.nEarlier >= static_cast<int>(names.size()))
            context.Silence();
        context.Answer("Device.MACAddress", szMac);
        context.Answer("Device.Name", names[context.nEarlier]);
    };
}

std::string nameOf(CRNTarget* pTarget)
{
    // The marker keeps a missing node apart from a name that is empty.
    CRNProperty* pName = pTarget->GetProperties()->FindByPath("Device.Name", false);
    return pName != nullptr ? pName->AsString().GetBuffer() : "<none>";
}
} // namespace

TEST(RNProbeRecvThreadTest, SendsOnItsScheduleAndWaitsAtMostTheInterval)
{
    struct Case
    {
        const char* szProbe;
        int nRetryCount;
        int nRetryInterval;
    };
    // No retry; three retries 200 ms apart (each wait of 200 ms is followed by the 100 ms
    // pause after a timeout); two retries without interval (only the pause between them).
    const Case cases[] = {{"Once", 0, 200}, {"Spaced", 3, 200}, {"Eager", 2, 0}};
    std::string strMapping;
    for (const Case& c : cases)
        strMapping += probe(c.szProbe, consts(c.nRetryCount, c.nRetryInterval) + child("Child"));
    MetaApi api(strMapping, "", {{"Probe_Interval", std::to_string(kInterval)}});
    std::vector<std::unique_ptr<Running>> running;
    for (const Case& c : cases)
    {
        running.emplace_back(new Running(api, c.szProbe, &api.listener));
        ASSERT_TRUE(running.back()->Run());
    }
    // Two receive waits of the full interval after the last send of every case.
    for (const Case& c : cases)
    {
        const std::string strChild = std::string(c.szProbe) + ".Child";
        ASSERT_TRUE(api.pChildren->WaitCalls(c.nRetryCount + 1, strChild, "Send")) << c.szProbe;
        // The schedule has nRetryCount + 1 sends and all have been made, so this is the last one.
        const long nLastSend = api.pChildren->Calls(strChild, "Send").back().nAt;
        for (;;)
        {
            // Reads the calls afresh and waits for one more than it saw, until two receives have
            // started since the last send.
            std::vector<ChildCall> recvs = api.pChildren->Calls(strChild, "Recv");
            if (std::count_if(recvs.begin(), recvs.end(), [&](const ChildCall& r) { return r.nAt >= nLastSend; }) >= 2)
                break;
            ASSERT_TRUE(api.pChildren->WaitCalls(recvs.size() + 1, strChild, "Recv")) << c.szProbe;
        }
    }
    // The runs are deleted before the calls are compared, so the lists read below no longer grow.
    for (auto& pRunning : running)
        pRunning->Delete();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.szProbe);
        const std::string strChild = std::string(c.szProbe) + ".Child";
        const std::vector<ChildCall> sends = api.pChildren->Calls(strChild, "Send");
        const std::vector<ChildCall> recvs = api.pChildren->Calls(strChild, "Recv");
        ASSERT_EQ(static_cast<size_t>(c.nRetryCount + 1), sends.size());
        for (size_t i = 1; i < sends.size(); ++i)
        {
            // The interval, and one receive wait in it: the retry is sent once that ended.
            EXPECT_GE(sends[i].nAt - sends[i - 1].nAt, c.nRetryInterval);
            // In "Spaced" the receive waits what is left of 200 ms; with the 100 ms pause about
            // 300 ms have passed, so the next pass sends. In "Eager" nothing is left, the wait is
            // 0, and the pass after the pause sends. Either way one receive lies between two
            // sends.
            EXPECT_EQ(1, std::count_if(recvs.begin(), recvs.end(), [&](const ChildCall& r)
                                       { return r.nAt >= sends[i - 1].nAt && r.nAt < sends[i].nAt; }))
                << "before send " << i;
        }
        for (const ChildCall& recv : recvs)
        {
            // After the last send nSends exceeds the retry count, so OnThread leaves the wait at
            // the full 300 ms. Before that it is cut to the time left: at most 200 for "Spaced"
            // and 0 for "Eager".
            if (recv.nAt >= sends.back().nAt)
                EXPECT_EQ(kInterval, recv.nTimeout);
            else
                EXPECT_LE(recv.nTimeout, std::min<long>(c.nRetryInterval, kInterval));
        }
        // OnThread sets the full interval at the top of each pass and shortens it only after the
        // send step, so a send does not inherit the short wait of the receive before it.
        for (const ChildCall& send : sends)
            EXPECT_EQ(kInterval, send.nTimeout);
    }
}

TEST(RNProbeRecvThreadTest, CountedRepliesAreMergedIntoTheListAndPosted)
{
    MetaApi api(probe("Probe", child("Plain") + child("Missing", "<Const name=\"condition\" value=\"NoSuchScript\"/>") +
                                   child("Checked", "<Const name=\"condition\" value=\"IsYes\"/>")),
                kScripts, {{"Probe_Interval", "200"}});
    api.api.GetMargeConditionList()->AddNew()->SetPath("Device.MACAddress");
    // Each child has a device address of its own, so replies merge only within a child; "Plain"
    // answers twice for the same device.
    api.pChildren->SetHandler("Probe.Plain", replies({"first", "second"}));
    api.pChildren->SetHandler("Probe.Missing", replies({"yes"}, "00:26:AB:00:00:02"));
    api.pChildren->SetHandler("Probe.Checked", replies({"no", "yes"}, "00:26:AB:00:00:03"));
    CRNTargetList* pList = api.NewTargetList();
    Running run(api, "Probe", &api.listener, pList);
    ASSERT_TRUE(run.Run());
    // A thread makes its next receive call only after recvStep has dealt with the previous reply,
    // so a third call shows that the first two are finished.
    for (const char* szChild : {"Probe.Plain", "Probe.Missing", "Probe.Checked"})
        ASSERT_TRUE(api.pChildren->WaitCalls(3, szChild, "Recv")) << szChild;
    api.Drain(50);
    run.Delete();
    // The children's threads post in any order between them, each in its own order.
    std::vector<Delivered> plain;
    std::vector<Delivered> checked;
    for (const Delivered& record : api.listener.OfType(RNCM_CALLBACK_PROBE))
    {
        if (record.strInstance == "Probe.Plain")
            plain.push_back(record);
        else if (record.strInstance == "Probe.Checked")
            checked.push_back(record);
        else
            ADD_FAILURE() << "posted by " << record.strInstance;
    }
    // The device that answered twice is one target: a new one first, then merged into.
    ASSERT_EQ(2u, plain.size());
    EXPECT_FALSE(plain[0].bMarge);
    EXPECT_TRUE(plain[1].bMarge);
    EXPECT_EQ(plain[0].pTarget, plain[1].pTarget);
    // Both records point to the list's one target, which is read here after both merges; plain[0]
    // would give "second" too.
    EXPECT_EQ("second", nameOf(plain[1].pTarget));
    // A condition sees the reply: only the second answer of "Checked" counts; a missing
    // script counts nothing.
    ASSERT_EQ(1u, checked.size());
    EXPECT_EQ("yes", nameOf(checked[0].pTarget));
    // One target from "Plain" and one from "Checked". The uncounted replies never reached
    // handleReply, so they left nothing in the list.
    EXPECT_EQ(2, pList->GetCount());
    EXPECT_TRUE(api.listener.OfType(RNCM_CALLBACK_EXCEPTION).empty());
}

TEST(RNProbeRecvThreadTest, WithoutAListEveryPostedReplyBringsATargetOfItsOwn)
{
    // Counts are compared with this starting value, so targets that exist already do not matter.
    const int nBefore = LiveTargets();
    {
        // The inner block destroys the API and its listener before the last count, by which time
        // the two delivered targets must have been released.
        MetaApi api(probe("Probe", child("A")), "", {{"Probe_Interval", "200"}});
        api.pChildren->SetHandler("Probe.A", replies({"one", "two"}));
        Running run(api, "Probe", &api.listener);
        ASSERT_TRUE(run.Run());
        ASSERT_TRUE(api.Pump([&] { return api.listener.OfType(RNCM_CALLBACK_PROBE).size() == 2; }));
        run.Delete();
        const std::vector<Delivered> probes = api.listener.OfType(RNCM_CALLBACK_PROBE);
        // Both replies carry the same address, yet without a target list handleReply copies each
        // into a new target and has nothing to merge it with.
        EXPECT_NE(probes[0].pTarget, probes[1].pTarget);
        EXPECT_EQ("one", nameOf(probes[0].pTarget));
        EXPECT_EQ("two", nameOf(probes[1].pTarget));
        EXPECT_FALSE(probes[1].bMarge);
        // Only the two handed over live on, until the listener lets them go.
        EXPECT_EQ(nBefore + 2, LiveTargets());
    }
    EXPECT_EQ(nBefore, LiveTargets());
}

TEST(RNProbeRecvThreadTest, ACopyIsMadeOnlyForACallbackThatIsQueued)
{
    const int nBefore = LiveTargets();
    MetaApi api(probe("Probe", child("A")), "", {{"Probe_Interval", "200"}});
    api.pChildren->SetHandler("Probe.A", replies({"one"}));
    {
        // Without list and listener nobody would take a copy.
        Running run(api, "Probe", nullptr);
        ASSERT_TRUE(run.Run());
        // The second receive call proves that the first reply has been through handleReply, which
        // returns before it creates a copy when there is neither list nor listener.
        ASSERT_TRUE(api.pChildren->WaitCalls(2, "Probe.A", "Recv"));
        EXPECT_EQ(nBefore + 1, LiveTargets()) << "the thread's own target only";
    }
    // The run has gone out of scope, and the thread's own target must have gone with it.
    EXPECT_EQ(nBefore, LiveTargets());
    {
        // The child's callbacks are blocked: the copy goes back at once.
        Running run(api, "Probe", &api.listener);
        CRNModuleInstance* pChild = run.Child("A");
        // Has to come before the run: with the child blocked, postNewTarget gets no record back
        // and returns false, so handleReply releases the copy itself.
        api.Controller()->RemoveCallbackInfo(pChild, nullptr, nullptr);
        ASSERT_TRUE(run.Run());
        ASSERT_TRUE(api.pChildren->WaitCalls(4, "Probe.A", "Recv"));
        EXPECT_EQ(nBefore + 1, LiveTargets()) << "the thread's own target only";
        run.Delete();
        api.Controller()->UnlockCallbackInfo(pChild, nullptr, nullptr);
    }
    api.Drain(30);
    EXPECT_TRUE(api.listener.records.empty());
    EXPECT_EQ(nBefore, LiveTargets());
}

TEST(RNProbeRecvThreadTest, SendFailuresArePostedAndReceiveFailuresEndTheThread)
{
    // Without constants the retry count falls back to 0, so each child sends once and a failing
    // send is reported once.
    MetaApi api(probe("Probe", child("Framework") + child("Other")), "", {{"Probe_Interval", "200"}});
    // The failed send is reported and the loop goes on. Receive call 0 times out, call 1 answers,
    // and call 2 raises and ends the thread, which makes three receive calls.
    api.pChildren->SetHandler("Probe.Framework", [](ChildContext& context) {
        if (context.call.strMethod == "Send")
            throw new ERNNotExistException("RNTest", "RNProbeRecvThreadTest", __LINE__, "send");
        if (context.nEarlier == 0)
            context.Silence();
        if (context.nEarlier == 1)
            return context.Answer("Device.Name", "late");
        throw new ERNInvalidParamException("RNTest", "RNProbeRecvThreadTest", __LINE__);
    });
    api.pChildren->SetHandler("Probe.Other", [](ChildContext& context) {
        if (context.call.strMethod == "Recv")
            throw 7;
    });
    Running run(api, "Probe", &api.listener);
    ASSERT_TRUE(run.Run());
    // Four records are due: the failed send, the one reply and the failed receive of "Framework",
    // and the failed receive of "Other".
    ASSERT_TRUE(api.Pump([&] { return api.listener.records.size() >= 4; }));
    // 400 ms is longer than a 200 ms wait with its 100 ms pause, so a thread that had gone on
    // would show up as an extra receive call.
    api.Drain(400);
    EXPECT_EQ(3u, api.pChildren->Calls("Probe.Framework", "Recv").size());
    EXPECT_EQ(1u, api.pChildren->Calls("Probe.Other", "Recv").size());
    run.Delete();
    std::vector<std::string> seen;
    for (const Delivered& record : api.listener.records)
    {
        seen.push_back(record.strInstance + " " + std::to_string(record.nType) + " " + record.strException);
        // The framework's fence has made the thrown number a framework exception.
        if (record.nType == RNCM_CALLBACK_EXCEPTION)
        {
            // sendStep reports framework exceptions without a target, and so does recvStep; only
            // its catch-all passes the call's target.
            EXPECT_EQ(nullptr, record.pTarget);
        }
    }
    // The two threads post independently, so the records are sorted before the comparison. The
    // reply's entry ends in a blank because its exception name is empty.
    std::sort(seen.begin(), seen.end());
    const std::vector<std::string> expected = {"Probe.Framework 0 ", "Probe.Framework 5 ERNInvalidParamException",
                                               "Probe.Framework 5 ERNNotExistException",
                                               "Probe.Other 5 ERNUnexpectedException"};
    EXPECT_EQ(expected, seen);
}

TEST(RNProbeRecvThreadTest, EachAnswerIsTakenIntoATreeOfItsOwn)
{
    // Devices 1 and 2 report a model, then device 2 answers without one, then device 3.
    struct Answer
    {
        const char* szMac;
        // Null means that the answer has no model node at all, which is different from an empty
        // model.
        const char* szModel;
    };
    const std::vector<Answer> answers = {{"m1", "model-1"}, {"m2", "model-2"}, {"m2", nullptr}, {"m3", nullptr}};
    const Handler handler = [answers](ChildContext& context) {
        if (context.call.strMethod != "Recv")
            return;
        if (context.nEarlier >= static_cast<int>(answers.size()))
            context.Silence();
        const Answer& answer = answers[context.nEarlier];
        context.Answer("Device.MACAddress", answer.szMac);
        if (answer.szModel != nullptr)
            context.Answer("Extra.Model", answer.szModel);
    };
    auto model = [](CRNTarget* pTarget) -> std::string {
        CRNProperty* pModel = pTarget->GetProperties()->FindByPath("Extra.Model", false);
        return pModel != nullptr ? std::string(pModel->AsString().GetBuffer()) : "<none>";
    };
    // Runs the same answers through both branches of handleReply, the merge and the copy.
    for (const bool bList : {true, false})
    {
        SCOPED_TRACE(bList ? "merged into a list" : "copies without a list");
        MetaApi api(probe("Probe", child("A")), "", {{"Probe_Interval", "200"}});
        api.api.GetMargeConditionList()->AddNew()->SetPath("Device.MACAddress");
        api.pChildren->SetHandler("Probe.A", handler);
        CRNTargetList* pList = bList ? api.NewTargetList() : nullptr;
        Running run(api, "Probe", &api.listener, pList);
        ASSERT_TRUE(run.Run());
        ASSERT_TRUE(
            api.Pump([&] { return api.listener.OfType(RNCM_CALLBACK_PROBE).size() == answers.size(); }));
        run.Delete();
        const std::vector<Delivered> probes = api.listener.OfType(RNCM_CALLBACK_PROBE);
        // The later answer of device 2 leaves the model it did not carry; device 3 has
        // none of the nodes the earlier answers made.
        const std::vector<std::string> expected =
            bList ? std::vector<std::string>{"model-1", "model-2", "model-2", "<none>"}
                  : std::vector<std::string>{"model-1", "model-2", "<none>", "<none>"};
        for (size_t i = 0; i < probes.size(); ++i)
            EXPECT_EQ(expected[i], model(probes[i].pTarget)) << "answer " << i;
        // Looks for the parent node as well, because a tree that was only emptied would still have
        // brought "Extra" along to device 3.
        EXPECT_EQ(nullptr, probes[3].pTarget->GetProperties()->FindChild("Extra"));
        if (bList)
        {
            // Four answers from three addresses make three targets.
            EXPECT_EQ(3, pList->GetCount());
            EXPECT_EQ(probes[1].pTarget, probes[2].pTarget);
            EXPECT_TRUE(probes[2].bMarge);
        }
    }
}

namespace
{
// Releases every target it is handed, and every third time empties the list instead, on
// the dispatching thread; a target that is no longer listed is counted and left alone.
class CReleasingListener : public IRNFunctionListener
{
public:
    explicit CReleasingListener(CRNTargetList* pList) : m_pList(pList) {}
    void OnProbe(CRNCMApi*, CRNModuleInstance*, CRNTarget* pTarget, CRNCallbackInfo*) override
    {
        ++nDelivered;
        // Has to come before any use of pTarget, which may already be deleted when it is not in
        // the list.
        if (!listed(pTarget))
        {
            ++nUnlisted;
            return;
        }
        // Deliveries 3, 6, 9 and so on empty the list. Both ways of deleting must leave no queued
        // callback that names a deleted target.
        if (nDelivered % 3 == 0)
            m_pList->RemoveAll();
        else
            pTarget->Release(false);
    }

    // Plain integers are enough, as the test's own thread both dispatches the callbacks and reads
    // the counts.
    int nDelivered = 0;
    int nUnlisted = 0;

private:
    bool listed(CRNTarget* pTarget)
    {
        // The receive threads add targets under this same lock, so the list cannot change during
        // the walk. The walk compares pointers only and does not touch pTarget.
        m_pList->Lock();
        bool bListed = false;
        for (CRNTargetIterator it = m_pList->GetIterator(); !it.IsEnd() && !bListed; it.Next())
            bListed = it.Get() == pTarget;
        m_pList->Unlock();
        return bListed;
    }

    CRNTargetList* m_pList;
};
} // namespace

TEST(RNProbeRecvThreadTest, NoCallbackNamesATargetThatTheClientDeleted)
{
    // Three children answer for one device as fast as they can; the client refuses each
    // answer it is given, so targets are deleted while the other threads merge into them.
    MetaApi api(probe("Probe", child("A") + child("B") + child("C")), "", {{"Probe_Interval", "200"}});
    api.api.GetMargeConditionList()->AddNew()->SetPath("Device.MACAddress");
    // It answers every receive call, so no timeout occurs and the threads run without the pause
    // that follows one.
    const Handler answer = [](ChildContext& context) {
        if (context.call.strMethod == "Recv")
            context.Answer("Device.MACAddress", "00:26:AB:00:00:01");
    };
    for (const char* szChild : {"Probe.A", "Probe.B", "Probe.C"})
        api.pChildren->SetHandler(szChild, answer);
    CRNTargetList* pList = api.NewTargetList();
    // Declared before the run, so it is destroyed after the run whose threads post to it.
    CReleasingListener listener(pList);
    Running run(api, "Probe", &listener, pList);
    ASSERT_TRUE(run.Run());
    // The loop stops at 1500 deliveries or after two seconds, so a slow machine only has to get
    // past the lower bound checked below.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (listener.nDelivered < 1500 && std::chrono::steady_clock::now() < deadline)
        api.api.DispatchCallback(10);
    run.Delete();
    // Records still queued after the deletion are dispatched here, so they are checked against the
    // list as well.
    api.Drain(20);
    // Without this bound the test could pass simply because hardly anything was delivered.
    EXPECT_GT(listener.nDelivered, 100);
    EXPECT_EQ(0, listener.nUnlisted) << "of " << listener.nDelivered;
}
