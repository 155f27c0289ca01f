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

class CSignallingController : public CRNThreadController
{
public:
    explicit CSignallingController(CRNSemaphore& deleted) : m_deleted(deleted) {}

protected:
    ~CSignallingController() override { m_deleted.Release(); }

private:
    CRNSemaphore& m_deleted;
};

// Ends itself when given data, else just returns.
class CSelfEndingThread : public CRNThread
{
public:
    explicit CSelfEndingThread(CRNSemaphore& deleted) : m_deleted(deleted) {}
    CRNThreadController* CreateController() override { return new CSignallingController(m_deleted); }
    void OnThread(void* pData) override
    {
        if (pData != nullptr)
        {
            End();
        }
    }

private:
    CRNSemaphore& m_deleted;
};
} // namespace

TEST(RNThreadWin32Test, NoThreadHandleIsLeftOpen)
{
    CRNSemaphore deleted;
    ASSERT_TRUE(deleted.Create(1000, 0));
    int nBefore = openHandles();
    const int kRuns = 20;
    int nSelf = 1;
    for (int i = 0; i < kRuns; ++i)
    {
        // A thread that finishes on its own and one that ends itself: the owner's End
        // reaps both, the controller and the handle.
        for (void* pData : {static_cast<void*>(nullptr), static_cast<void*>(&nSelf)})
        {
            CSelfEndingThread thread(deleted);
            thread.StartDefault(pData);
            for (int n = 0; n < 10000 && thread.IsRunning(); ++n)
            {
                RNSleep(1);
            }
            ASSERT_EQ(1, deleted.Wait(0));
            thread.End();
            ASSERT_EQ(0, deleted.Wait(0));
        }
    }
    EXPECT_LT(openHandles() - nBefore, kRuns / 2);
}
