// CRNThread and CRNThreadController: start/end cycles in both finish orders, self-stop
// (alone, while the owner polls, and together with the owner's End), exceptions out of
// the body.
// ctest-labels: threaded
// ctest-timeout: 120
#include "RNException.h"
#include "RNSemaphore.h"
#include "RNSleep.h"
#include "RNTestWait.h"
#include "RNThread.h"
#include "RNThreadController.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
// The cycles of the stress tests: enough for the sanitizers of the native builds to see a
// race or a double release that a few runs would miss. Under Wine, where no sanitizer
// watches and a thread start costs several times more, fewer show the same paths.
#ifdef _WIN32
const int kStressCycles = 1000;
#else
const int kStressCycles = 10000;
#endif
// Each cycle waits for the scheduler several times (the start, the resume, the end), which
// on a busy machine takes many times longer than on an idle one: there the cycles stop
// after the budget, having run at least the minimum.
const int kStressMinimum = 500;
const std::chrono::seconds kStressBudget(15);

// Whether a stress test that began at tBegin and has run nDone cycles runs another.
bool moreCycles(int nDone, std::chrono::steady_clock::time_point tBegin)
{
    return nDone < kStressCycles &&
           (nDone < kStressMinimum || std::chrono::steady_clock::now() - tBegin < kStressBudget);
}

// Counts the controllers that one test's threads delete.
struct Deletions
{
    Deletions() { released.Create(1 << 20, 0); }
    std::atomic<int> nCount{0};
    CRNSemaphore released;
};

class CCountingController : public CRNThreadController
{
public:
    explicit CCountingController(Deletions& deletions) : m_deletions(deletions) {}

protected:
    ~CCountingController() override
    {
        ++m_deletions.nCount;
        m_deletions.released.Release();
    }

private:
    Deletions& m_deletions;
};

enum class Body
{
    UntilRequested, // loops until the end is requested
    Returns,        // returns at once
    EndsItself,     // calls End on itself, then goes on for a while
    EndsItselfAndReturns,
    EndsItselfOnCue, // waits for the owner's cue, then calls End on itself and returns
    ThrowsFramework,
    ThrowsOther,
};

class CTestThread : public CRNThread
{
public:
    CTestThread(Body eBody, Deletions& deletions) : m_eBody(eBody), m_deletions(deletions)
    {
        m_entered.Create(1 << 20, 0);
    }

    CRNThreadController* CreateController() override
    {
        m_pController = new CCountingController(m_deletions);
        return m_pController;
    }

    void OnThread(void* pData) override
    {
        m_pData = pData;
        m_bCurrentAtStart = m_pController->IsCurrentThread();
        m_bRequestAtStart = IsRequestEnd();
        ++m_nRuns;
        m_entered.Release();
        switch (m_eBody)
        {
            case Body::UntilRequested:
                while (!IsRequestEnd())
                {
                    RNSleep(1);
                }
                break;
            case Body::Returns:
                break;
            case Body::EndsItself:
                End();
                m_bRequestAfterSelfEnd = IsRequestEnd();
                m_bRunningAfterSelfEnd = IsRunning();
                RNSleep(20);
                m_bFinishedAfterSelfEnd = true;
                break;
            case Body::EndsItselfAndReturns:
                End();
                break;
            case Body::EndsItselfOnCue:
                // A spin, not a wait: the owner's End is already on its way once the cue
                // is given, and a woken thread would come too late to meet it.
                while (!m_bCue)
                {
                    std::this_thread::yield();
                }
                End();
                break;
            case Body::ThrowsFramework:
                throw new ERNInvalidParamException(RN_MODULE_STD, __FILE__, __LINE__);
            case Body::ThrowsOther:
                throw 42;
        }
    }

    Body m_eBody;
    Deletions& m_deletions;
    CRNSemaphore m_entered;
    CRNThreadController* m_pController = nullptr;
    std::atomic<void*> m_pData{nullptr};
    std::atomic<int> m_nRuns{0};
    std::atomic<bool> m_bCurrentAtStart{false};
    std::atomic<bool> m_bRequestAtStart{true};
    std::atomic<bool> m_bRequestAfterSelfEnd{false};
    std::atomic<bool> m_bRunningAfterSelfEnd{false};
    std::atomic<bool> m_bFinishedAfterSelfEnd{false};
    std::atomic<bool> m_bCue{false};
};

// Waits until the thread has released its controller side.
void waitUntilFinished(CRNThread& thread)
{
    for (int i = 0; i < 10000 && thread.IsRunning(); ++i)
    {
        RNSleep(1);
    }
    ASSERT_FALSE(thread.IsRunning());
}

