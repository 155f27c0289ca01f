// Tests of CRNECM's callback thread: one report per pass, 5 ms apart, the switches, completions.
// ctest-labels: threaded
#include "RNECM.h"
#include "RNECMTestSupport.h"
#include "RNSleep.h"
#include "RNTestWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace
{
// Holds the callback thread inside the user's first report until it is opened.
class CGate
{
public:
    // Runs on the thread to be held. It announces its arrival before it blocks, and it blocks
    // without a time limit, so an Open has to follow. Once the gate is open, later calls pass
    // straight through.
    void Wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_bEntered = true;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_bOpen; });
    }
    // Tests the flag and not the notification, so an arrival before this call still counts.
    // Returns false when nobody arrives within the event time-out.
    bool WaitEntered()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(RNTestEventTimeout()), [&] { return m_bEntered; });
    }
    // The flag is never reset: one Open releases the present waiter and all later ones.
    void Open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bOpen = true;
        m_changed.notify_all();
    }

private:
    // Guards both flags. One condition variable serves the held thread and the test thread alike,
    // which is why both sides use notify_all.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_bEntered = false;
    bool m_bOpen = false;
};

// A callback interface of a caller's own, beside the manager's.
class COwnReceiver : public IRNECMCallbackIF
{
public:
    // Counts every completion whatever its result. The counter is atomic because the test thread
    // polls it while another thread reports.
    void OnGetDetail(CRNECMNIFInfo* pNIFInfo, RNECM_RESULT eResult) override { ++nDetails; }
    std::atomic<int> nDetails{0};
};

// Three NIFs, found and reported.
std::vector<CRNECMNIFInfo*> probeThree(RNECMTestManager& manager)
{
    std::vector<CRNECMNIFInfo*> nifs;
    // On failure the list comes back empty, and the caller's check for three entries stops the
    // test.
    if (manager.ecm.Probe() != RNECM_RESULT_SUCCESS)
        return nifs;
    for (const char* szMAC : {"0026AB000001", "0026AB000002", "0026AB000003"})
        g_ecmTestDevice.Answer("RNPC_for_UDP", {{"MACAddress", szMAC}});
    if (!manager.user.WaitFor("OnProbe", 3))
        return nifs;
    // Looks the NIFs up in a fixed MAC order, not in the order of their reports, so nifs[0] is
    // always the address ending in 1.
    for (const char* szMAC : {"0026AB000001", "0026AB000002", "0026AB000003"})
    {
        nifs.push_back(manager.ecm.FindNIFInfo(szMAC));
        manager.WaitIdle(nifs.back());
    }
    return nifs;
}
} // namespace

TEST(RNECMDispatchTest, ReportsArriveOnTheCallbackThreadOneByOne)
{
    RNECMTestManager manager;
    std::vector<CRNECMNIFInfo*> nifs = probeThree(manager);
    ASSERT_EQ(3u, nifs.size());
    // The first completion holds the thread until the other three are queued.
    CGate gate;
    std::atomic<bool> bHeld(false);
    manager.user.SetOnEvent(
        [&](const RNECMTestEvent& event)
        {
            // The exchange lets only the first status report stop at the gate.
            if (event.strKind == "OnGetStatus" && !bHeld.exchange(true))
                gate.Wait();
        });
    ASSERT_EQ(RNECM_RESULT_SUCCESS, manager.ecm.GetStatus(nifs[0]));
    ASSERT_TRUE(gate.WaitEntered());
    for (CRNECMNIFInfo* pNIFInfo : nifs)
    {
        ASSERT_EQ(RNECM_RESULT_SUCCESS, pNIFInfo->GetDetail());
        // Waiting for each NIF before starting the next fixes the queue order. Three commands
        // running side by side could finish in any order, and the order check below would mean
        // nothing.
        ASSERT_TRUE(manager.WaitIdle(pNIFInfo));
    }
    gate.Open();
    ASSERT_TRUE(manager.user.WaitFor("OnGetDetail", 3));

    std::set<RN_ULONG> threads;
    for (const RNECMTestEvent& event : manager.user.Events())
        threads.insert(event.nThreadId);
    // The set also holds the thread ids of the earlier probe and status reports, so one entry
    // means that one thread delivered them all.
    EXPECT_EQ(1u, threads.size());
    EXPECT_EQ(0u, threads.count(RNGetCurrentThreadId()));
    const std::vector<RNECMTestEvent> details = manager.user.Events("OnGetDetail");
    for (size_t i = 0; i < details.size(); ++i)
        EXPECT_EQ(nifs[i], details[i].pNIFInfo) << "queue order";
    // All three completions were queued before the gate opened, so the gaps come from the callback
    // thread's own 5 ms pause and not from the commands. The limit of 4900 microseconds leaves 100
    // for clock differences; three reports give two gaps.
    for (size_t i = 1; i < details.size(); ++i)
        EXPECT_GE(std::chrono::duration_cast<std::chrono::microseconds>(details[i].time - details[i - 1].time)
                      .count(),
                  4900);
}

