// RNPC: requests answered per second through the module by the device simulator, and field encode and decode throughput, each beside a plain loopback UDP echo in the same run.
#include "RNCMApi.h"
#include "RNCMApiConfig.h"
#include "RNException.h"
#include "RNLocalizeUtility.h"
#include "RNMDRNPC.h"
#include "RNMemoryStream.h"
#include "RNModuleController.h"
#include "RNModuleParamCollection.h"
#include "RNPC.h"
#include "RNPCPacket.h"
#include "RNPCPacketDataFormat.h"
#include "RNProperty.h"
#include "RNSocket.h"
#include "RNSocketAddress.h"
#include "RNTarget.h"
#include "RNTestShell.h"
#include "RNXmlDocument.h"
#include "RNXmlElement.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The request the module sends for GetModelName to the simulator's "mfp" device.
const RN_BYTE kRequest[] = {'K', 'O', 'R', 'V', 'A', 'Q', 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06,
                            0x00, 0x26, 0xAB, 0x01, 0x02, 0x03};

// The device simulator with the devices of the module's tests, read from its ready line.
class CSimulator
{
public:
    // Starts the simulator and blocks in fgets until its first output line, so once the
    // constructor returns the port is already known. If the pipe or the line fails, the port stays
    // 0, which the request benchmarks test before they send.
    CSimulator()
    {
        // The shell that popen starts is replaced by python through exec, so no extra shell stays
        // between the pipe and the simulator. Port 0 lets the system choose, and the chosen number
        // comes back in the ready line.
        const std::string strCommand = "exec " + RNShellCommand({"/usr/bin/python3", RN_SIM_DIR "/rnpc_sim.py", "--port",
                                                                 "0", "--description",
                                                                 RN_RNPC_TEST_DATA "/sim-devices.json"});
        m_pPipe = popen(strCommand.c_str(), "r");
        char szLine[4096] = {};
        if (m_pPipe == nullptr || fgets(szLine, sizeof(szLine), m_pPipe) == nullptr)
            return;
        m_nPort = number(szLine, "\"port\": ");
        m_nPid = number(szLine, "\"pid\": ");
    }
    ~CSimulator()
    {
        // The signal must come before pclose, which waits for the child to end and would otherwise
        // hang on a running simulator. The test for a positive number matters too, since kill with
        // 0 would signal our own process group.
        if (m_nPid > 0)
            kill(m_nPid, SIGTERM);
        if (m_pPipe != nullptr)
            pclose(m_pPipe);
    }
    int Port() const { return m_nPort; }

private:
    // Finds the key text and lets atoi read up to the first character that is not a digit: a line
    // holding "port": 5000, gives 5000. The key includes the colon and one space, so the spelling
    // must match exactly. A missing key gives 0.
    static int number(const char* szLine, const char* szKey)
    {
        const char* p = strstr(szLine, szKey);
        return p != nullptr ? atoi(p + strlen(szKey)) : 0;
    }

    FILE* m_pPipe = nullptr;
    int m_nPort = 0;
    int m_nPid = 0;
};

// Callers use the result at once, so the path has to lead to a property.
CRNProperty* prop(CRNTarget* pTarget, const char* szPath)
{
    return pTarget->GetProperties()->FindByPath(szPath, true);
}

// A layout of the size that device records have: fixed fields, texts and a list of eight.
const char* const kLayout =
    "<RecvDataFormat><Field name=\"MAC\" type=\"MACAddress\" propertyPath=\"B.MAC\"/>"
    "<Field name=\"IP\" type=\"IPV4Address\" propertyPath=\"B.IP\"/>"
    "<Field name=\"Model\" type=\"String\" size=\"32\" propertyPath=\"B.Model\"/>"
    "<Field name=\"Node\" type=\"VarString\" propertyPath=\"B.Node\"/>"
    "<Field name=\"Flags\" type=\"UShort\" propertyPath=\"B.Flags\"/>"
    "<Field name=\"Count\" type=\"ULong\" propertyPath=\"B.Count\"/>"
    "<Field name=\"List\" type=\"Byte\" propertyPath=\"B.List\">"
    "<Field name=\"Desc\" type=\"NullString\" propertyPath=\"Desc\"/>"
    "<Field name=\"Number\" type=\"LengthString\" propertyPath=\"Number\"/>"
    "<Field name=\"Value\" type=\"LEUShort\" propertyPath=\"Value\"/></Field></RecvDataFormat>";

