// The manager's probe fed by 10 to 1 000 simulated RNPC devices in a namespace: one NIF each, per answer.
#include "BenchECMSupport.h"
#include "RNBenchHarness.h"
#include "RNBenchProbeRounds.h"
#include "RNECM.h"
#include "RNECMNIFInfo.h"
#include "RNECMNIFInfoList.h"
#include "RNMetaSimSupport.h"
#include "RNTestFolder.h"
#include "RNTestNetns.h"
#include "RNTestSimulator.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace rnbenchprobe;

// The MAC text the RNPC module writes for the simulator's n-th device.
std::string macText(int n)
{
    std::string strMac = rnmetatest::SimMac(n);
    strMac.erase(std::remove(strMac.begin(), strMac.end(), ':'), strMac.end());
    return strMac;
}

std::string unicastSock(int nPort)
{
    return "<Instance name=\"Sock\" module=\"RNMDSock\"><Const name=\"toAddressPath\" value=\"IPAddress\"/>"
           "<Const name=\"toPort\" value=\"" +
           std::to_string(nPort) + "\"/></Instance>";
}

// The define data of one manager: the probe broadcasts the identify request to the devices'
// subnet on the simulator's port, and the commands of the probe chain (CheckUnicast, then
// GetListInfo) ask the NIF's address for it again, which is all the simulated devices answer.
void writeDefineData(const RNTestFolder& folder, int nPort)
{
    std::ofstream(folder.Path("rnres201.dat"))
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DefineFiles><File name=\"mapping.xml\"/>"
           "<File name=\"properties.xml\"/><File name=\"rnpc.xml\"/></DefineFiles>\n";
    std::ofstream(folder.Path("properties.xml"))
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PropertyRoot/>\n";
    const std::string strBroadcast =
        "<Const name=\"unicast\" value=\"false\"/>" + rnmetatest::SockInstance("10.77.255.255", nPort, true);
    std::ofstream(folder.Path("mapping.xml"))
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ModuleMapping>"
           "<Const name=\"Probe_Interval\" value=\"200\"/>"
           "<Instance name=\"Probe\" module=\"RNMDProbe\" method=\"Probe\">"
           "<Instance name=\"RNPC_for_UDP\" module=\"RNMDRNPC\" method=\"Send\" methodRecv=\"Recv\">"
        << strBroadcast
        << "</Instance></Instance>"
           "<Instance name=\"CheckUnicast_RNPC_Unicast\" module=\"RNMDRNPC\" method=\"Request\">"
        << unicastSock(nPort)
        << "</Instance><Instance name=\"CheckUnicast_RNPC_Broadcast\" module=\"RNMDRNPC\" method=\"Request\">"
        << strBroadcast
        << "</Instance><Instance name=\"IOData_RNPC_Unicast\" module=\"RNMDRNPC\" method=\"Request\">"
        << unicastSock(nPort)
        << "</Instance><Instance name=\"IOData_RNPC_Broadcast\" module=\"RNMDRNPC\" method=\"Request\">"
        << strBroadcast << "</Instance></ModuleMapping>\n";
    std::ofstream rnpc(folder.Path("rnpc.xml"));
    rnpc << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<RNPC>"
            "<KeyProperty name=\"MACAddress\" propertyPath=\"MACAddress\"/>"
            "<KeyProperty name=\"RNPCVersion\" propertyPath=\"RNPCVersion\"/>";
    for (const char* szList : {"Probe", "CheckUnicast_Unicast", "CheckUnicast_Broadcast",
                               "GetListInfo_Unicast", "GetListInfo_Broadcast"})
    {
        rnpc << "<PacketList name=\"" << szList
             << "\"><Function deviceType=\"00\" function=\"0000\" packetType=\"Q\"/></PacketList>";
    }
    rnpc << "<PacketFormat deviceType=\"00\" function=\"0000\"><RecvDataFormat packetType=\"q\">"
            "<Field name=\"MACAddress\" type=\"MACAddress\" propertyPath=\"MACAddress\"/>"
            "<Field name=\"IPAddress\" type=\"IPV4Address\" propertyPath=\"IPAddress\"/>"
            "<Field name=\"RNPCVersion\" type=\"Byte\" propertyPath=\"RNPCVersion\"/>"
            "</RecvDataFormat></PacketFormat></RNPC>\n";
}

// The namespace of the devices, the host at the first address and a neighbour at the last;
// it stays for the rest of the process.
RNTestNetns& benchNetns()
{
    static RNTestNetns* s_pNetns = new RNTestNetns(DeviceAddresses(kMaxDevices + 2, "/16"));
    return *s_pNetns;
}

// One manager probing its own simulator's devices.
struct Probing
{
    int nDevices = 0;
    std::unique_ptr<rnmetatest::Simulator> pSimulator;
    RNTestFolder folder;
    CBenchUser user;
    CBenchECM ecm;
};

// The manager and its simulator of that many devices; false, with the reason, when either did not start.
bool startProbing(Probing& probing, int nSize, std::string& strError)
{
    std::vector<std::string> devices;
    for (int i = 1; i <= nSize; ++i)
        devices.push_back(DeviceAddress(i));
    probing.nDevices = nSize;
    probing.pSimulator.reset(new rnmetatest::Simulator(
        "rnpc_sim.py", rnmetatest::RnpcDevices(devices, "255.255.0.0", kAnswersPerMillisecond)));
    if (!probing.pSimulator->IsReady())
    {
        strError = probing.pSimulator->Error();
        return false;
    }
    writeDefineData(probing.folder, probing.pSimulator->Port());
    CRNECMPropertyMap properties;
    properties[CRNString("Initialize.RootDir")] = CRNString(probing.folder.Path().c_str());
    properties[CRNString("Initialize.BinDefineFile")] = CRNString("absent.dat");
    if (probing.ecm.Initialize(&probing.user, nullptr, nullptr, &properties) != RNECM_RESULT_SUCCESS)
    {
        strError = "the manager did not start";
        return false;
    }
    return true;
}

