// The controller under several threads: posting and dispatching, and the lock orders of deletion.
// ctest-labels: threaded
// ctest-timeout: 120
#include "RNFrameworkTestSupport.h"

#include "RNCallbackInfo.h"
#include "RNFunctionListener.h"
#include "RNModuleController.h"
#include "RNModuleInstance.h"
#include "RNTarget.h"
#include "RNTargetList.h"
#include "RNTargetLock.h"
#include "RNProperty.h"
#include "RNMargeConditionList.h"
#include "RNTestWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

namespace
{
// Runs the body on a thread of its own; a body that has not ended after the time limit
// is taken for a deadlock and ends the test program.
void withWatchdog(int nMilliseconds, const std::function<void()>& body)
{
    // The task keeps an exception thrown by the body, and get() below throws it again on the
    // test's own thread. Thrown straight from the runner, it would end the program.
    std::packaged_task<void()> task(body);
    std::future<void> done = task.get_future();
    std::thread runner(std::move(task));
    if (done.wait_for(std::chrono::milliseconds(nMilliseconds)) != std::future_status::ready)
    {
        fprintf(stderr, "watchdog: no end after %d ms, taken for a deadlock\n", nMilliseconds);
        fflush(stderr);
        // A stuck thread can neither be joined nor destroyed while joinable, so the process ends
        // at once without destructors. The flush above is needed because _Exit need not write out
        // buffered text.
        std::_Exit(2);
    }
    runner.join();
    done.get();
}

// Together these give 16000 records. kPerThread must stay at or below 100000, or the ids of two
// threads would overlap.
const int kThreads = 8;
const int kPerThread = 2000;

// Has no lock of its own: only the thread that dispatches adds to it, and it is read on that same
// thread.
struct CDelivered
{
    std::vector<long> ids;
};

int collect(long lCallbackId, void* pCallbackParam, CRNCallbackInfo* pInfo)
{
    static_cast<CDelivered*>(pCallbackParam)->ids.push_back(lCallbackId);
    return 0;
}
// Passed along as the callback parameter, so all levels of the nesting write to one list.
struct CNested
{
    CRNCMApi* pApi;
    std::vector<long> ids;
};

// Delivery runs outside the controller lock: inside it another thread posts, this one
// posts the next record and dispatches twice (the other thread's record, then its own).
int nestedCallback(long lId, void* pParam, CRNCallbackInfo*)
{
    CNested* pNested = static_cast<CNested*>(pParam);
    pNested->ids.push_back(lId);
    // Ends the recursion: the ids 1 and 2 post a successor, and 3 does not.
    if (lId < 3)
    {
        // Joining here means that a controller lock held during delivery would block the other
        // thread for good, which the watchdog reports. It also puts the other record ahead of the
        // one posted next.
        std::thread other([&] { pNested->pApi->PostCallbackUser(nullptr, nullptr, nullptr, 0, nullptr, nullptr); });
        other.join();
        pNested->pApi->PostCallbackUser(nullptr, nullptr, nestedCallback, lId + 1, pParam, nullptr);
        pNested->pApi->DispatchCallback(0);
        pNested->pApi->DispatchCallback(0);
    }
    return 0;
}
} // namespace

TEST(RNModuleControllerThreadTest, ManyPostersOneDispatcherDeliverEveryRecordOnceInTheirOrder)
{
    withWatchdog(2 * RNTestEventTimeout(), [] {
        CRNCMApi api;
        CRNModuleController* pController = api.GetModuleController();
        CDelivered delivered;
        std::vector<std::thread> posters;
        for (int t = 0; t < kThreads; ++t)
        {
            // The thread number is captured by value because the loop goes on changing it.
            posters.emplace_back([&, t] {
                for (int i = 0; i < kPerThread; ++i)
                    api.PostCallbackUser(nullptr, nullptr, collect, t * 100000L + i, &delivered, nullptr);
            });
        }
        // Posting and dispatching overlap. The wait of up to 50 ms keeps the loop from spinning
        // while the queue is empty.
        while (delivered.ids.size() < static_cast<size_t>(kThreads * kPerThread))
            pController->DispatchCallback(50);
        for (std::thread& poster : posters)
            poster.join();
        // One more dispatch after all posters have ended: a record delivered twice would push the
        // count above 16000.
        pController->DispatchCallback(0);
        ASSERT_EQ(static_cast<size_t>(kThreads * kPerThread), delivered.ids.size());
        std::vector<long> next(kThreads, 0);
        // The id gives back thread and position: 300005 is record 5 of thread 3 and must match
        // next[3]. The order is checked within each thread only, as the threads may mix freely.
        for (long id : delivered.ids)
        {
            const int t = static_cast<int>(id / 100000);
            ASSERT_EQ(next[t], id % 100000) << "thread " << t;
            ++next[t];
        }
    });
}

