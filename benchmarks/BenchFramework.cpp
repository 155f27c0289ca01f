// Framework costs per item: callbacks posted by 8 threads and dispatched by one, property trees dumped.
#include "RNCMApi.h"
#include "RNCallbackInfo.h"
#include "RNModuleController.h"
#include "RNProperty.h"
#include "RNTarget.h"
#include "RNXmlDocument.h"
#include "RNXmlElement.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The benchmarks register no module library.
void CRNCMApi::InitializeModuleLibraries(CRNCMApi&) {}

namespace
{
const int kPosters = 8;

// Every benchmark here at the three sizes, the medians of three runs reported.
void threeSizes(benchmark::internal::Benchmark* pBenchmark)
{
    pBenchmark->Arg(1000)->Arg(10000)->Arg(100000)->Repetitions(3)->ReportAggregatesOnly(true);
}

int countDelivery(long, void* pParam, CRNCallbackInfo*)
{
    ++*static_cast<long*>(pParam);
    return 0;
}

// Eight poster threads that live across the iterations, so that no thread start is timed:
// each round every thread posts its share of the records.
class CPosters
{
public:
    explicit CPosters(CRNCMApi* pApi) : m_pApi(pApi)
    {
        for (int t = 0; t < kPosters; ++t)
            m_threads.emplace_back([this] { run(); });
    }
    ~CPosters()
    {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_bEnd = true;
            ++m_nRound;
        }
        m_wake.notify_all();
        for (std::thread& thread : m_threads)
            thread.join();
    }
    void Post(long nEach, long* pDelivered)
    {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_nEach = nEach;
            m_pDelivered = pDelivered;
            ++m_nRound;
        }
        m_wake.notify_all();
    }

private:
    void run()
    {
        long nSeen = 0;
        for (;;)
        {
            long nEach = 0;
            long* pDelivered = nullptr;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [&] { return m_nRound != nSeen; });
                nSeen = m_nRound;
                if (m_bEnd)
                    return;
                nEach = m_nEach;
                pDelivered = m_pDelivered;
            }
            for (long i = 0; i < nEach; ++i)
                m_pApi->PostCallbackUser(nullptr, nullptr, countDelivery, i, pDelivered, nullptr);
        }
    }

    CRNCMApi* m_pApi;
    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    long m_nRound = 0;
    long m_nEach = 0;
    long* m_pDelivered = nullptr;
    bool m_bEnd = false;
};