// One probe until every device is reported: false unless each device became exactly one NIF
// of the list, found by its MAC address. Gives the pace of the reports and the process's CPU
// time, each per answer.
bool probeOnce(Probing& probing, double& dPace, double& dCpu, std::string& strError)
{
    probing.ecm.RemoveAllNIFInfo();
    probing.user.Reset();
    const double dStart = ProcessSeconds();
    const bool bReported =
        probing.ecm.Probe() == RNECM_RESULT_SUCCESS && probing.user.WaitFor(probing.nDevices);
    dCpu = (ProcessSeconds() - dStart) / probing.nDevices;
    dPace = probing.user.Pace();
    probing.ecm.StopProbe();
    int nFound = 0;
    for (int i = 0; i < probing.nDevices; ++i)
        nFound += probing.ecm.FindNIFInfo(macText(i).c_str()) != nullptr ? 1 : 0;
    const int nListed = probing.ecm.GetNIFInfoList()->GetCount();
    if (bReported && nFound == probing.nDevices && nListed == probing.nDevices)
        return true;
    strError = "devices " + std::to_string(probing.nDevices) + ", found " + std::to_string(nFound) +
               ", listed " + std::to_string(nListed) + (bReported ? "" : ", not all reported");
    return false;
}

// The three sizes probed round-robin, so that the machine's load falls on all alike. The
// counters give each size's median per answer: "ns:" the pace of the reports (bounded by the
// simulated devices' own, two answers a millisecond), "cpu_ns:" the process's CPU time. The
// ratios "10 devices" and "100 devices" divide the CPU time per answer at 1 000 devices by
// that at 10 and 100 (at most 1.5: flat).
void BM_ECMProbePerAnswer(benchmark::State& state)
{
    if (!benchNetns().Problem().empty())
    {
        state.SkipWithError(benchNetns().Problem().c_str());
        return;
    }
    std::vector<std::unique_ptr<Probing>> probings;
    for (int nSize : kSizes)
    {
        probings.emplace_back(new Probing);
        std::string strError;
        if (!startProbing(*probings.back(), nSize, strError))
        {
            state.SkipWithError(strError.c_str());
            return;
        }
    }
    Rounds rounds;
    if (!RunRounds(
            state,
            [&](size_t i, double& dPace, double& dCpu, std::string& strError) {
                return probeOnce(*probings[i], dPace, dCpu, strError);
            },
            nullptr, rounds))
        return;
    ReportPerAnswer(state, rounds);
    for (std::unique_ptr<Probing>& probing : probings)
        probing->ecm.Terminate();
}
} // namespace

BENCHMARK(BM_ECMProbePerAnswer)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

namespace
{
// The 1 000-device probe of two managers side by side, round-robin: one on a quiet network,
// one whose sockets a noisy neighbour floods with 10 000 junk datagrams a second (empty, 600
// bytes, SLP and BER garbage), from another address of the namespace, all through its
// probes. Each probe must still make every device exactly one NIF. The ratio "quiet" is the
// noisy probe's time per answer over the quiet one's (at most 1.2).
void BM_ECMProbeWithANoisyNeighbour(benchmark::State& state)
{
    if (!benchNetns().Problem().empty())
    {
        state.SkipWithError(benchNetns().Problem().c_str());
        return;
    }
    Probing quiet;
    Probing noisy;
    std::string strError;
    if (!startProbing(quiet, kMaxDevices, strError) || !startProbing(noisy, kMaxDevices, strError))
    {
        state.SkipWithError(strError.c_str());
        return;
    }
    // The neighbour learns the noisy manager's sockets from its requests to its devices, and
    // floods those it saw in the last second.
    RNTestSimulator neighbour;
    if (!neighbour.Start("noisy_neighbour.py", {"--address", DeviceAddress(kMaxDevices + 1), "--kinds", "",
                                                "--watch", std::to_string(noisy.pSimulator->Port())}) ||
        !neighbour.Ok("{\"cmd\": \"flood\", \"count\": 100000000, \"rate\": 10000, \"recentSeconds\": 1}"))
    {
        state.SkipWithError(("the neighbour did not start: " + neighbour.Error()).c_str());
        return;
    }
    const long nFloodedBefore = static_cast<long>(neighbour.Control("{\"cmd\": \"stats\"}")["flooded"].Int());
    auto probe = [&](Probing& probing) {
        double dPace = 0;
        double dCpu = 0;
        std::string strWhy;
        if (probeOnce(probing, dPace, dCpu, strWhy))
            return true;
        std::fprintf(stderr, "%s probe: %s\n", &probing == &quiet ? "quiet" : "noisy", strWhy.c_str());
        return false;
    };
    CRNBenchHarness harness(state);
    harness.Ours("noisy", [&] { return probe(noisy); });
    harness.Peer("quiet", [&] { return probe(quiet); }, 1.2);
    harness.Run();
    const RNTestJson stats = neighbour.Control("{\"cmd\": \"stats\"}");
    state.counters["flooded"] = static_cast<double>(stats["flooded"].Int() - nFloodedBefore);
    neighbour.Ok("{\"cmd\": \"stopFlood\"}");
    quiet.ecm.Terminate();
    noisy.ecm.Terminate();
}
} // namespace

RN_BENCH_COMPARE(BM_ECMProbeWithANoisyNeighbour);
