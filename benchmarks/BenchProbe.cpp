// The probe answered by 10, 100 and 1 000 simulated RNPC devices in a network namespace: every device one target, and the time per answer.
#include "RNCMApi.h"
#include "RNCMApiConfig.h"
#include "RNCallbackInfo.h"
#include "RNFunctionListener.h"
#include "RNLocalizeUtility.h"
#include "RNModuleInstance.h"
#include "RNSocket.h"
#include "RNSocketAddress.h"
#include "RNTargetList.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <sched.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
typedef std::chrono::steady_clock Clock;

// The CPU time of the whole process (the probe's threads included), in seconds.
double processSeconds()
{
    timespec now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

const int kMaxDevices = 1000;
// Devices answer a broadcast at different times, as real ones do: two in each millisecond.
// All at once, a thousand answers would overflow the receive buffer of any one socket.
const int kAnswersPerMillisecond = 2;

// Device n (0-based) lives at 10.77.<(n + 2) / 256>.<(n + 2) % 256>; the host is 10.77.0.1.
std::string deviceAddress(int nDevice)
{
    return "10.77." + std::to_string((nDevice + 2) / 256) + "." + std::to_string((nDevice + 2) % 256);
}

// Moves the process's main thread, and what it starts, into a network namespace of its own
// with every device address on one end of a veth pair. The namespace has no name and ends
// with the process.
std::string enterNamespace()
{
    if (unshare(CLONE_NEWNET) != 0)
        return "network namespaces are not allowed here";
    char szBatch[] = "/tmp/rnbenchprobe-XXXXXX";
    const int nFile = mkstemp(szBatch);
    if (nFile < 0)
        return "no temporary file";
    close(nFile);
    {
        std::ofstream batch(szBatch);
        batch << "link set lo up\nlink add rnv0 type veth peer name rnv1\naddr add 10.77.0.1/16 dev rnv0\n";
        for (int i = 0; i < kMaxDevices; ++i)
            batch << "addr add " << deviceAddress(i) << "/16 dev rnv0\n";
        batch << "link set rnv0 up\nlink set rnv1 up\n";
    }
    const int nResult = std::system((std::string("ip -batch ") + szBatch + " >/dev/null 2>&1").c_str());
    std::remove(szBatch);
    if (nResult != 0)
        return "cannot set up the namespace";
    // A veth end carries traffic only once both ends report their carrier.
    for (int nTry = 0; nTry < 500; ++nTry)
    {
        if (std::system("ip -o link show dev rnv0 | grep -q 'state UP'") == 0)
            return "";
        usleep(10000);
    }
    return "the veth pair did not come up";
}

// The RNPC device simulator answering the probe function with n devices; its ready line
// gives its port.
class CDevices
{
public:
    explicit CDevices(int nDevices)
    {
        char szFile[] = "/tmp/rnbenchprobe-devices-XXXXXX";
        const int nFile = mkstemp(szFile);
        if (nFile < 0)
            return;
        close(nFile);
        m_strDescription = szFile;
        std::ofstream description(m_strDescription);
        description << "{\"functionSets\": {\"probe\": [{\"name\": \"Probe\", \"deviceType\": \"00\", \"function\": "
                       "\"0000\", \"packetType\": \"Q\", \"reply\": ["
                       "{\"name\": \"MACAddress\", \"type\": \"MACAddress\", \"state\": \"MACAddress\"},"
                       "{\"name\": \"IPAddress\", \"type\": \"IPV4Address\", \"state\": \"IPAddress\"}]}]},"
                       "\"devices\": [";
        for (int i = 0; i < nDevices; ++i)
        {
            char szMac[32];
            std::snprintf(szMac, sizeof(szMac), "00:26:AB:00:%02X:%02X", (i >> 8) & 0xFF, i & 0xFF);
            description << (i > 0 ? "," : "") << "{\"name\": \"d" << i << "\", \"address\": \"" << deviceAddress(i)
                        << "\", \"netmask\": \"255.255.0.0\", \"state\": {\"MACAddress\": \"" << szMac
                        << "\"}, \"knobs\": {\"delayMs\": " << i / kAnswersPerMillisecond
                        << "}, \"functions\": [\"probe\"]}";
        }
        description << "]}";
        description.close();
        // One socket per device: more than the usual limit of open files.
        const std::string strCommand = std::string("ulimit -n 8192; exec /usr/bin/python3 ") + RN_SIM_DIR +
                                       "/rnpc_sim.py --port 0 --description " + m_strDescription;
        m_pPipe = popen(strCommand.c_str(), "r");
        char szLine[1 << 16] = {};
        while (m_pPipe != nullptr && fgets(szLine, sizeof(szLine), m_pPipe) != nullptr)
        {
            // The line can be long: the ready object lists every device.
            const std::string strLine(szLine);
            const size_t nPort = strLine.find("\"port\": ");
            const size_t nPid = strLine.find("\"pid\": ");
            if (nPort != std::string::npos && nPid != std::string::npos)
            {
                m_nPort = std::atoi(strLine.c_str() + nPort + 8);
                m_nPid = std::atoi(strLine.c_str() + nPid + 7);
                break;
            }
        }
    }
    ~CDevices()
    {
        if (m_nPid > 0)
            kill(m_nPid, SIGTERM);
        if (m_pPipe != nullptr)
            pclose(m_pPipe);
        if (!m_strDescription.empty())
            std::remove(m_strDescription.c_str());
    }
    int Port() const { return m_nPort; }

private:
    std::string m_strDescription;
    FILE* m_pPipe = nullptr;
    int m_nPort = 0;
    int m_nPid = 0;
};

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

void writeFile(const std::string& strPath, const std::string& strText)
{
    std::ofstream(strPath) << strText;
}

const int kSizes[] = {10, 100, kMaxDevices};
const size_t kSizeCount = sizeof(kSizes) / sizeof(kSizes[0]);

// The framework with a probe function for each simulator ("Probe10", "Probe100",
// "Probe1000"), whose one RNPC child broadcasts once to the devices' subnet on that
// simulator's port.
class CFramework
{
public:
    explicit CFramework(const std::vector<int>& ports)
    {
        char szFolder[] = "/tmp/rnbenchprobe-define-XXXXXX";
        if (mkdtemp(szFolder) == nullptr)
            return;
        m_strFolder = szFolder;
        writeFile(m_strFolder + "/list.xml", "<DefineFiles><File name=\"mapping.xml\"/><File name=\"properties.xml\"/>"
                                             "<File name=\"rnpc.xml\"/></DefineFiles>");
        writeFile(m_strFolder + "/properties.xml",
                  "<PropertyRoot><Property name=\"Device\"><Property name=\"MACAddress\"/>"
                  "<Property name=\"IPAddress\"/></Property></PropertyRoot>");
        writeFile(m_strFolder + "/rnpc.xml",
                  "<RNPC><PacketList name=\"Probe\"><Function deviceType=\"00\" function=\"0000\" packetType=\"Q\"/>"
                  "</PacketList><PacketFormat deviceType=\"00\" function=\"0000\"><RecvDataFormat packetType=\"q\">"
                  "<Field name=\"MACAddress\" type=\"MACAddress\" propertyPath=\"Device.MACAddress\"/>"
                  "<Field name=\"IPAddress\" type=\"IPV4Address\" propertyPath=\"Device.IPAddress\"/>"
                  "</RecvDataFormat></PacketFormat></RNPC>");
        std::string strMapping = "<ModuleMapping><Const name=\"Probe_Interval\" value=\"200\"/>";
        for (size_t i = 0; i < kSizeCount; ++i)
        {
            strMapping += "<Instance name=\"Probe" + std::to_string(kSizes[i]) +
                          "\" module=\"RNMDProbe\" method=\"Probe\">"
                          "<Instance name=\"RNPC_for_UDP\" module=\"RNMDRNPC\" method=\"Send\" methodRecv=\"Recv\">"
                          "<Const name=\"unicast\" value=\"false\"/><Instance name=\"Sock\" module=\"RNMDSock\">"
                          "<Const name=\"castType\" value=\"broadcast\"/>"
                          "<Const name=\"toAddress\" value=\"10.77.255.255\"/><Const name=\"toPort\" value=\"" +
                          std::to_string(ports[i]) + "\"/></Instance></Instance></Instance>";
        }
        writeFile(m_strFolder + "/mapping.xml", strMapping + "</ModuleMapping>");
        CRNCMApiConfig config;
        CRNLocalizeUtility utility;
        utility.SetRootDir(m_strFolder.c_str());
        config.SetLocalizeUtility(utility);
        config.SetXmlDefineConfFile("list.xml");
        api.Initialize(&config, nullptr);
    }
    ~CFramework()
    {
        api.Terminate();
        if (!m_strFolder.empty())
            std::system(("rm -rf " + m_strFolder).c_str());
    }

    CRNCMApi api;

private:
    std::string m_strFolder;
};

// One probe of n devices: false unless every device became one target. Gives the time
// from the first answer to the last and the process's CPU time, each per answer.
bool probeOnce(CFramework& framework, int nDevices, double& dPace, double& dCpu, std::string& strError)
{
    CCounter counter;
    CRNTargetList* pList = framework.api.CreateTargetList();
    const std::string strFunction = "Probe" + std::to_string(nDevices);
    const Clock::time_point start = Clock::now();
    const double dProcessStart = processSeconds();
    CRNModuleInstance* pProbe = framework.api.Probe(&counter, pList, "Probe", strFunction.c_str(), nullptr);
    const Clock::time_point deadline = start + std::chrono::seconds(20);
    while (counter.nProbes < nDevices && Clock::now() < deadline)
        framework.api.DispatchCallback(5);
    dCpu = (processSeconds() - dProcessStart) / nDevices;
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

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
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
    static const std::string s_strNamespace = enterNamespace();
    if (!s_strNamespace.empty())
    {
        state.SkipWithError(s_strNamespace.c_str());
        return;
    }
    std::vector<std::unique_ptr<CDevices>> simulators;
    std::vector<int> ports;
    for (int nSize : kSizes)
    {
        simulators.emplace_back(new CDevices(nSize));
        ports.push_back(simulators.back()->Port());
        if (ports.back() <= 0)
        {
            state.SkipWithError("the device simulator did not start");
            return;
        }
    }
    CFramework framework(ports);
    std::vector<std::vector<double>> pace(kSizeCount);
    std::vector<std::vector<double>> cpu(kSizeCount);
    std::vector<std::vector<double>> plainPace(kSizeCount);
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
            if (!probeOnce(framework, kSizes[i], dPace, dCpu, strError))
            {
                state.SkipWithError(strError.c_str());
                return;
            }
            dRound += std::chrono::duration<double>(Clock::now() - start).count();
            pace[i].push_back(dPace);
            cpu[i].push_back(dCpu);
            if (!plainOnce(ports[i], kSizes[i], dPace))
            {
                state.SkipWithError("a plain socket lost answers");
                return;
            }
            plainPace[i].push_back(dPace);
        }
        ++nRound;
        state.SetIterationTime(dRound);
    }
    for (size_t i = 0; i < kSizeCount; ++i)
    {
        const std::string strSize = std::to_string(kSizes[i]) + " devices";
        state.counters["ns:" + strSize] = median(pace[i]) * 1e9;
        state.counters["cpu_ns:" + strSize] = median(cpu[i]) * 1e9;
        state.counters["plain_ns:" + strSize] = median(plainPace[i]) * 1e9;
    }
    for (size_t i = 0; i + 1 < kSizeCount; ++i)
    {
        const std::string strPeer = std::to_string(kSizes[i]) + " devices";
        state.counters["ratio:" + strPeer] = median(cpu[kSizeCount - 1]) / median(cpu[i]);
        state.counters["goal:" + strPeer] = 1.5;
    }
    // The answers of 1 000 devices come no slower through the probe than to a plain socket.
    state.counters["ratio:plain socket"] = median(pace[kSizeCount - 1]) / median(plainPace[kSizeCount - 1]);
}
} // namespace

BENCHMARK(BM_ProbePerAnswer)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);
