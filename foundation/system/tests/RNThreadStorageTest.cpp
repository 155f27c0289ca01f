// CRNThreadStorage: each thread sees its own object, and each object is deleted when its thread ends.
// ctest-labels: threaded
#include "RNThread.h"
#include "RNThreadStorage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace
{
std::atomic<int> g_nDeleted{0};

struct CCounted : IRNThreadValue
{
    explicit CCounted(int nOwner) : nOwner(nOwner), data(64, nOwner) {}
    ~CCounted() override { ++g_nDeleted; }
    int nOwner;
    std::vector<int> data;
};

// Sets its own object, replaces it once and checks it sees only its own.
class CStoringThread : public CRNThread
{
public:
    CStoringThread(CRNThreadStorage& storage, int nId) : m_storage(storage), m_nId(nId) {}
    void OnThread(void*) override
    {
        bOk = m_storage.Get() == nullptr && m_storage.Set(new CCounted(-1)) && m_storage.Set(new CCounted(m_nId));
        CCounted* pMine = static_cast<CCounted*>(m_storage.Get());
        bOk = bOk && pMine != nullptr && pMine->nOwner == m_nId && pMine->data.back() == m_nId;
    }
    std::atomic<bool> bOk{false};

private:
    CRNThreadStorage& m_storage;
    int m_nId;
};
} // namespace

TEST(RNThreadStorageTest, EveryThreadsObjectIsItsOwnAndDeletedWhenTheThreadEnds)
{
    CRNThreadStorage storage;
    const int kThreads = 8;
    const int kRounds = 20;
    g_nDeleted = 0;
    for (int nRound = 0; nRound < kRounds; ++nRound)
    {
        std::vector<std::unique_ptr<CStoringThread>> threads;
        for (int i = 0; i < kThreads; ++i)
        {
            threads.emplace_back(new CStoringThread(storage, i));
            threads.back()->StartDefault(nullptr);
        }
        for (auto& pThread : threads)
        {
            pThread->End();
            EXPECT_TRUE(pThread->bOk);
        }
    }
    // The replaced object at once, the last one when its thread ended.
    EXPECT_EQ(2 * kThreads * kRounds, g_nDeleted.load());
}

TEST(RNThreadStorageTest, SettingAnotherObjectDeletesTheOneBefore)
{
    g_nDeleted = 0;
    CRNThreadStorage storage;
    CCounted* pFirst = new CCounted(0);
    ASSERT_TRUE(storage.Set(pFirst));
    ASSERT_TRUE(storage.Set(pFirst));
    EXPECT_EQ(0, g_nDeleted.load()) << "setting the same object keeps it";
    ASSERT_TRUE(storage.Set(nullptr));
    EXPECT_EQ(1, g_nDeleted.load());
    EXPECT_EQ(nullptr, storage.Get());
}