// The framework with the define data of the module's tests, one target, and a layout.
struct CWorld
{
    // Members are built in this order and destroyed in reverse, so the simulator runs before the
    // framework starts and outlives it.
    CSimulator sim;
    CRNCMApi api;
    CRNTarget* pTarget = nullptr;
    CRNPCPacketDataFormat layout;
    CRNPC* pRNPC = nullptr;

    // The order matters: the module is looked up after Initialize, the layout is analyzed with
    // that module, and the record is filled in last under the paths that kLayout names.
    CWorld()
    {
        CRNCMApiConfig config;
        CRNLocalizeUtility utility;
        utility.SetRootDir(RN_RNPC_TEST_DATA);
        config.SetLocalizeUtility(utility);
        config.SetXmlDefineConfFile("deflist.xml");
        api.Initialize(&config, nullptr);
        CRNMDRNPC* pModule = dynamic_cast<CRNMDRNPC*>(api.GetModuleController()->FindModule("RNMDRNPC"));
        pRNPC = static_cast<CRNPC*>(pModule->onNew());
        pTarget = api.CreateTarget();
        // These are the last six bytes of kRequest, so the module and the plain socket ask for the
        // same device.
        prop(pTarget, "RNPC.MACAddress")->SetString(CRNString("00:26:AB:01:02:03"));
        CRNMemoryStream stream;
        stream.Open(RN_OPEN_MODE_WRITE);
        // strlen leaves out the closing zero, so the XML text ends at its last tag. The stream is
        // closed after writing and then handed to Load for reading.
        stream.Write(reinterpret_cast<const RN_BYTE*>(kLayout), static_cast<RN_SIZE_T>(strlen(kLayout)));
        stream.Close();
        CRNXmlDocument document;
        document.Load(&stream);
        layout.Analyzes(api.GetModuleController(), pModule, document.GetDocumentElement());
        // The record the layout encodes and decodes.
        prop(pTarget, "B.MAC")->SetString(CRNString("0026AB010203"));
        prop(pTarget, "B.IP")->SetString(CRNString("192.168.1.20"));
        prop(pTarget, "B.Model")->SetString(CRNString("KORVA MX-4200"));
        prop(pTarget, "B.Node")->SetString(CRNString("lobby-printer"));
        prop(pTarget, "B.Flags")->SetUShort(0x1234);
        prop(pTarget, "B.Count")->SetULong(123456);
        CRNProperty* pList = prop(pTarget, "B.List");
        // The value has to agree with the number of children added below, since the list field
        // holds the count and the children hold the items.
        pList->SetByte(8);
        for (int i = 0; i < 8; ++i)
        {
            // The items have no name of their own. Their children are named Desc, Number and
            // Value, as the propertyPath of the inner fields in kLayout.
            CRNProperty* pItem = pList->AddChild(nullptr);
            pItem->AddChild("Desc")->SetString(CRNString("Firmware"));
            pItem->AddChild("Number")->SetString(CRNString("1.02"));
            pItem->AddChild("Value")->SetUShort(static_cast<uint16_t>(i));
        }
    }
};

// A header of zeros: the layouts write from offset 14 on.
void emptyPacket(CRNPCPacket& packet)
{
    // After this the packet is 14 bytes long, which is why the field benchmarks subtract 14 from
    // GetLength to count the payload alone.
    const RN_BYTE abHeader[14] = {};
    packet.Clear();
    packet.Write(0, abHeader, sizeof(abHeader));
}

// The world is built at the first call and shared by the benchmarks that ask for it, so one
// simulator serves them all. They call this ahead of their timed loops, which keeps the setup out
// of the figures. It is destroyed at program exit, which also stops the simulator.
CWorld& world()
{
    static CWorld s_world;
    return s_world;
}

