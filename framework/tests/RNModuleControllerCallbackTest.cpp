// The controller's callback queue: posting, blocking, purging and dispatching one record at a time.
// ctest-labels: threaded
#include "RNFrameworkTestSupport.h"

#include "RNCallbackInfo.h"
#include "RNCustomCallbackIF.h"
#include "RNFunctionListener.h"
#include "RNModuleController.h"
#include "RNModuleInstance.h"
#include "RNProgressListener.h"
#include "RNTarget.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
// An exception that counts its destructions, so that a test sees a dropped one end.
class CCountedException : public ERNException
{
public:
    // Drives the controller's callback queue from both ends: the Post calls add records, and each
    // DispatchCallback takes at most one and hands it to the listener, user function or custom
    // dispatcher. Blocks keyed by instance, target or parameter drop matching posts together with
    // the exceptions they carry. The tests observe this through recorders that keep the order of
    // deliveries and through an exception class that counts its destructions. The list of user ids
    // and that counter are global, so a test clears them before relying on them.
    CCountedException() : ERNException("RNTest", "RNModuleControllerCallbackTest", __LINE__) {}
    ~CCountedException() override { ++s_nDestroyed; }
    static int s_nDestroyed;
};
int CCountedException::s_nDestroyed = 0;

// Needs no lock: recordUser runs inside DispatchCallback or Invoke on the test's own thread, even
// when another thread made the post.
std::vector<long> g_userIds;

int recordUser(long lCallbackId, void* pCallbackParam, CRNCallbackInfo* pInfo)
{
    g_userIds.push_back(lCallbackId);
    return 0;
}

// Records each delivery as "<kind> <instance name> <event>".
class CRecorder : public IRNFunctionListener, public IRNProgressListener
{
public:
    void OnProbe(CRNCMApi*, CRNModuleInstance* p, CRNTarget*, CRNCallbackInfo* pInfo) override { add("probe", pInfo); }
    void OnDone(CRNCMApi*, CRNModuleInstance* p, CRNTarget*, CRNCallbackInfo* pInfo) override { add("done", pInfo); }
    void OnStop(CRNCMApi*, CRNModuleInstance* p, CRNTarget*, CRNCallbackInfo* pInfo) override { add("stop", pInfo); }
    void OnTimeout(CRNCMApi*, CRNModuleInstance*, CRNTarget*, CRNCallbackInfo* pInfo) override
    {
        add("timeout", pInfo);
    }
    void OnException(CRNCMApi*, CRNModuleInstance*, CRNTarget*, CRNCallbackInfo* pInfo) override
    {
        add("exception", pInfo);
    }
    void OnProgress(CRNCMApi*, CRNModuleInstance*, CRNTarget*, CRNCallbackInfo* pInfo) override
    {
        add("progress", pInfo);
    }
    std::vector<std::string> m_calls;

private:
    void add(const char* szKind, CRNCallbackInfo* pInfo)
    {
        // Empty parts keep their spaces: a probe without instance or event is recorded as "probe
        // ", with two trailing spaces.
        m_calls.push_back(std::string(szKind) + " " + pInfo->GetInstanceName().GetBuffer() + " " +
                          pInfo->GetEventCode().GetBuffer());
    }
};

// A parameter collection that names the controller and a listener, as a module's has.
struct CCall
{
    explicit CCall(CRNModuleController* pController, CRecorder* pRecorder)
    {
        params.SetController(pController);
        params.SetListener(pRecorder);
        // Function and progress callbacks go through separate listener slots, so the one recorder
        // is set in both.
        params.SetProgressListener(pRecorder);
        params.SetFunctionName("F");
    }
    CRNModuleParamCollection params;
};
} // namespace

