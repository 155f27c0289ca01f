// CRNThread on Windows: no thread handle is left open, also by a thread that ends itself.
#include "RNSemaphore.h"
#include "RNSleep.h"
#include "RNThread.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace
{
// The open handles of the process, found by probing the handle values.
int openHandles()
{
    int nCount = 0;
    DWORD nFlags = 0;
    for (UINT_PTR nValue = 4; nValue < 65536; nValue += 4)
    {
        if (GetHandleInformation(reinterpret_cast<HANDLE>(nValue), &nFlags))
        {
            ++nCount;
        }
    }
    return nCount;
}

CRNSemaphore g_deleted;

class CSignallingController : public CRNThreadController
{
protected:
    ~CSignallingController() override { g_deleted.Release(); }
};

class CSelfEndingThread : public CRNThread
{
public:
    CRNThreadController* CreateController() override { return new CSignallingController(); }
    void OnThread(void* pData) override
    {
        if (pData != nullptr)
        {
            End();
        }
    }
};
} // namespace

TEST(RNThreadWin32Test, NoThreadHandleIsLeftOpen)
{
    ASSERT_TRUE(g_deleted.Create(1000, 0));
    int nBefore = openHandles();
    const int kRuns = 20;
    int nSelf = 1;
    for (int i = 0; i < kRuns; ++i)
    {
        // Ended by its owner after the thread finished, and ended by the thread itself.
        CSelfEndingThread owned;
        owned.StartDefault(nullptr);
        ASSERT_EQ(1, g_deleted.Wait(0));
        for (int n = 0; n < 10000 && owned.IsRunning(); ++n)
        {
            RNSleep(1);
        }
        owned.End();
        ASSERT_EQ(0, g_deleted.Wait(10000));
        CSelfEndingThread self;
        self.StartDefault(&nSelf);
        ASSERT_EQ(0, g_deleted.Wait(10000));
    }
    // Let the last threads leave the system.
    RNSleep(200);
    EXPECT_LT(openHandles() - nBefore, kRuns / 2);
}