// A loopback UDP echo on a thread of its own.
class CEcho
{
public:
    CEcho()
    {
        RNSocketStartup();
        // The socket tells no port that the system picked: take a free one of our own.
        std::mt19937 random{std::random_device{}()};
        // A port number other than 0 means that a bind succeeded, and it ends the search. After
        // 100 failures the port remains 0.
        for (int nTry = 0; nTry < 100 && m_nPort == 0; ++nTry)
        {
            // The remainder runs from 0 to 29999, so candidates lie between 20000 and 49999.
            const int nCandidate = 20000 + static_cast<int>(random() % 30000);
            CRNSocket socket;
            socket.Create(RN_SOCKET_KIND_UDP);
            CRNSocketAddress address(RN_SOCKET_KIND_UDP, "127.0.0.1", nCandidate);
            try
            {
                // A port in use makes Bind throw, which skips the two assignments below. So
                // m_nPort is set only together with a bound m_socket.
                socket.Bind(&address);
                m_socket = socket;
                m_nPort = nCandidate;
            }
            catch (ERNException* e)
            {
                e->Destroy();
                socket.Close();
            }
        }
        // The thread starts last, when the socket and the port have their final values, because it
        // uses m_socket without a lock.
        m_thread = std::thread([this] {
            char buffer[512];
            while (!m_bEnd)
            {
                // A client gone away shows as an error of the next receive; the echo goes on.
                try
                {
                    // The wait is bounded so that the loop comes back to test m_bEnd. A receive
                    // that blocked without limit would keep the destructor waiting in join.
                    if (!m_socket.WaitReadable(100))
                        continue;
                    CRNSocketAddress from;
                    const int n = m_socket.RecvFrom(buffer, sizeof(buffer), &from);
                    if (n > 0)
                        m_socket.SendTo(buffer, n, from);
                }
                catch (ERNException* e)
                {
                    e->Destroy();
                }
            }
        });
    }
    ~CEcho()
    {
        // The flag goes first, then the join, then the close: closing earlier would take the
        // socket away from a thread that may still be using it.
        m_bEnd = true;
        m_thread.join();
        m_socket.Close();
    }
    int Port() const { return m_nPort; }

private:
    CRNSocket m_socket;
    int m_nPort = 0;
    // Written by the destroying thread and read by the echo thread, hence atomic.
    std::atomic<bool> m_bEnd{false};
    std::thread m_thread;
};

// One datagram to the peer and its answer, on a plain socket; false when none came.
bool roundTrip(CRNSocket& client, const CRNSocketAddress& peer)
{
    char buffer[512];
    try
    {
        client.SendTo(reinterpret_cast<const char*>(kRequest), static_cast<int>(sizeof(kRequest)), peer);
        // A lost datagram ends here as false instead of blocking the benchmark for good.
        if (!client.WaitReadable(2000))
            return false;
        CRNSocketAddress from;
        benchmark::DoNotOptimize(client.RecvFrom(buffer, sizeof(buffer), &from));
        return true;
    }
    catch (ERNException* e)
    {
        // Exceptions arrive as pointers, so the handler that catches one also has to release it
        // with Destroy.
        e->Destroy();
        return false;
    }
}

// One socket serves the whole run, so its creation is not timed. A request goes out after the
// previous answer has come, so the rate is the inverse of the round-trip time, not the most the
// peer could take in parallel.
void roundTrips(benchmark::State& state, const char* szHost, int nPort)
{
    CRNSocket client;
    client.Create(RN_SOCKET_KIND_UDP);
    const CRNSocketAddress peer(RN_SOCKET_KIND_UDP, szHost, nPort);
    for (auto _ : state)
    {
        if (!roundTrip(client, peer))
        {
            state.SkipWithError("no answer");
            // SkipWithError does not leave a range-for loop by itself, so the break is needed.
            break;
        }
    }
    client.Close();
    state.SetItemsProcessed(state.iterations());
}