class RNThreadTest : public ::testing::Test
{
protected:
    int deleted() const { return m_deletions.nCount; }

    Deletions m_deletions;
};
} // namespace

TEST_F(RNThreadTest, ObjectWithoutThreadAnswersNotRunningAndEndRequested)
{
    CTestThread thread(Body::UntilRequested, m_deletions);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_TRUE(thread.IsRequestEnd());
    thread.SetRequestEnd(false);
    EXPECT_TRUE(thread.IsRequestEnd());
    thread.End();
    thread.End();
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(0, deleted());
}

TEST_F(RNThreadTest, OwnerEndsRunningThreadManyTimes)
{
    CTestThread thread(Body::UntilRequested, m_deletions);
    int nData = 0;
    for (int i = 0; i < 100; ++i)
    {
        thread.StartDefault(&nData);
        ASSERT_EQ(0, thread.m_entered.Wait(RNTestEventTimeout()));
        EXPECT_TRUE(thread.IsRunning());
        EXPECT_FALSE(thread.IsRequestEnd());
        thread.SetRequestEnd(true);
        thread.End();
        // The thread deleted its controller before it ended, and End waited for it.
        ASSERT_EQ(i + 1, deleted());
        EXPECT_FALSE(thread.IsRunning());
        EXPECT_TRUE(thread.IsRequestEnd());
    }
    EXPECT_EQ(100, thread.m_nRuns.load());
    EXPECT_EQ(&nData, thread.m_pData.load());
    EXPECT_TRUE(thread.m_bCurrentAtStart.load());
    EXPECT_FALSE(thread.m_bRequestAtStart.load());
}

TEST_F(RNThreadTest, ThreadThatFinishedFirstIsReapedByEnd)
{
    CTestThread thread(Body::Returns, m_deletions);
    for (int i = 0; i < 100; ++i)
    {
        thread.StartDefault(nullptr);
        ASSERT_EQ(0, thread.m_entered.Wait(RNTestEventTimeout()));
        waitUntilFinished(thread);
        // The thread has let go, the owner not yet: the controller still lives.
        ASSERT_EQ(i, deleted());
        thread.End();
        ASSERT_EQ(i + 1, deleted());
    }
}

TEST_F(RNThreadTest, StartWhileRunningStartsNoSecondThread)
{
    CTestThread thread(Body::UntilRequested, m_deletions);
    thread.StartDefault(nullptr);
    ASSERT_EQ(0, thread.m_entered.Wait(RNTestEventTimeout()));
    thread.StartDefault(nullptr);
    thread.Start(nullptr, nullptr);
    EXPECT_EQ(1, thread.m_entered.Wait(50));
    EXPECT_EQ(1, thread.m_nRuns.load());
    thread.SetRequestEnd(true);
    thread.End();
    EXPECT_EQ(1, deleted());
}

TEST_F(RNThreadTest, StartAfterFinishReapsOldControllerAndClearsTheRequest)
{
    CTestThread thread(Body::Returns, m_deletions);
    thread.StartDefault(nullptr);
    ASSERT_EQ(0, thread.m_entered.Wait(RNTestEventTimeout()));
    waitUntilFinished(thread);
    thread.m_eBody = Body::UntilRequested;
    thread.StartDefault(nullptr);
    EXPECT_EQ(1, deleted());
    ASSERT_EQ(0, thread.m_entered.Wait(RNTestEventTimeout()));
    EXPECT_FALSE(thread.m_bRequestAtStart.load());
    EXPECT_EQ(2, thread.m_nRuns.load());
    thread.SetRequestEnd(true);
    thread.End();
    EXPECT_EQ(2, deleted());
}

TEST_F(RNThreadTest, WithdrawnRequestKeepsTheThreadRunning)
{
    CTestThread thread(Body::UntilRequested, m_deletions);
    thread.StartDefault(nullptr);
    ASSERT_EQ(0, thread.m_entered.Wait(RNTestEventTimeout()));
    thread.SetRequestEnd(true);
    thread.SetRequestEnd(false);
    EXPECT_FALSE(thread.IsRequestEnd());
    thread.End();
    EXPECT_EQ(1, deleted());
}