TEST(RNECMDispatchTest, AThrowingUserDoesNotStopDelivery)
{
    RNECMTestManager manager;
    CRNECMNIFInfo* pNIFInfo = manager.ProbeOne("0026AB000001");
    ASSERT_NE(nullptr, pNIFInfo);
    std::atomic<int> nThrown(0);
    manager.user.SetOnEvent(
        [&](const RNECMTestEvent& event)
        {
            // The old value picks the case: report 0 throws a framework exception by pointer,
            // report 1 a standard exception and report 2 a bare int, so each needs a different
            // catch.
            switch (nThrown++)
            {
                case 0:
                    throw new ERNInvalidParamException("RNECMTest", "RNECMDispatchTest", __LINE__);
                case 1:
                    throw std::runtime_error("user");
                default:
                    throw 5;
            }
        });
    for (int i = 1; i <= 3; ++i)
    {
        ASSERT_EQ(RNECM_RESULT_SUCCESS, pNIFInfo->GetDetail());
        // The event log keeps growing, so round i waits for i reports in total. Rounds 2 and 3 can
        // succeed only if the callback thread outlived the throw before them.
        ASSERT_TRUE(manager.user.WaitFor("OnGetDetail", static_cast<size_t>(i)));
    }
    // The report is recorded before the hook runs.
    EXPECT_TRUE(RNECMWaitUntil([&] { return nThrown.load() == 3; }));
}

TEST(RNECMDispatchTest, NotificationOffDropsReportsForGood)
{
    RNECMTestManager manager;
    CRNECMNIFInfo* pNIFInfo = manager.ProbeOne("0026AB000001");
    ASSERT_NE(nullptr, pNIFInfo);
    COwnReceiver own;
    manager.ecm.SetCallbackNotification(false);
    EXPECT_FALSE(manager.ecm.GetCallbackNotification());
    ASSERT_EQ(RNECM_RESULT_SUCCESS, pNIFInfo->GetDetail());
    // CheckUnicast and GetListInfo of the probe chain and then this GetDetail make three device
    // calls.
    ASSERT_TRUE(g_ecmTestDevice.WaitForCalls(3));
    ASSERT_TRUE(manager.WaitIdle(pNIFInfo));
    // A caller's own interface hears of its command whatever the switch says.
    ASSERT_EQ(RNECM_RESULT_SUCCESS, pNIFInfo->StartCommandAsync(RNECM_COMMAND_GET_DETAIL, &own));
    // Reports are delivered in queue order, so once this one has arrived the user's earlier one
    // has already been passed over, with the switch still off.
    ASSERT_TRUE(RNECMWaitUntil([&] { return own.nDetails.load() == 1; }));
    manager.ecm.SetCallbackNotification(true);
    // Leaves time for a report that had been held back instead of dropped to come out after the
    // switch is on again.
    RNSleep(30);
    EXPECT_TRUE(manager.user.Events("OnGetDetail").empty());
}

