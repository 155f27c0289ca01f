// CRNBenchHarness: runs our code and its peers round-robin in one process and reports median ratios.
//
// How to use it: in a Google Benchmark function, do all setup first (build the inputs and write
// every byte of them, so no first-touch page cost falls in a timed region), then make a harness
// on the state, add our contender with Ours() and each peer with Peer(), and call Run(). Each
// contender is a callable that does one operation and returns false on a wrong answer (the
// benchmark then stops with an error naming it); give every contender the same work, including a
// fresh parser or context where one library would otherwise reuse its own. Register the function
// with RN_BENCH_COMPARE(BM_Name), which may be followed by ->Arg(...) or ->Range(...). Run() keeps
// freed memory mapped, runs every contender untimed (warm-up, and the batch size that makes a
// batch last about RN_BENCH_BATCH_SECONDS), then RN_BENCH_ROUNDS rounds, each timing one batch of
// every contender with the starting contender rotated every round. It reports counters: "ns:<name>" (median
// nanoseconds per operation), "ns/B:<name>" when SetBytes() gave the bytes per operation, and for
// every peer "ratio:<peer>", our median time divided by the peer's (below 1 means we are faster),
// with "goal:<peer>" beside it when the peer was given the highest ratio we aim for.
// tools/bench.sh prints every ratio and goal from the JSON output.
#ifndef RN_BENCH_HARNESS_H
#define RN_BENCH_HARNESS_H

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <malloc.h>
#include <string>
#include <utility>
#include <vector>

const int RN_BENCH_ROUNDS = 15;
const double RN_BENCH_BATCH_SECONDS = 0.02;

class CRNBenchHarness
{
public:
    explicit CRNBenchHarness(benchmark::State& state) : m_state(state) {}

    // Our contender; add it first.
    void Ours(const std::string& strName, std::function<bool()> fnOperation)
    {
        m_contenders.insert(m_contenders.begin(), Contender{strName, std::move(fnOperation), 0.0});
    }

    // A peer; dGoal, when above 0, is the highest ratio of our time to the peer's we aim for.
    void Peer(const std::string& strName, std::function<bool()> fnOperation, double dGoal = 0.0)
    {
        m_contenders.push_back(Contender{strName, std::move(fnOperation), dGoal});
    }

    // Bytes one operation handles; adds time-per-byte counters.
    void SetBytes(int64_t nBytes) { m_nBytes = nBytes; }

    void Run()
    {
        keepFreedMemory();
        const size_t nCount = m_contenders.size();
        std::vector<int64_t> batches(nCount);
        for (size_t i = 0; i < nCount; ++i)
        {
            batches[i] = calibrate(m_contenders[i]);
            if (batches[i] == 0)
            {
                return;
            }
        }
        std::vector<std::vector<double>> perOp(nCount);
        size_t nRound = 0;
        for (auto _ : m_state)
        {
            for (size_t k = 0; k < nCount; ++k)
            {
                const size_t i = (nRound + k) % nCount;
                double dSeconds = timeBatch(m_contenders[i], batches[i]);
                if (dSeconds < 0)
                {
                    return;
                }
                perOp[i].push_back(dSeconds / static_cast<double>(batches[i]));
            }
            m_state.SetIterationTime(perOp[0].back());
            ++nRound;
        }
        report(perOp);
    }

private:
    struct Contender
    {
        std::string strName;
        std::function<bool()> fnOperation;
        double dGoal;
    };

    // glibc gives freed memory above a threshold back to the system, and a contender that
    // frees a large tree in every operation would then pay page faults in every batch;
    // keeping it mapped leaves only the warm-up to touch new pages.
    static void keepFreedMemory()
    {
        static const bool s_bDone = [] {
            mallopt(M_TRIM_THRESHOLD, 1 << 30);
            mallopt(M_MMAP_THRESHOLD, 1 << 30);
            return true;
        }();
        (void)s_bDone;
    }

    // Seconds for nOps operations, or -1 after a wrong answer.
    double timeBatch(Contender& contender, int64_t nOps)
    {
        bool bRight = true;
        auto start = std::chrono::steady_clock::now();
        for (int64_t n = 0; n < nOps; ++n)
        {
            bRight &= contender.fnOperation();
        }
        auto stop = std::chrono::steady_clock::now();
        if (!bRight)
        {
            m_state.SkipWithError((contender.strName + " gave a wrong answer").c_str());
            return -1;
        }
        return std::chrono::duration<double>(stop - start).count();
    }

    // Runs the contender untimed until a batch lasts long enough; returns its size, 0 on error.
    int64_t calibrate(Contender& contender)
    {
        int64_t nOps = 1;
        for (;;)
        {
            double dSeconds = timeBatch(contender, nOps);
            if (dSeconds < 0)
            {
                return 0;
            }
            if (dSeconds >= RN_BENCH_BATCH_SECONDS || nOps >= (int64_t(1) << 40))
            {
                return nOps;
            }
            double dScale = dSeconds > 0 ? RN_BENCH_BATCH_SECONDS * 1.2 / dSeconds : 100.0;
            nOps = std::max(nOps + 1, static_cast<int64_t>(static_cast<double>(nOps) * std::min(dScale, 100.0)));
        }
    }

    static double median(std::vector<double> values)
    {
        std::sort(values.begin(), values.end());
        size_t n = values.size();
        return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    }

    void report(const std::vector<std::vector<double>>& perOp)
    {
        std::vector<double> medians;
        for (size_t i = 0; i < m_contenders.size(); ++i)
        {
            medians.push_back(median(perOp[i]));
            m_state.counters["ns:" + m_contenders[i].strName] = medians[i] * 1e9;
            if (m_nBytes > 0)
            {
                m_state.counters["ns/B:" + m_contenders[i].strName] = medians[i] * 1e9 / static_cast<double>(m_nBytes);
            }
        }
        for (size_t i = 1; i < m_contenders.size(); ++i)
        {
            m_state.counters["ratio:" + m_contenders[i].strName] = medians[0] / medians[i];
            if (m_contenders[i].dGoal > 0)
            {
                m_state.counters["goal:" + m_contenders[i].strName] = m_contenders[i].dGoal;
            }
        }
    }

    benchmark::State& m_state;
    std::vector<Contender> m_contenders;
    int64_t m_nBytes = 0;
};

// Registers a comparison: one Google Benchmark iteration is one round of the harness.
#define RN_BENCH_COMPARE(fn) BENCHMARK(fn)->Iterations(RN_BENCH_ROUNDS)->UseManualTime()->Unit(benchmark::kMicrosecond)

#endif // RN_BENCH_HARNESS_H