TEST_F(RNThreadTest, SelfEndRequestsTheEndAndLeavesTheControllerToTheOwner)
{
    for (int i = 0; i < 20; ++i)
    {
        CTestThread thread(Body::EndsItself, m_deletions);
        thread.StartDefault(nullptr);
        ASSERT_EQ(0, thread.m_entered.Wait(RNTestEventTimeout()));
        // The thread's own End returned at once and the thread went on; once it has
        // finished, the owner's side still holds the controller.
        waitUntilFinished(thread);
        EXPECT_TRUE(thread.m_bFinishedAfterSelfEnd.load());
        EXPECT_TRUE(thread.m_bRequestAfterSelfEnd.load());
        EXPECT_TRUE(thread.m_bRunningAfterSelfEnd.load());
        EXPECT_TRUE(thread.IsRequestEnd());
        ASSERT_EQ(i, deleted());
        thread.End();
        ASSERT_EQ(i + 1, deleted());
        thread.End();
        ASSERT_EQ(i + 1, deleted());
    }
}

TEST_F(RNThreadTest, OwnerEndWaitsForAThreadThatEndedItself)
{
    for (int i = 0; i < 20; ++i)
    {
        CTestThread thread(Body::EndsItself, m_deletions);
        thread.StartDefault(nullptr);
        ASSERT_EQ(0, thread.m_entered.Wait(RNTestEventTimeout()));
        // Whether it comes before or after the thread's own End, the owner's End returns
        // only when the body has finished, and the controller is gone with it.
        thread.End();
        EXPECT_TRUE(thread.m_bFinishedAfterSelfEnd.load());
        ASSERT_EQ(i + 1, deleted());
        EXPECT_FALSE(thread.IsRunning());
    }
}

TEST_F(RNThreadTest, SelfEndWhileTheOwnerPollsIsRunning)
{
    CTestThread thread(Body::EndsItselfAndReturns, m_deletions);
    const std::chrono::steady_clock::time_point tBegin = std::chrono::steady_clock::now();
    for (int i = 0; moreCycles(i, tBegin); ++i)
    {
        thread.StartDefault(nullptr);
        ASSERT_EQ(0, thread.m_entered.Wait(RNTestEventTimeout()));
        // Close polls while the thread lets go, which it does at once unless the machine
        // has put it aside; then a spinning owner would only keep it waiting longer.
        for (int nPolls = 0; thread.IsRunning(); ++nPolls)
        {
            if (nPolls < 1000)
                std::this_thread::yield();
            else
                RNSleep(1);
        }
        ASSERT_EQ(i, deleted());
        thread.End();
        ASSERT_EQ(i + 1, deleted());
    }
}

TEST_F(RNThreadTest, SelfEndAndOwnerEndAtTheSameMoment)
{
    CTestThread thread(Body::EndsItselfOnCue, m_deletions);
    const std::chrono::steady_clock::time_point tBegin = std::chrono::steady_clock::now();
    for (int i = 0; moreCycles(i, tBegin); ++i)
    {
        thread.m_bCue = false;
        thread.StartDefault(nullptr);
        // Waiting, not spinning: on a busy machine a spinning owner takes the processor
        // from the very thread it waits for.
        ASSERT_EQ(0, thread.m_entered.Wait(RNTestEventTimeout()));
        thread.m_bCue = true;
        thread.End();
        ASSERT_EQ(i + 1, deleted());
        EXPECT_FALSE(thread.IsRunning());
    }
}

TEST_F(RNThreadTest, ExceptionOutOfTheBodyEndsTheThreadQuietly)
{
    for (Body eBody : {Body::ThrowsFramework, Body::ThrowsOther})
    {
        CTestThread thread(eBody, m_deletions);
        thread.StartDefault(nullptr);
        ASSERT_EQ(0, thread.m_entered.Wait(RNTestEventTimeout()));
        waitUntilFinished(thread);
        thread.End();
    }
    EXPECT_EQ(2, deleted());
}

namespace
{
// What the plain thread functions below are given.
struct FunctionData
{
    FunctionData() { done.Create(10, 0); }
    CRNSemaphore done;
    std::atomic<int> nCalls{0};
};

void countingFunction(void* pData)
{
    FunctionData* pFunctionData = static_cast<FunctionData*>(pData);
    ++pFunctionData->nCalls;
    pFunctionData->done.Release();
}

void throwingFunction(void* pData)
{
    static_cast<FunctionData*>(pData)->done.Release();
    throw "escaped";
}
} // namespace

TEST_F(RNThreadTest, StartRunsTheGivenFunctionWithItsData)
{
    FunctionData data;
    CTestThread thread(Body::Returns, m_deletions);
    for (RN_THREAD_FUNCTION pFunction : {&countingFunction, &throwingFunction})
    {
        thread.Start(pFunction, &data);
        ASSERT_EQ(0, data.done.Wait(RNTestEventTimeout()));
        waitUntilFinished(thread);
        thread.End();
    }
    EXPECT_EQ(1, data.nCalls.load());
    EXPECT_EQ(0, thread.m_nRuns.load());
    EXPECT_EQ(2, deleted());
}
