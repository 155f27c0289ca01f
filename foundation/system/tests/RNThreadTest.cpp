// CRNThread and CRNThreadController: start/end cycles in both finish orders, self-stop,
// exceptions out of the body.
// ctest-labels: threaded
// ctest-timeout: 120
#include "RNException.h"
#include "RNSemaphore.h"
#include "RNSleep.h"
#include "RNThread.h"
#include "RNThreadController.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// Counts the controllers that are deleted; each deletion also releases a semaphore so a
// test can wait for a controller that a thread deletes after its owner has let go.
std::atomic<int> g_nControllersDeleted(0);
CRNSemaphore g_controllerDeleted;

class CCountingController : public CRNThreadController
{
protected:
    ~CCountingController() override
    {
        ++g_nControllersDeleted;
        g_controllerDeleted.Release();
    }
};

enum class Body
{
    UntilRequested, // loops until the end is requested
    Returns,        // returns at once
    EndsItself,     // calls End on itself, then goes on for a while
    ThrowsFramework,
    ThrowsOther,
};

class CTestThread : public CRNThread
{
public:
    explicit CTestThread(Body eBody) : m_eBody(eBody) { m_entered.Create(1000, 0); }

    CRNThreadController* CreateController() override
    {
        m_pController = new CCountingController();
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
                RNSleep(20);
                m_bFinishedAfterSelfEnd = true;
                break;
            case Body::ThrowsFramework:
                throw new ERNInvalidParamException(RN_MODULE_STD, __FILE__, __LINE__);
            case Body::ThrowsOther:
                throw 42;
        }
    }

    Body m_eBody;
    CRNSemaphore m_entered;
    CRNThreadController* m_pController = nullptr;
    std::atomic<void*> m_pData{nullptr};
    std::atomic<int> m_nRuns{0};
    std::atomic<bool> m_bCurrentAtStart{false};
    std::atomic<bool> m_bRequestAtStart{true};
    std::atomic<bool> m_bRequestAfterSelfEnd{false};
    std::atomic<bool> m_bFinishedAfterSelfEnd{false};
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
    static void SetUpTestSuite() { g_controllerDeleted.Create(1 << 20, 0); }
    void SetUp() override
    {
        // Forget the deletions of earlier tests.
        while (g_controllerDeleted.Wait(0) == 0)
        {
        }
        m_nDeletedBefore = g_nControllersDeleted;
    }
    int deleted() const { return g_nControllersDeleted - m_nDeletedBefore; }

    int m_nDeletedBefore = 0;
};
} // namespace

TEST_F(RNThreadTest, ObjectWithoutThreadAnswersNotRunningAndEndRequested)
{
    CTestThread thread(Body::UntilRequested);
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
    CTestThread thread(Body::UntilRequested);
    int nData = 0;
    for (int i = 0; i < 100; ++i)
    {
        thread.StartDefault(&nData);
        ASSERT_EQ(0, thread.m_entered.Wait(10000));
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
    CTestThread thread(Body::Returns);
    for (int i = 0; i < 100; ++i)
    {
        thread.StartDefault(nullptr);
        ASSERT_EQ(0, thread.m_entered.Wait(10000));
        waitUntilFinished(thread);
        // The thread has let go, the owner not yet: the controller still lives.
        ASSERT_EQ(i, deleted());
        thread.End();
        ASSERT_EQ(i + 1, deleted());
    }
}

TEST_F(RNThreadTest, StartWhileRunningStartsNoSecondThread)
{
    CTestThread thread(Body::UntilRequested);
    thread.StartDefault(nullptr);
    ASSERT_EQ(0, thread.m_entered.Wait(10000));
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
    CTestThread thread(Body::Returns);
    thread.StartDefault(nullptr);
    ASSERT_EQ(0, thread.m_entered.Wait(10000));
    waitUntilFinished(thread);
    thread.m_eBody = Body::UntilRequested;
    thread.StartDefault(nullptr);
    EXPECT_EQ(1, deleted());
    ASSERT_EQ(0, thread.m_entered.Wait(10000));
    EXPECT_FALSE(thread.m_bRequestAtStart.load());
    EXPECT_EQ(2, thread.m_nRuns.load());
    thread.SetRequestEnd(true);
    thread.End();
    EXPECT_EQ(2, deleted());
}

TEST_F(RNThreadTest, WithdrawnRequestKeepsTheThreadRunning)
{
    CTestThread thread(Body::UntilRequested);
    thread.StartDefault(nullptr);
    ASSERT_EQ(0, thread.m_entered.Wait(10000));
    thread.SetRequestEnd(true);
    thread.SetRequestEnd(false);
    EXPECT_FALSE(thread.IsRequestEnd());
    thread.End();
    EXPECT_EQ(1, deleted());
}

TEST_F(RNThreadTest, ThreadThatEndsItselfGoesOnAndDeletesItsController)
{
    for (int i = 0; i < 20; ++i)
    {
        CTestThread thread(Body::EndsItself);
        thread.StartDefault(nullptr);
        ASSERT_EQ(0, thread.m_entered.Wait(10000));
        // The thread's own End let go of the controller without waiting for itself;
        // the thread deletes it when its body returns.
        ASSERT_EQ(0, g_controllerDeleted.Wait(10000));
        ASSERT_EQ(i + 1, deleted());
        EXPECT_TRUE(thread.m_bFinishedAfterSelfEnd.load());
        EXPECT_TRUE(thread.m_bRequestAfterSelfEnd.load());
        EXPECT_FALSE(thread.IsRunning());
        thread.End();
        ASSERT_EQ(i + 1, deleted());
    }
    // The detached threads end on their own after deleting their controllers.
    RNSleep(50);
}

TEST_F(RNThreadTest, ExceptionOutOfTheBodyEndsTheThreadQuietly)
{
    for (Body eBody : {Body::ThrowsFramework, Body::ThrowsOther})
    {
        CTestThread thread(eBody);
        thread.StartDefault(nullptr);
        ASSERT_EQ(0, thread.m_entered.Wait(10000));
        waitUntilFinished(thread);
        thread.End();
    }
    EXPECT_EQ(2, deleted());
}

namespace
{
std::atomic<int> g_nFunctionCalls(0);

void countingFunction(void* pData)
{
    ++g_nFunctionCalls;
    static_cast<CRNSemaphore*>(pData)->Release();
}

void throwingFunction(void* pData)
{
    static_cast<CRNSemaphore*>(pData)->Release();
    throw "escaped";
}
} // namespace

TEST_F(RNThreadTest, StartRunsTheGivenFunctionWithItsData)
{
    CRNSemaphore done;
    ASSERT_TRUE(done.Create(10, 0));
    CTestThread thread(Body::Returns);
    for (RN_THREAD_FUNCTION pFunction : {&countingFunction, &throwingFunction})
    {
        thread.Start(pFunction, &done);
        ASSERT_EQ(0, done.Wait(10000));
        waitUntilFinished(thread);
        thread.End();
    }
    EXPECT_EQ(1, g_nFunctionCalls.load());
    EXPECT_EQ(0, thread.m_nRuns.load());
    EXPECT_EQ(2, deleted());
}