TEST(RNModuleControllerThreadTest, AListenerMayPostAndDispatchInsideItsCallback)
{
    withWatchdog(RNTestEventTimeout(), [] {
        CRNCMApi api;
        CNested nested{&api, {}};
        api.PostCallbackUser(nullptr, nullptr, nestedCallback, 1, &nested, nullptr);
        api.DispatchCallback(0);
        // Each id is noted before the next is posted, so nested delivery still gives ascending
        // order, and the record without a callback leaves no trace.
        EXPECT_EQ((std::vector<long>{1, 2, 3}), nested.ids);
    });
}

TEST(RNModuleControllerThreadTest, DeletingTargetsFromTheListAndFromTheControllerDoesNotDeadlock)
{
    withWatchdog(2 * RNTestEventTimeout(), [] {
        CRNCMApi api;
        CRNTargetList* pList = api.CreateTargetList();
        // Both threads use this to list a fresh target. The list is locked only around Add, so
        // neither thread holds that lock when it starts to delete.
        auto add = [&]() {
            CRNTarget* pTarget = api.CreateTarget();
            pList->Lock();
            pList->Add(pTarget);
            pList->Unlock();
            return pTarget;
        };
        // One thread removes its targets through the list, the other releases its own
        // through the controller, which takes them out of the list.
        std::thread byList([&] {
            for (int i = 0; i < 2000; ++i)
                pList->RemoveAt(add(), true);
        });
        std::thread byController([&] {
            for (int i = 0; i < 2000; ++i)
                add()->Release(false);
        });
        byList.join();
        byController.join();
        // Both ways of deletion must have taken their targets out of the list.
        EXPECT_EQ(0, pList->GetCount());
        pList->Release();
    });
}

TEST(RNModuleControllerThreadTest, StoppingATargetWhileItsInstancesAreDeleted)
{
    withWatchdog(2 * RNTestEventTimeout(), [] {
        RNTestApi fixture;
        CRNModuleController* pController = fixture.Controller();
        // The module's Stop posts a callback, as a receive thread's end does.
        fixture.pA->m_onStop = [&](CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams) {
            pController->PostCallbackStop(pInstance, pParams, pParams->GetTarget());
        };
        // Overrides nothing; a listener is passed only so that ExecFunction hands back the
        // instance instead of deleting it.
        struct CQuiet : public IRNFunctionListener
        {
        } listener;
        CRNTarget* pTarget = fixture.api.CreateTarget();
        std::atomic<bool> bEnd{false};
        // Keeps taking out the posted stop callbacks, so that dispatching runs alongside stopping
        // and deleting.
        std::thread dispatcher([&] {
            while (!bEnd)
                pController->DispatchCallback(5);
        });
        for (int i = 0; i < 300; ++i)
        {
            CRNModuleInstance* pInstance =
                pTarget->ExecFunction("Plain", nullptr, &listener, nullptr, nullptr, nullptr, nullptr, nullptr);
            // Stop and Release start at nearly the same time, and either may reach the instance
            // first; the many rounds let both orders occur.
            std::thread stopper([&] { pTarget->Stop(); });
            pInstance->Release();
            stopper.join();
        }

        // The target stops its instances one after the other outside its lock; one that
        // is deleted meanwhile stays alive until its Stop has returned.
        CRNModuleInstance* pFirst =
            pTarget->ExecFunction("Plain", nullptr, &listener, nullptr, nullptr, nullptr, nullptr, nullptr);
        CRNModuleInstance* pSecond =
            pTarget->ExecFunction("Plain", nullptr, &listener, nullptr, nullptr, nullptr, nullptr, nullptr);
        // The two promises force the order that the loop above meets only by chance: pSecond is
        // released while the target is still busy stopping pFirst.
        std::promise<void> firstStopping;
        std::promise<void> secondGone;
        std::shared_future<void> gone = secondGone.get_future().share();
        fixture.pA->m_onStop = [&, gone](CRNModuleInstance* pInstance, CRNModuleParamCollection* pParams) {
            pController->PostCallbackStop(pInstance, pParams, pParams->GetTarget());
            if (pInstance == pFirst)
            {
                // A promise can be set only once, so this relies on pFirst being stopped a single
                // time: its later Release must not stop it again.
                firstStopping.set_value();
                // The wait has a limit, so the stopper goes on even if the release of pSecond
                // should have to wait for it.
                gone.wait_for(std::chrono::milliseconds(RNTestEventTimeout()));
            }
        };
        std::thread stopper([&] { pTarget->Stop(); });
        firstStopping.get_future().wait();
        pSecond->Release();
        secondGone.set_value();
        // The target has finished with both instances before pFirst is released.
        stopper.join();
        pFirst->Release();
        bEnd = true;
        // The dispatcher uses the controller, so it is joined before the fixture ends.
        dispatcher.join();
        pTarget->Release(false);
        EXPECT_EQ(0, CRNTestInstanceIF::s_nLiving.load());
    });
}