void BM_RnpcRequestThroughModule(benchmark::State& state)
{
    CWorld& w = world();
    if (w.sim.Port() == 0)
    {
        state.SkipWithError("the simulator did not start");
        return;
    }
    // The parameters are filled once before the loop, so the timing covers the function call and
    // not their setup.
    CRNModuleParamCollection params;
    params.GetParam("toAddress", true)->SetText("127.0.0.2", RN_ENCODING_UTF8);
    params.GetParam("toPort", true)->SetLong(w.sim.Port());
    params.GetParam("timeout", true)->SetLong(2000);
    for (auto _ : state)
    {
        try
        {
            w.pTarget->ExecFunction("RNPC", "GetModelName", nullptr, nullptr, nullptr, &params, nullptr, nullptr);
        }
        catch (ERNException* e)
        {
            // The message text is passed on before Destroy, because it is read out of the
            // exception.
            state.SkipWithError(e->GetMessage().GetBuffer());
            e->Destroy();
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

// Sends the ready-made kRequest to the same simulator and address as the benchmark above, so the
// difference between the two is what the module adds.
void BM_RnpcRequestPlainSocket(benchmark::State& state)
{
    CWorld& w = world();
    if (w.sim.Port() == 0)
    {
        state.SkipWithError("the simulator did not start");
        return;
    }
    roundTrips(state, "127.0.0.2", w.sim.Port());
}

void BM_UdpEcho(benchmark::State& state)
{
    // Static, so the port search and the thread start happen once, before the first timed loop,
    // and the repetitions share one echo.
    static CEcho s_echo;
    roundTrips(state, "127.0.0.1", s_echo.Port());
}

void BM_FieldEncode(benchmark::State& state)
{
    CWorld& w = world();
    CRNPCPacket packet;
    RN_SIZE_T nBytes = 0;
    for (auto _ : state)
    {
        // The packet is reset in every pass so that the payload starts at offset 14 again. This
        // small cost is part of the measured time.
        emptyPacket(packet);
        w.layout.MakePayload(w.pRNPC, nullptr, &packet, w.pTarget);
        nBytes = packet.GetLength() - 14;
        benchmark::DoNotOptimize(nBytes);
    }
    // The record does not change between passes, so the size of the last payload stands for each
    // of them.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * nBytes);
}

// Encodes the record once outside the loop and then expands that same packet again and again, into
// the target the values came from.
void BM_FieldDecode(benchmark::State& state)
{
    CWorld& w = world();
    CRNPCPacket packet;
    emptyPacket(packet);
    w.layout.MakePayload(w.pRNPC, nullptr, &packet, w.pTarget);
    const RN_SIZE_T nBytes = packet.GetLength() - 14;
    for (auto _ : state)
        w.layout.ExpandPayload(w.pRNPC, nullptr, &packet, w.pTarget);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * nBytes);
}
} // namespace

// Wall-clock time is used for the three request benchmarks because the work is partly done by
// another process or thread, and waiting for it costs this thread hardly any CPU time. The two
// field benchmarks below compute in this thread alone and keep CPU time.
BENCHMARK(BM_RnpcRequestThroughModule)->Repetitions(5)->DisplayAggregatesOnly(true)->UseRealTime();
BENCHMARK(BM_RnpcRequestPlainSocket)->Repetitions(5)->DisplayAggregatesOnly(true)->UseRealTime();
BENCHMARK(BM_UdpEcho)->Repetitions(5)->DisplayAggregatesOnly(true)->UseRealTime();
BENCHMARK(BM_FieldEncode)->Repetitions(5)->DisplayAggregatesOnly(true);
BENCHMARK(BM_FieldDecode)->Repetitions(5)->DisplayAggregatesOnly(true);

// The repetitions of all of them interleave, so that the peers share the machine's moods.
int main(int argc, char** argv)
{
    std::vector<char*> args(argv, argv + argc);
    // An array rather than a literal, because the argument list holds pointers to writable
    // characters. The flag is appended last, so it wins over the same flag given on the command
    // line.
    char szInterleave[] = "--benchmark_enable_random_interleaving=true";
    args.push_back(szInterleave);
    int nArgs = static_cast<int>(args.size());
    benchmark::Initialize(&nArgs, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