TEST(RNECMDispatchTest, ProbeReportsNeedARunningProbe)
{
    RNECMTestManager manager;
    // Reported: the completion flag is already set when the user hears of the NIF.
    CRNECMNIFInfo* pFirst = manager.ProbeOne("0026AB000001");
    ASSERT_NE(nullptr, pFirst);
    EXPECT_TRUE(manager.user.Events("OnProbe")[0].bCompletionSet);
    EXPECT_FALSE(manager.user.Events("OnProbe")[0].bUpdate);

    // An answer whose list information arrives after StopProbe is not reported.
    CGate gate;
    // Stops the second NIF's chain between its answer and its report, which is the moment in which
    // the probe has to be stopped.
    g_ecmTestDevice.On("GetListInfo_Unicast", [&](RNECMTestCallContext&) { gate.Wait(); });
    ASSERT_TRUE(g_ecmTestDevice.Answer("RNPC_for_UDP", {{"MACAddress", "0026AB000002"}}));
    // Without this wait StopProbe could run before the list query has begun, and the test would
    // cover a different case.
    ASSERT_TRUE(gate.WaitEntered());
    manager.ecm.StopProbe();
    gate.Open();
    CRNECMNIFInfo* pSecond = manager.ecm.FindNIFInfo("0026AB000002");
    ASSERT_NE(nullptr, pSecond);
    // The query finishes and its data is kept even though the probe has ended; only the report is
    // left out.
    ASSERT_TRUE(RNECMWaitUntil([&] { return pSecond->IsListInfoCompleted(); }));
    RNSleep(30);
    // The one report is the first NIF's, from before the stop.
    EXPECT_EQ(1u, manager.user.Events("OnProbe").size());
    EXPECT_FALSE(pSecond->GetProbeCallbackCompletion());
    // A report without a NIF must return without touching one.
    manager.ecm.OnProbe(nullptr, true, false);
}

TEST(RNECMDispatchTest, ACompletionReportsItsOwnResult)
{
    RNECMTestManager manager;
    CRNECMNIFInfo* pNIFInfo = manager.ProbeOne("0026AB000001");
    ASSERT_NE(nullptr, pNIFInfo);
    CGate gate;
    // Set after ProbeOne, so the hook holds the callback thread at the detail report and leaves
    // the probe's own report alone.
    manager.user.SetOnEvent(
        [&](const RNECMTestEvent& event)
        {
            if (event.strKind == "OnGetDetail")
                gate.Wait();
        });
    ASSERT_EQ(RNECM_RESULT_SUCCESS, pNIFInfo->GetDetail());
    ASSERT_TRUE(gate.WaitEntered());
    // While the callback thread is held: a failed password check, then a successful read,
    // whose start resets the NIF's result before the failure is delivered.
    g_ecmTestDevice.On("Unlock_Unicast", [](RNECMTestCallContext&) { RNECMTestDevice::ErrorResult(0x1000); });
    ASSERT_EQ(RNECM_RESULT_SUCCESS, pNIFInfo->CheckPassword("wrong"));
    // The failed check has to be finished and queued before GetListInfo starts, since that start
    // is what overwrites the NIF's result.
    ASSERT_TRUE(manager.WaitIdle(pNIFInfo));
    ASSERT_EQ(RNECM_RESULT_SUCCESS, pNIFInfo->GetListInfo());
    ASSERT_TRUE(manager.WaitIdle(pNIFInfo));
    gate.Open();
    // This completion was queued last, so its arrival means the password report has been recorded
    // too.
    ASSERT_TRUE(manager.user.WaitFor("OnGetListInfo", 1));
    const std::vector<RNECMTestEvent> checks = manager.user.Events("OnCheckPassword");
    ASSERT_EQ(1u, checks.size());
    // The result must be stored with the completion when the command ends. Read from the NIF at
    // delivery, it would already be the later command's success.
    EXPECT_EQ(RNECM_RESULT_PASSWORD_ERROR, checks[0].nResult);
    EXPECT_EQ(RNECM_RESULT_SUCCESS, manager.user.Events("OnGetListInfo")[0].nResult);
}

TEST(RNECMDispatchTest, CheckUnicastReportsTheUnicastFlagOfItsEnd)
{
    RNECMTestManager manager;
    CRNECMNIFInfo* pNIFInfo = manager.ProbeOne("0026AB000001");
    ASSERT_NE(nullptr, pNIFInfo);
    // Set after ProbeOne so that the probe chain's own unicast check still gets its normal answer.
    g_ecmTestDevice.On("CheckUnicast_Unicast", [](RNECMTestCallContext&) { RNECMTestDevice::Timeout(); });
    ASSERT_EQ(RNECM_RESULT_SUCCESS, pNIFInfo->CheckUnicast());
    ASSERT_TRUE(manager.user.WaitFor("OnCheckUnicast", 1));
    // A device that stays silent is a valid finding and not a failed command: the result is
    // success and the flag below carries the answer. The probe chain's check went to the session,
    // so entry 0 belongs to this call.
    EXPECT_EQ(RNECM_RESULT_SUCCESS, manager.user.Events("OnCheckUnicast")[0].nResult);
    EXPECT_FALSE(manager.user.Events("OnCheckUnicast")[0].bUnicast);
}
