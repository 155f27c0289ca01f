// Module framework costs per item: callbacks posted from 8 threads and dispatched by one, property trees built and dumped.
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
        benchmark::Counter(static_cast<double>(nRecords), benchmark::Counter::kIsIterationInvariantRate |
                                                              benchmark::Counter::kInvert);
}
BENCHMARK(BM_CallbacksFromEightThreads)->Arg(1000)->Arg(10000)->Arg(100000)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Appends nCount "Property" elements below the element, ten to a parent, breadth first.
void addProperties(CRNXmlDocument& document, CRNXmlElement* pRoot, int nCount)
{
    std::vector<CRNXmlElement*> parents{pRoot};
    int nMade = 0;
    for (size_t nParent = 0; nMade < nCount; ++nParent)
    {
        for (int nChild = 0; nChild < 10 && nMade < nCount; ++nChild, ++nMade)
        {
            CRNXmlElement* pElement = document.CreateElement("Property");
            pElement->SetAttribute("name", ("p" + std::to_string(nChild)).c_str());
            parents[nParent]->AppendChild(pElement);
            parents.push_back(pElement);
        }
    }
}

void BM_PropertyTreeBuildAndDump(benchmark::State& state)
{
    const int nNodes = static_cast<int>(state.range(0));
    CRNCMApi api;
    CRNXmlDocument* pDocument = api.GetModuleController()->GetDocument("PropertyRoot", true);
    CRNXmlElement* pRoot = pDocument->CreateElement("PropertyRoot");
    pDocument->AppendChild(pRoot);
    addProperties(*pDocument, pRoot, nNodes);
    api.Initialize(nullptr, nullptr);
    size_t nLength = 0;
    for (auto _ : state)
    {
        CRNTarget* pTarget = api.CreateTarget();
        pTarget->GetProperties()->FindByPath("p0.p0", false)->SetInt(1);
        nLength = static_cast<size_t>(pTarget->DumpProperties(nullptr).GetLength());
        benchmark::DoNotOptimize(nLength);
        pTarget->Release(false);
    }
    state.counters["per_node"] = benchmark::Counter(
        static_cast<double>(nNodes), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    api.Terminate();
}
BENCHMARK(BM_PropertyTreeBuildAndDump)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
} // namespace
