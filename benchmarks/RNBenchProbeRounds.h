// The probe benchmarks' shared pieces: the devices' addresses, the sizes probed round-robin and the counters per answer.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace rnbenchprobe
{
typedef std::chrono::steady_clock Clock;

const int kMaxDevices = 1000;
const int kSizes[] = {10, 100, kMaxDevices};
const size_t kSizeCount = sizeof(kSizes) / sizeof(kSizes[0]);
// Devices answer a broadcast at different times, as real ones do: two in each millisecond.
// All at once, a thousand answers would overflow the receive buffer of any one socket.
const int kAnswersPerMillisecond = 2;

// The CPU time of the whole process (the probe's threads included), in seconds.
inline double ProcessSeconds()
{
    timespec now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Address n lives at 10.77.<(n + 1) / 256>.<(n + 1) % 256>: the host at 10.77.0.1, then the devices.
inline std::string DeviceAddress(int n)
{
    return "10.77." + std::to_string((n + 1) / 256) + "." + std::to_string((n + 1) % 256);
}

// The first n addresses, each with the suffix ("/16").
inline std::vector<std::string> DeviceAddresses(int nDevices, const char* szSuffix)
{
    std::vector<std::string> addresses;
    for (int i = 0; i < nDevices; ++i)
        addresses.push_back(DeviceAddress(i) + szSuffix);
    return addresses;
}

inline double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// What the rounds measured, per size: the pace of the answers and the CPU time, each per answer.
struct Rounds
{
    std::vector<std::vector<double>> pace = std::vector<std::vector<double>>(kSizeCount);
    std::vector<std::vector<double>> cpu = std::vector<std::vector<double>>(kSizeCount);
};

// One probe of size i: false, with the reason, when it failed.
typedef std::function<bool(size_t i, double& dPace, double& dCpu, std::string& strError)> ProbeOnce;
// What runs beside each probe of size i, untimed: false, with the reason, when it failed.
typedef std::function<bool(size_t i, std::string& strError)> Beside;

// Probes every size once an iteration, starting one size further each round, so that the
// machine's load falls on all alike; the probes' time is the iteration's. False, the state
// skipped with the reason, when a probe or what runs beside it failed.
inline bool RunRounds(benchmark::State& state, const ProbeOnce& fnProbe, const Beside& fnBeside, Rounds& rounds)
{
    size_t nRound = 0;
    for (auto _ : state)
    {
        double dRound = 0;
        for (size_t k = 0; k < kSizeCount; ++k)
        {
            const size_t i = (nRound + k) % kSizeCount;
            double dPace = 0;
            double dCpu = 0;
            std::string strError;
            const Clock::time_point start = Clock::now();
            if (!fnProbe(i, dPace, dCpu, strError))
            {
                state.SkipWithError(strError.c_str());
                return false;
            }
            dRound += std::chrono::duration<double>(Clock::now() - start).count();
            rounds.pace[i].push_back(dPace);
            rounds.cpu[i].push_back(dCpu);
            if (fnBeside && !fnBeside(i, strError))
            {
                state.SkipWithError(strError.c_str());
                return false;
            }
        }
        ++nRound;
        state.SetIterationTime(dRound);
    }
    return true;
}

// The counters of each size's medians, "ns:<size> devices" the pace and "cpu_ns:<size>
// devices" the CPU time per answer, and the ratios "ratio:10 devices" and "ratio:100
// devices", the CPU time per answer at the largest size divided by that at the smaller one
// (goal 1.5: flat).
inline void ReportPerAnswer(benchmark::State& state, const Rounds& rounds)
{
    for (size_t i = 0; i < kSizeCount; ++i)
    {
        const std::string strSize = std::to_string(kSizes[i]) + " devices";
        state.counters["ns:" + strSize] = Median(rounds.pace[i]) * 1e9;
        state.counters["cpu_ns:" + strSize] = Median(rounds.cpu[i]) * 1e9;
    }
    for (size_t i = 0; i + 1 < kSizeCount; ++i)
    {
        const std::string strPeer = std::to_string(kSizes[i]) + " devices";
        state.counters["ratio:" + strPeer] = Median(rounds.cpu[kSizeCount - 1]) / Median(rounds.cpu[i]);
        state.counters["goal:" + strPeer] = 1.5;
    }
}
} // namespace rnbenchprobe