TEST(RNModuleControllerCallbackTest, RecordsComeOutInPostingOrderOnePerDispatch)
{
    CRNCMApi api;
    CRNModuleController* pController = api.GetModuleController();
    CRecorder recorder;
    CCall call(pController, &recorder);
    // Dispatching from an empty queue with no wait returns without a call.
    pController->DispatchCallback(0);
    pController->PostCallbackProbe(nullptr, &call.params, nullptr, true);
    pController->PostCallbackDone(nullptr, &call.params, nullptr);
    pController->PostCallbackStop(nullptr, &call.params, nullptr);
    pController->PostCallbackTimeout(nullptr, &call.params, nullptr);
    pController->PostCallbackProgress(nullptr, &call.params, nullptr, "EVENT_DONE_ONE_PACKET", 3);
    // A null event code is delivered as an empty one, hence the bare "progress  " in the expected
    // list.
    pController->PostCallbackProgress(nullptr, &call.params, nullptr, nullptr, 4);
    // This exception is still queued when the counter is reset below, so its destruction during
    // dispatch is counted.
    pController->PostCallbackException(nullptr, &call.params, nullptr, new CCountedException());
    // Without parameters a record has no listener and is consumed without a call.
    CCountedException::s_nDestroyed = 0;
    pController->PostCallbackException(nullptr, nullptr, nullptr, new CCountedException());
    // Eight records were posted, so the ninth dispatch finds the queue empty. Seven reach the
    // recorder, as the last one has no listener.
    for (int i = 0; i < 9; ++i)
        api.DispatchCallback(0);
    EXPECT_EQ((std::vector<std::string>{"probe  ", "done  ", "stop  ", "timeout  ", "progress  EVENT_DONE_ONE_PACKET",
                                        "progress  ", "exception  "}),
              recorder.m_calls);
    // Delivered or consumed without a listener, a record takes its exception with it; the poster
    // must not delete it.
    EXPECT_EQ(2, CCountedException::s_nDestroyed);
}

TEST(RNModuleControllerCallbackTest, RecordsCarryTheirPostsAndTheirParametersContext)
{
    RNTestApi fixture;
    CRNModuleController* pController = fixture.Controller();
    CRecorder recorder;
    struct CKeep : public IRNFunctionListener
    {
        void OnProbe(CRNCMApi* pApi, CRNModuleInstance* pInstance, CRNTarget* pTarget, CRNCallbackInfo* pInfo) override
        {
            // Copies the texts out while the record is alive, so that they can be compared after
            // the dispatch.
            strLine = std::string(pInfo->GetFunctionName().GetBuffer()) + "|" + pInfo->GetPacketListName().GetBuffer() +
                      "|" + pInfo->GetModuleName().GetBuffer() + "|" + pInfo->GetInstanceName().GetBuffer() + "|" +
                      (pInfo->IsMarge() ? "merged" : "added");
            pSeenApi = pApi;
            pSeenInstance = pInstance;
            pSeenTarget = pTarget;
        }
        std::string strLine;
        CRNCMApi* pSeenApi = nullptr;
        CRNModuleInstance* pSeenInstance = nullptr;
        CRNTarget* pSeenTarget = nullptr;
    } keep;
    CRNTarget* pTarget = fixture.api.CreateTarget();
    fixture.pA->m_onCall = [&](CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams) {
        // The collection decides the record's instance: here the child's.
        CRNModuleInstance* pChild = pInstance->GetFirstChild();
        // Posts the child together with the parameters of the running call, so that the test can
        // see what each of them contributes to the record.
        pController->PostCallbackProbe(pChild, pParams, pTarget, true);
    };
    // The hook runs before this returns, but keep hears nothing until the dispatch below.
    CRNModuleInstance* pInstance =
        pController->ExecFunction(nullptr, "Probe", "List", &keep, nullptr, nullptr, nullptr, nullptr, nullptr);
    pController->DispatchCallback(0);
    EXPECT_EQ("Probe|List|RNMDTestB|Probe.RNPC_for_UDP|merged", keep.strLine);
    EXPECT_EQ(&fixture.api, keep.pSeenApi);
    // The listener receives the instance that ExecFunction returned, not the child that was
    // posted, although the module text names library B.
    EXPECT_EQ(pInstance, keep.pSeenInstance);
    EXPECT_EQ(pTarget, keep.pSeenTarget);
    // Both references are given back before the fixture's destructor terminates the API.
    pInstance->Release();
    pTarget->Release(false);
}

