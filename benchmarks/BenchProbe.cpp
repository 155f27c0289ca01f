// The probe answered by 10, 100 and 1 000 simulated RNPC devices in a network namespace: every device one target, and the time per answer.
#include "RNBenchProbeRounds.h"
#include "RNCMApi.h"
#include "RNCallbackInfo.h"
#include "RNFunctionListener.h"
#include "RNMetaSimSupport.h"
#include "RNMetaTestSupport.h"
#include "RNModuleInstance.h"
#include "RNSocket.h"
#include "RNSocketAddress.h"
#include "RNTargetList.h"
#include "RNTestNetns.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace rnbenchprobe;

// Counts the probe callbacks and notes when the first and the last came.
class CCounter : public IRNFunctionListener
{
public:
    void OnProbe(CRNCMApi* pApi, CRNModuleInstance* pInstance, CRNTarget* pTarget, CRNCallbackInfo* pInfo) override
    {
        const Clock::time_point now = Clock::now();
        if (nProbes++ == 0)
            first = now;
        last = now;
    }
    void OnException(CRNCMApi* pApi, CRNModuleInstance* pInstance, CRNTarget* pTarget,
                     CRNCallbackInfo* pInfo) override
    {
        ++nExceptions;
    }
    int nProbes = 0;
    int nExceptions = 0;
    Clock::time_point first;
    Clock::time_point last;
};

// A probe function for each simulator ("Probe10", "Probe100", "Probe1000"), whose one RNPC
// child broadcasts once to the devices' subnet on that simulator's port.
std::string mapping(const std::vector<int>& ports)
{
    std::string strMapping;
    for (size_t i = 0; i < kSizeCount; ++i)
    {
        strMapping += "<Instance name=\"Probe" + std::to_string(kSizes[i]) +
                      "\" module=\"RNMDProbe\" method=\"Probe\">"
                      "<Instance name=\"RNPC_for_UDP\" module=\"RNMDRNPC\" method=\"Send\" methodRecv=\"Recv\">"
                      "<Const name=\"unicast\" value=\"false\"/>" +
                      rnmetatest::SockInstance("10.77.255.255", ports[i], true) + "</Instance></Instance>\n";
    }
    return strMapping;
}

// One probe of n devices: false unless every device became one target. Gives the time
// from the first answer to the last and the process's CPU time, each per answer.
bool probeOnce(rnmetatest::MetaApi& framework, int nDevices, double& dPace, double& dCpu, std::string& strError)
{
    CCounter counter;
    CRNTargetList* pList = framework.api.CreateTargetList();
    const std::string strFunction = "Probe" + std::to_string(nDevices);
    const Clock::time_point start = Clock::now();
    const double dProcessStart = ProcessSeconds();
    CRNModuleInstance* pProbe = framework.api.Probe(&counter, pList, "Probe", strFunction.c_str(), nullptr);
    const Clock::time_point deadline = start + std::chrono::seconds(20);
    while (counter.nProbes < nDevices && Clock::now() < deadline)
        framework.api.DispatchCallback(5);
    dCpu = (ProcessSeconds() - dProcessStart) / nDevices;
    dPace = std::chrono::duration<double>(counter.last - counter.first).count() / (nDevices - 1);
    pProbe->Release();
    const int nTargets = pList->GetCount();
    pList->Release();
    if (nTargets == nDevices && counter.nExceptions == 0)
        return true;
    strError = "devices " + std::to_string(nDevices) + ", targets " + std::to_string(nTargets) + ", exceptions " +
               std::to_string(counter.nExceptions);
    return false;
}

// The same broadcast from a plain socket, the n answers read as they come: the pace of the
// simulator itself, from the first answer to the last.
bool plainOnce(int nPort, int nDevices, double& dPace)
{
    static const char kRequest[] = {'K', 'O', 'R', 'V', 'A', 'Q', 0, 0, 0, 0, 0, 0, 0, 0};
    CRNSocket socket;
    socket.Create(RN_SOCKET_KIND_UDP);
    socket.SetBroadcast(64, true);
    socket.SendTo(kRequest, sizeof(kRequest), CRNSocketAddress(RN_SOCKET_KIND_UDP, "10.77.255.255", nPort));
    Clock::time_point first;
    Clock::time_point last;
    int nAnswers = 0;
    char buffer[512];
    while (nAnswers < nDevices && socket.WaitReadable(2000))
    {
        socket.RecvFrom(buffer, sizeof(buffer), nullptr);
        last = Clock::now();
        if (nAnswers++ == 0)
            first = last;
    }
    socket.Close();
    dPace = std::chrono::duration<double>(last - first).count() / (nDevices - 1);
    return nAnswers == nDevices;
}

// The three sizes probed round-robin, each beside the same broadcast on a plain socket, so
// that the machine's load falls on all alike. The counters give each size's median time per
// answer: "ns:" from the first answer to the last through the probe, "plain_ns:" the same on
// the plain socket (the simulator's own pace, which bounds the probe's), "cpu_ns:" the
// process's CPU time for each answer the probe handled. The ratios "10 devices" and "100
// devices" divide the CPU time per answer at 1 000 devices by that at 10 and 100 (at most
// 1.5: flat); "plain socket" divides the probe's pace at 1 000 devices by the plain one's.
void BM_ProbePerAnswer(benchmark::State& state)
{
    // The namespace stays for the rest of the process.
    static RNTestNetns* s_pNetns = new RNTestNetns(DeviceAddresses(kMaxDevices + 1, "/16"));
    if (!s_pNetns->Problem().empty())
    {
        state.SkipWithError(s_pNetns->Problem().c_str());
        return;
    }
    std::vector<std::unique_ptr<rnmetatest::Simulator>> simulators;
    std::vector<int> ports;
    for (int nSize : kSizes)
    {
        // The first address is the host's own.
        std::vector<std::string> addresses = DeviceAddresses(nSize + 1, "");
        addresses.erase(addresses.begin());
        simulators.emplace_back(new rnmetatest::Simulator(
            "rnpc_sim.py", rnmetatest::RnpcDevices(addresses, "255.255.0.0", kAnswersPerMillisecond)));
        ports.push_back(simulators.back()->Port());
        if (!simulators.back()->IsReady())
        {
            state.SkipWithError(simulators.back()->Error().c_str());
            return;
        }
    }
    rnmetatest::MetaApi framework(mapping(ports), "", {{"Probe_Interval", "200"}}, {},
                                  {{"rnpc.xml", rnmetatest::RnpcNode()}});
    Rounds rounds;
    std::vector<std::vector<double>> plainPace(kSizeCount);
    const bool bRan = RunRounds(
        state,
        [&](size_t i, double& dPace, double& dCpu, std::string& strError) {
            return probeOnce(framework, kSizes[i], dPace, dCpu, strError);
        },
        [&](size_t i, std::string& strError) {
            double dPace = 0;
            if (!plainOnce(ports[i], kSizes[i], dPace))
            {
                strError = "a plain socket lost answers";
                return false;
            }
            plainPace[i].push_back(dPace);
            return true;
        },
        rounds);
    if (!bRan)
        return;
    ReportPerAnswer(state, rounds);
    for (size_t i = 0; i < kSizeCount; ++i)
        state.counters["plain_ns:" + std::to_string(kSizes[i]) + " devices"] = Median(plainPace[i]) * 1e9;
    // The answers of 1 000 devices come no slower through the probe than to a plain socket.
    state.counters["ratio:plain socket"] = Median(rounds.pace[kSizeCount - 1]) / Median(plainPace[kSizeCount - 1]);
}
} // namespace

BENCHMARK(BM_ProbePerAnswer)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);
