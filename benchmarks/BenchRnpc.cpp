// RNPC: requests answered per second through the module by the device simulator, and field encode and decode throughput, each beside a plain loopback UDP echo in the same run.
#include "RNMDRNPC.h"
#include "RNModuleController.h"
#include "RNModuleParamCollection.h"
#include "RNPC.h"
#include "RNPCPacket.h"
#include "RNPCPacketDataFormat.h"
#include "RNPCTestSupport.h"
#include "RNProperty.h"
#include "RNSocket.h"
#include "RNSocketAddress.h"
#include "RNTarget.h"
#include "RNXmlElement.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <random>
#include <thread>

using namespace rnpctest;

namespace
{
// The request the module sends for GetModelName to the simulator's "mfp" device.
const char* const kRequest = "4B4F525641510400000000000006" "0026AB010203";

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

struct CWorld
{
    RNPCSim sim{ReadFixture("sim-devices.json")};
    RNPCFramework framework{ReadFixture("rnpc-e2e.xml")};
    CRNTarget* pTarget = nullptr;
    std::unique_ptr<CRNPCPacketDataFormat> pLayout;
    std::unique_ptr<RNPCInstance> pRNPC;

    CWorld()
    {
        pTarget = framework.NewTarget();
        Prop(pTarget, "RNPC.MACAddress")->SetString(CRNString("00:26:AB:01:02:03"));
        XmlText xml(kLayout);
        pLayout.reset(new CRNPCPacketDataFormat());
        pLayout->Analyzes(framework.Controller(), framework.Module(), xml.Root());
        pRNPC.reset(new RNPCInstance(framework));
        // The record the layout encodes and decodes.
        Prop(pTarget, "B.MAC")->SetString(CRNString("0026AB010203"));
        Prop(pTarget, "B.IP")->SetString(CRNString("192.168.1.20"));
        Prop(pTarget, "B.Model")->SetString(CRNString("KORVA MX-4200"));
        Prop(pTarget, "B.Node")->SetString(CRNString("lobby-printer"));
        Prop(pTarget, "B.Flags")->SetUShort(0x1234);
        Prop(pTarget, "B.Count")->SetULong(123456);
        CRNProperty* pList = Prop(pTarget, "B.List");
        pList->SetByte(8);
        for (int i = 0; i < 8; ++i)
        {
            CRNProperty* pItem = pList->AddChild(nullptr);
            pItem->AddChild("Desc")->SetString(CRNString("Firmware"));
            pItem->AddChild("Number")->SetString(CRNString("1.02"));
            pItem->AddChild("Value")->SetUShort(static_cast<uint16_t>(i));
        }
    }
};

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
        for (int nTry = 0; nTry < 100 && m_nPort == 0; ++nTry)
        {
            const int nCandidate = 20000 + static_cast<int>(random() % 30000);
            CRNSocket socket;
            socket.Create(RN_SOCKET_KIND_UDP);
            CRNSocketAddress address(RN_SOCKET_KIND_UDP, "127.0.0.1", nCandidate);
            if (RNCatchOf([&] { socket.Bind(&address); }).bThrown)
            {
                socket.Close();
                continue;
            }
            m_socket = socket;
            m_nPort = nCandidate;
        }
        m_thread = std::thread([this] {
            char buffer[512];
            while (!m_bEnd)
            {
                // A client gone away shows as an error of the next receive; the echo goes on.
                RNCaught c = RNCatchOf([&] {
                    if (!m_socket.WaitReadable(100))
                        return;
                    CRNSocketAddress from;
                    const int n = m_socket.RecvFrom(buffer, sizeof(buffer), &from);
                    if (n > 0)
                        m_socket.SendTo(buffer, n, from);
                });
                (void)c;
            }
        });
    }
    ~CEcho()
    {
        m_bEnd = true;
        m_thread.join();
        m_socket.Close();
    }
    int Port() const { return m_nPort; }

private:
    CRNSocket m_socket;
    int m_nPort = 0;
    std::atomic<bool> m_bEnd{false};
    std::thread m_thread;
};