TEST(RNModuleControllerCallbackTest, BlockedKeysDropPostsAndTheirExceptions)
{
    CRNCMApi api;
    CRNModuleController* pController = api.GetModuleController();
    CRecorder recorder;
    CCall call(pController, &recorder);
    CRNTarget* pTarget = api.CreateTarget();
    CRNModuleInstance instance(&api);
    // Only the address matters: it serves as the key for purging and blocking, and its value is
    // not read.
    int nParam = 0;
    g_userIds.clear();
    CCountedException::s_nDestroyed = 0;

    // Of these three posts the purge removes the first, which names both keys, and user post 2,
    // which names the target. User post 1 has neither and stays.
    pController->PostCallbackDone(&instance, &call.params, pTarget);
    pController->PostCallbackUser(nullptr, nullptr, recordUser, 1, &nParam, nullptr);
    pController->PostCallbackUser(nullptr, pTarget, recordUser, 2, nullptr, nullptr);
    // Purging by instance and target together takes every record naming either.
    pController->RemoveCallbackInfo(&instance, pTarget, nullptr);
    pController->PostCallbackException(&instance, &call.params, nullptr, new CCountedException());
    pController->PostCallbackUser(nullptr, pTarget, recordUser, 3, nullptr, new CCountedException());
    CRNCallbackInfo* pReady = new CRNCallbackInfo();
    pReady->SetTarget(pTarget);
    pReady->SetException(new CCountedException());
    // Posting hands over the record even when it is dropped, so pReady must not be used or deleted
    // afterwards.
    pController->PostCallbackUser(pReady);
    // One exception each from the blocked instance, the blocked target and the ready-made record.
    EXPECT_EQ(3, CCountedException::s_nDestroyed);
    // A record posted under an instance that is not blocked is queued even when its
    // parameters name a blocked one.
    CRNModuleParamCollection blockedParams;
    blockedParams.SetController(pController);
    blockedParams.SetInstance(&instance);
    blockedParams.SetListener(&recorder);
    pController->PostCallbackDone(nullptr, &blockedParams, nullptr);
    // Two records are left, user post 1 and the "done" posted without an instance; the other
    // dispatches find nothing.
    for (int i = 0; i < 5; ++i)
        pController->DispatchCallback(0);
    EXPECT_EQ((std::vector<long>{1}), g_userIds);
    EXPECT_EQ((std::vector<std::string>{"done  "}), recorder.m_calls);

    // A blocked param drops user posts whatever their instance; blocks are not counted.
    g_userIds.clear();
    api.RemoveCallbackInfo(&nParam);
    api.RemoveCallbackInfo(&nParam);
    // Dropped because of the blocked parameter, which brings the destruction count, not reset
    // since the start, to 4.
    api.PostCallbackUser(nullptr, nullptr, recordUser, 5, &nParam, new CCountedException());
    pController->UnlockCallbackInfo(nullptr, nullptr, &nParam);
    pController->UnlockCallbackInfo(nullptr, nullptr, &nParam);
    api.PostCallbackUser(nullptr, nullptr, recordUser, 6, &nParam, nullptr);
    pController->UnlockCallbackInfo(&instance, pTarget, nullptr);
    pController->PostCallbackUser(&instance, pTarget, recordUser, 7, nullptr, nullptr);
    // Terminate empties the queue and keeps the blocks.
    pController->RemoveCallbackInfo(nullptr, pTarget, nullptr);
    // The controller stays usable after Terminate, as the posts and dispatches below need.
    api.Terminate();
    pController->PostCallbackUser(nullptr, pTarget, recordUser, 8, nullptr, nullptr);
    pController->UnlockCallbackInfo(nullptr, pTarget, nullptr);
    pController->PostCallbackUser(nullptr, pTarget, recordUser, 9, nullptr, nullptr);
    for (int i = 0; i < 5; ++i)
        pController->DispatchCallback(0);
    // Post 5 met the blocked parameter, 6 was emptied by Terminate, 7 was purged with the target,
    // and 8 met the block that outlived Terminate. Only 9 came after the last unlock.
    EXPECT_EQ((std::vector<long>{9}), g_userIds);
    EXPECT_EQ(4, CCountedException::s_nDestroyed);
    pTarget->Release(false);
}

