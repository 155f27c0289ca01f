// TRNThreadLocal: each thread gets its own object, which is destroyed once, whole, when the thread ends.
// ctest-labels: threaded
#include "RNThreadLocal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace
{
std::atomic<int> g_nDestroyed{0};
std::atomic<int> g_nWhole{0};

// Holds heap blocks, as the script machine's pools do; its destructor checks that it still
// holds what its thread put in.
struct Pool
{
    // First, where a freed block's bookkeeping of the heap lands.
    uint64_t nMagic = 0x5254484c4f43414cull;
    std::vector<std::unique_ptr<int>> items;
    int nExpected = 0;
    ~Pool()
    {
        bool bWhole = nMagic == 0x5254484c4f43414cull && static_cast<int>(items.size()) == nExpected;
        for (size_t i = 0; bWhole && i < items.size(); i++)
            bWhole = items[i] != nullptr && *items[i] == static_cast<int>(i);
        g_nWhole += bWhole ? 1 : 0;
        g_nDestroyed++;
    }
};

TRNThreadLocal<Pool> g_pool;
} // namespace

TEST(RNThreadLocalTest, EachThreadHasItsOwnObjectDestroyedWholeAtItsEnd)
{
    g_nDestroyed = 0;
    g_nWhole = 0;
    const int kThreads = 8;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
    {
        threads.emplace_back([t] {
            Pool& pool = g_pool.Get();
            EXPECT_EQ(&pool, &g_pool.Get());
            for (int i = 0; i <= t; i++)
                pool.items.emplace_back(new int(i));
            pool.nExpected = t + 1;
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(kThreads, g_nDestroyed.load());
    EXPECT_EQ(kThreads, g_nWhole.load());
}
