// CRNScriptMachine on many threads: each thread's machines and extension names are its own and go when the thread ends.
// ctest-labels: threaded
#include "RNFakeScriptExtend.h"
#include "RNScriptTestSupport.h"
#include "RNThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace
{
// Runs the script a few times, each run reading an extension property through a nested
// call, and ends: the thread's script state must go with it and leave the heap sound.
class CScriptThread : public CRNThread
{
public:
    CScriptThread(CRNScriptCollection& scripts, CRNFakeScriptExtend& extend, int nArgument)
        : m_scripts(scripts), m_extend(extend), m_nArgument(nArgument)
    {
    }
    void OnThread(void*) override
    {
        bool bOk = true;
        for (int i = 0; i < 5; ++i)
        {
            RNScriptOutcome outcome = RNTestRun(m_scripts, "f", {RNTestInt(m_nArgument)}, &m_extend);
            bOk = bOk && !outcome.bThrown && outcome.value.AsInt(0) == 7 + m_nArgument + 1;
        }
        this->bOk = bOk;
    }
    std::atomic<bool> bOk{false};

private:
    CRNScriptCollection& m_scripts;
    CRNFakeScriptExtend& m_extend;
    int m_nArgument;
};
} // namespace

TEST(RNScriptMachineThreadTest, ThreadsThatRunScriptsEndCleanly)
{
    CRNScriptCollection scripts;
    ASSERT_FALSE(RNTestCompile(scripts, "int g(int n) { return n + 1; }\n"
                                        "int f(int n) { return Fake.seven + g(n); }")
                     .bThrown);
    CRNFakeScriptExtend extend(&scripts);
    extend.AddProperty("seven").m_value.SetInt(7);
    for (int nRound = 0; nRound < 10; ++nRound)
    {
        std::vector<std::unique_ptr<CScriptThread>> threads;
        for (int i = 0; i < 6; ++i)
        {
            threads.emplace_back(new CScriptThread(scripts, extend, i));
            threads.back()->StartDefault(nullptr);
        }
        for (auto& pThread : threads)
        {
            pThread->End();
            EXPECT_TRUE(pThread->bOk);
        }
    }
    // The thread that ran nothing before still runs scripts.
    EXPECT_EQ(8, RNTestRun(scripts, "f", {RNTestInt(0)}, &extend).value.AsInt(0));
}