// One datagram to the peer and its answer, on a plain socket.
void roundTrips(benchmark::State& state, const char* szHost, int nPort)
{
    Bytes request = FromHex(kRequest);
    CRNSocket client;
    client.Create(RN_SOCKET_KIND_UDP);
    CRNSocketAddress peer(RN_SOCKET_KIND_UDP, szHost, nPort);
    char buffer[512];
    for (auto _ : state)
    {
        bool bAnswered = false;
        RNCaught c = RNCatchOf([&] {
            client.SendTo(reinterpret_cast<const char*>(request.data()), static_cast<int>(request.size()), peer);
            if (!client.WaitReadable(2000))
                return;
            CRNSocketAddress from;
            benchmark::DoNotOptimize(client.RecvFrom(buffer, sizeof(buffer), &from));
            bAnswered = true;
        });
        if (!bAnswered)
        {
            state.SkipWithError(c.bThrown ? c.strMessage.c_str() : "no answer");
            break;
        }
    }
    client.Close();
    state.SetItemsProcessed(state.iterations());
}

void BM_RnpcRequestThroughModule(benchmark::State& state)
{
    CWorld& w = world();
    if (!w.sim.IsReady())
    {
        state.SkipWithError(w.sim.StartError().c_str());
        return;
    }
    CRNModuleParamCollection params;
    params.GetParam("toAddress", true)->SetText("127.0.0.2", RN_ENCODING_UTF8);
    params.GetParam("toPort", true)->SetLong(w.sim.Port());
    params.GetParam("timeout", true)->SetLong(2000);
    for (auto _ : state)
    {
        RNCaught c = RNCatchOf([&] {
            w.pTarget->ExecFunction("RNPC", "GetModelName", nullptr, nullptr, nullptr, &params, nullptr, nullptr);
        });
        if (c.bThrown)
        {
            state.SkipWithError(c.strMessage.c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_RnpcRequestPlainSocket(benchmark::State& state)
{
    CWorld& w = world();
    if (!w.sim.IsReady())
    {
        state.SkipWithError(w.sim.StartError().c_str());
        return;
    }
    roundTrips(state, "127.0.0.2", w.sim.Port());
}

void BM_UdpEcho(benchmark::State& state)
{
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
        SetPacket(packet, "0000000000000000000000000000");
        w.pLayout->MakePayload(w.pRNPC->Get(), nullptr, &packet, w.pTarget);
        nBytes = packet.GetLength() - 14;
        benchmark::DoNotOptimize(nBytes);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * nBytes);
}

void BM_FieldDecode(benchmark::State& state)
{
    CWorld& w = world();
    CRNPCPacket packet;
    SetPacket(packet, "0000000000000000000000000000");
    w.pLayout->MakePayload(w.pRNPC->Get(), nullptr, &packet, w.pTarget);
    const RN_SIZE_T nBytes = packet.GetLength() - 14;
    for (auto _ : state)
        w.pLayout->ExpandPayload(w.pRNPC->Get(), nullptr, &packet, w.pTarget);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * nBytes);
}
} // namespace

BENCHMARK(BM_RnpcRequestThroughModule)->Repetitions(5)->DisplayAggregatesOnly(true)->UseRealTime();
BENCHMARK(BM_RnpcRequestPlainSocket)->Repetitions(5)->DisplayAggregatesOnly(true)->UseRealTime();
BENCHMARK(BM_UdpEcho)->Repetitions(5)->DisplayAggregatesOnly(true)->UseRealTime();
BENCHMARK(BM_FieldEncode)->Repetitions(5)->DisplayAggregatesOnly(true);
BENCHMARK(BM_FieldDecode)->Repetitions(5)->DisplayAggregatesOnly(true);

// The repetitions of all of them interleave, so that the peers share the machine's moods.
int main(int argc, char** argv)
{
    std::vector<char*> args(argv, argv + argc);
    char szInterleave[] = "--benchmark_enable_random_interleaving=true";
    args.push_back(szInterleave);
    int nArgs = static_cast<int>(args.size());
    benchmark::Initialize(&nArgs, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