TEST(RNModuleControllerCallbackTest, TheSemaphoreWakesAWaitingDispatch)
{
    CRNCMApi api;
    CRNModuleController* pController = api.GetModuleController();
    g_userIds.clear();
    auto elapsed = [] (std::chrono::steady_clock::time_point start) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    };
    // An empty queue: the wait runs out and nothing is delivered.
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    pController->DispatchCallback(100);
    // Allows 10 ms less than the requested wait, for coarse timers.
    EXPECT_GE(elapsed(start), 90);
    EXPECT_TRUE(g_userIds.empty());
    // A post during the wait ends it with that record.
    start = std::chrono::steady_clock::now();
    std::thread poster([&] {
        // The delay gives the dispatch time to start waiting. Should the post come first all the
        // same, the record is already there and the checks still hold.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        pController->PostCallbackUser(nullptr, nullptr, recordUser, 1, nullptr, nullptr);
    });
    pController->DispatchCallback(5000);
    // Joining is required: destroying a thread object that is still joinable ends the program.
    poster.join();
    // A missed wake-up would let the wait run its full 5000 ms and fail this limit.
    EXPECT_LT(elapsed(start), 4000);
    EXPECT_EQ((std::vector<long>{1}), g_userIds);
    // Records taken without waiting leave their counts: a later unbounded wait returns at once.
    pController->PostCallbackUser(nullptr, nullptr, recordUser, 2, nullptr, nullptr);
    pController->DispatchCallback(0);
    start = std::chrono::steady_clock::now();
    // The queue is empty here, so only the count left by the post of id 2 ends this wait. If a
    // dispatch without waiting used up the count, this call would never return.
    pController->DispatchCallback(-1);
    EXPECT_LT(elapsed(start), 4000);
    // The leftover count ends the wait but delivers nothing, so no third id appears.
    EXPECT_EQ((std::vector<long>{1, 2}), g_userIds);
}

TEST(RNModuleControllerCallbackTest, ACustomDispatcherTakesOverDelivery)
{
    struct CCustom : public IRNCustomCallbackIF
    {
        int DispatchCallback(CRNCallbackInfo* pInfo) override
        {
            taken.push_back(pInfo);
            return 0;
        }
        int LockCallbackInfo(CRNModuleInstance* pInstance, CRNTarget* pTarget, void* pParam) override
        {
            ++nLocks;
            return 0;
        }
        std::vector<CRNCallbackInfo*> taken;
        int nLocks = 0;
    } custom;
    RNTestLog log;
    CRNCMApi api;
    // With no callback set, Initialize registers no module libraries; the queue does not need
    // them.
    g_rnTestRegisterLibraries = nullptr;
    // The custom dispatcher is declared before api and so outlives it, as the API may call it
    // until its end.
    api.Initialize(nullptr, &custom);
    CRNModuleController* pController = api.GetModuleController();
    g_userIds.clear();
    pController->PostCallbackUser(nullptr, nullptr, recordUser, 1, nullptr, nullptr);
    pController->DispatchCallback(0);
    // The user function has not run: the record went to the custom dispatcher instead of being
    // invoked.
    EXPECT_TRUE(g_userIds.empty());
    ASSERT_EQ(1u, custom.taken.size());
    EXPECT_EQ(1, custom.taken[0]->GetCallbackId());
    EXPECT_EQ(&api, custom.taken[0]->GetApi());
    // The dispatcher owns what it took; it hears of every purge, even one of no keys.
    custom.taken[0]->Invoke();
    delete custom.taken[0];
    EXPECT_EQ((std::vector<long>{1}), g_userIds);
    pController->RemoveCallbackInfo(nullptr, nullptr, nullptr);
    // Checked before Terminate, so that only the explicit purge is counted.
    EXPECT_EQ(1, custom.nLocks);
    api.Terminate();
}

TEST(RNModuleControllerCallbackTest, AThrowingListenerLosesNoRecord)
{
    CRNCMApi api;
    CRNModuleController* pController = api.GetModuleController();
    struct CThrowing : public IRNFunctionListener
    {
        // Only OnDone is overridden, so the exception record posted below reaches the inherited
        // OnException, which does not throw this.
        void OnDone(CRNCMApi*, CRNModuleInstance*, CRNTarget*, CRNCallbackInfo*) override
        {
            throw new ERNInvalidParamException("RNTest", "RNModuleControllerCallbackTest", __LINE__);
        }
    } throwing;
    CRNModuleParamCollection params;
    params.SetController(pController);
    params.SetListener(&throwing);
    CCountedException::s_nDestroyed = 0;
    pController->PostCallbackDone(nullptr, &params, nullptr);
    pController->PostCallbackException(nullptr, &params, nullptr, new CCountedException());
    // Each record took its listener when it was posted, so clearing it here does not stop the
    // first one from reaching the throwing listener.
    params.SetListener(nullptr);
    // The listener's exception passes through DispatchCallback to its caller; the controller does
    // not swallow it.
    const RNCaught caught = RNCatchOf([&] { pController->DispatchCallback(0); });
    EXPECT_EQ("ERNInvalidParamException", caught.strClass);
    // The record is gone (no leak) and the next one is delivered normally.
    pController->DispatchCallback(0);
    // The one counted exception belongs to the second record, which shows that the queue went on
    // after the throw.
    EXPECT_EQ(1, CCountedException::s_nDestroyed);
}