void BM_CallbacksFromEightThreads(benchmark::State& state)
{
    const long nRecords = static_cast<long>(state.range(0));
    CRNCMApi api;
    CRNModuleController* pController = api.GetModuleController();
    CPosters posters(&api);
    for (auto _ : state)
    {
        long nDelivered = 0;
        posters.Post(nRecords / kPosters, &nDelivered);
        while (nDelivered < nRecords)
            pController->DispatchCallback(10);
    }
    state.counters["per_callback"] =
        benchmark::Counter(static_cast<double>(nRecords),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CallbacksFromEightThreads)->Apply(threeSizes)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The controls, from one thread: all records posted, then all dispatched (the queue as deep
// as the argument), or each dispatched right after its post (the queue never deeper than
// one). The same calls on each record; what differs is the memory the waiting records take.
void measureOneThread(benchmark::State& state, bool bQueueAll)
{
    const long nRecords = static_cast<long>(state.range(0));
    CRNCMApi api;
    CRNModuleController* pController = api.GetModuleController();
    for (auto _ : state)
    {
        long nDelivered = 0;
        for (long i = 0; i < nRecords; ++i)
        {
            api.PostCallbackUser(nullptr, nullptr, countDelivery, i, &nDelivered, nullptr);
            if (!bQueueAll)
                pController->DispatchCallback(10);
        }
        while (nDelivered < nRecords)
            pController->DispatchCallback(10);
    }
    state.counters["per_callback"] =
        benchmark::Counter(static_cast<double>(nRecords),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_CallbacksQueuedThenDispatched(benchmark::State& state)
{
    measureOneThread(state, true);
}
BENCHMARK(BM_CallbacksQueuedThenDispatched)->Apply(threeSizes)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_CallbacksDispatchedAtOnce(benchmark::State& state)
{
    measureOneThread(state, false);
}
BENCHMARK(BM_CallbacksDispatchedAtOnce)->Apply(threeSizes)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Appends one "Property" element of that name below the parent.
CRNXmlElement* addProperty(CRNXmlDocument& document, CRNXmlElement* pParent, const std::string& strName)
{
    CRNXmlElement* pElement = document.CreateElement("Property");
    pElement->SetAttribute("name", strName.c_str());
    pParent->AppendChild(pElement);
    return pElement;
}

// Defines nCount properties (a multiple of 100) below "PropertyRoot" in the same shape at
// every size: groups "g0", "g1", ... of 100 nodes each, a group node with 9 children of 10
// leaves. Depth and fan-out below the root do not change with the size, so that the time
// per node is comparable between sizes; only the root's number of groups grows.
void defineProperties(CRNCMApi& api, int nCount)
{
    CRNXmlDocument* pDocument = api.GetModuleController()->GetDocument("PropertyRoot", true);
    CRNXmlElement* pRoot = pDocument->CreateElement("PropertyRoot");
    pDocument->AppendChild(pRoot);
    for (int nGroup = 0; nGroup < nCount / 100; ++nGroup)
    {
        CRNXmlElement* pGroup = addProperty(*pDocument, pRoot, "g" + std::to_string(nGroup));
        for (int nChild = 0; nChild < 9; ++nChild)
        {
            CRNXmlElement* pChild = addProperty(*pDocument, pGroup, "p" + std::to_string(nChild));
            for (int nLeaf = 0; nLeaf < 10; ++nLeaf)
                addProperty(*pDocument, pChild, "p" + std::to_string(nLeaf));
        }
    }
    api.Initialize(nullptr, nullptr);
}

// Times nTargets targets of nDefined properties each (the state's argument in all): each
// round builds the trees from the definition and sets one value in each, then dumps and
// releases them.
void measureTrees(benchmark::State& state, int nDefined, size_t nTargets)
{
    CRNCMApi api;
    defineProperties(api, nDefined);
    std::vector<CRNTarget*> targets(nTargets);
    for (auto _ : state)
    {
        for (CRNTarget*& pTarget : targets)
        {
            pTarget = api.CreateTarget();
            pTarget->GetProperties()->FindByPath("g0.p0.p0", false)->SetInt(1);
        }
        size_t nLength = 0;
        for (CRNTarget* pTarget : targets)
            nLength += static_cast<size_t>(pTarget->DumpProperties(nullptr).GetLength());
        benchmark::DoNotOptimize(nLength);
        for (CRNTarget* pTarget : targets)
            pTarget->Release(false);
    }
    state.counters["per_node"] =
        benchmark::Counter(static_cast<double>(state.range(0)),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    api.Terminate();
}

// One target of that many properties.
void BM_PropertyTreeBuildAndDump(benchmark::State& state)
{
    measureTrees(state, static_cast<int>(state.range(0)), 1);
}

// The control: targets of 1 000 properties each, as many as make the argument's number of
// properties, built, dumped and released together. The trees are those of the smallest
// size, the memory they take that of the one tree of the same number: where the one tree
// costs per node what the forest costs, the time per node grows only with the memory
// touched (caches), not with the size of a tree.
void BM_PropertyForestBuildAndDump(benchmark::State& state)
{
    measureTrees(state, 1000, static_cast<size_t>(state.range(0) / 1000));
}

BENCHMARK(BM_PropertyTreeBuildAndDump)->Apply(threeSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PropertyForestBuildAndDump)->Apply(threeSizes)->Unit(benchmark::kMillisecond);
} // namespace