TEST(RNModuleControllerThreadTest, MergingWaitsForTheCandidatesLockAndSwitchesChangeWhileFunctionsStart)
{
    withWatchdog(2 * RNTestEventTimeout(), [] {
        RNTestApi fixture;
        CRNCMApi& api = fixture.api;
        // A client holds a listed target's lock: a merge into that target waits for it.
        api.GetMargeConditionList()->AddNew()->SetPath("Device.MACAddress");
        CRNTargetList* pList = api.CreateTargetList();
        CRNTarget* pListed = pList->Add(api.CreateTarget());
        // Both targets get the same value under the condition's path, and that is what makes them
        // match.
        pListed->GetProperties()->FindByPath("Device.MACAddress", false)->SetText("m", RN_ENCODING_UTF8);
        CRNTarget* pSource = api.CreateTarget();
        pSource->GetProperties()->FindByPath("Device.MACAddress", false)->SetText("m", RN_ENCODING_UTF8);
        // Only the source has a name, so its arrival in the listed target shows that the merge
        // took place.
        pSource->GetProperties()->FindByPath("Device.Name", false)->SetText("merged", RN_ENCODING_UTF8);
        std::atomic<bool> bMerged{false};
        // Declared outside the block so that it is joined after the lock is released; a join
        // inside would wait forever.
        std::thread merger;
        {
            CRNTargetLock held(pListed);
            merger = std::thread([&] {
                bool bMarge = false;
                pList->MargeOrAddTarget(pSource, bMarge);
                bMerged = bMarge;
            });
            // Gives the merger time to reach the lock. Until the block ends, neither the flag nor
            // the name may change.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_FALSE(bMerged);
            EXPECT_EQ(RN_VARIANT_EMPTY, pListed->GetProperties()->FindByPath("Device.Name", false)->GetType());
        }
        merger.join();
        EXPECT_TRUE(bMerged);

        // Switches change on one thread while another creates instances.
        std::atomic<bool> bEnd{false};
        // Even rounds switch "SLP" off and odd ones on, so trees are built with and without these
        // parts.
        std::thread switcher([&] {
            for (int i = 0; !bEnd; ++i)
                api.EnableFunction("SLP", (i & 1) != 0);
        });
        for (int i = 0; i < 200; ++i)
        {
            // This only creates the tree and does not run it, which is where the switches are
            // read.
            CRNModuleInstance* pInstance = fixture.Controller()->CreateModuleInstance(nullptr, "Probe", nullptr);
            pInstance->Release();
        }
        bEnd = true;
        switcher.join();
        // The source was merged and not added, so the list does not hold it and the test releases
        // it itself.
        pSource->Release(false);
        pList->Release();
    });
}
