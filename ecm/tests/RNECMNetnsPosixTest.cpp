// End to end: the manager on the shipped define data against the device simulators in a network namespace.
// ctest-labels: threaded network
// ctest-timeout: 120
#include "RNECM.h"
#include "RNECMNIFInfo.h"
#include "RNECMNIFInfoList.h"
#include "RNTestSimulator.h"
#include "RNECMTestSupport.h"
#include "RNFilePath.h"
#include "RNProperty.h"
#include "RNPropertyIterator.h"
#include "RNSleep.h"
#include "RNTestNetns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
struct Device
{
    const char* szName;
    const char* szAddress;
    const char* szMAC;
    const char* szModel;
};
// The devices of sim/devices/korva-devices.json and korva-slp.json, moved into the namespace.
const Device kDevices[] = {
    {"mfp", "10.204.0.2", "0026AB010203", "KORVA MX-4200"},
    {"printer", "10.204.0.3", "0026AB0A0B0C", "KORVA LP-110"},
    {"scanner", "10.204.0.4", "0026AB334455", ""},
};
// An address of the namespace without a device: the noisy neighbour's.
const char kNeighbour[] = "10.204.0.9";
const char* const kProbes[] = {"Probe.RNPC_for_UDP", "Probe.RNPC_for_UDP_Subnet", "Probe.SLP",
                               "Probe.SLP_for_Subnet", "Probe.SLP_for_Subnet1dot1"};
const char* const kReboots[] = {"RebootPolling.RNPC_for_UDP", "RebootPolling.RNPC_for_UDP_Subnet",
                                "RebootPolling.RNPC_for_UDP_Unicast", "RebootPolling.SLP",
                                "RebootPolling.SLP_for_Subnet"};

std::string programFolder()
{
    return RNGetModuleDirectory().GetBuffer();
}

// The manager's options: the data of the folder (the binary define file when there is one),
// short packet time-outs for a device next door.
std::map<std::string, std::string> options(const std::string& strRoot, const char* szBinary)
{
    std::map<std::string, std::string> values = {{"Initialize.RootDir", strRoot},
                                                 {"Initialize.BinDefineFile", szBinary}};
    for (const char* szName : {"UnlockPacket", "CheckUnicastPacket", "GetListInfoPacket", "GetDetailPacket",
                               "GetStatusPacket", "SetDetailPacket", "LockPacket", "FactResetUnlock"})
    {
        values[std::string("Option.Timeout.") + szName] = "1000";
        values[std::string("Option.Retry.") + szName] = "1";
    }
    return values;
}

// A simulator's arguments: the description of sim/devices/, the port and the devices' moves.
std::vector<std::string> arguments(const char* szDescription, const char* szPort, const std::vector<std::string>& moves)
{
    std::vector<std::string> all = {"--description", RNTestSimulator::Directory() + "/devices/" + szDescription,
                                    "--port", szPort};
    all.insert(all.end(), moves.begin(), moves.end());
    return all;
}

struct World
{
    std::unique_ptr<RNTestNetns> pNetns;
    std::unique_ptr<RNTestSimulator> pRnpc;
    std::unique_ptr<RNTestSimulator> pSlp;
};

World& world()
{
    static World s_world;
    return s_world;
}

class RNECMNetnsPosixTest : public ::testing::Test
{
protected:
    // The devices answer on the data's own ports (RNPC 46790, SLP 427): the namespace is the test's.
    static void SetUpTestSuite()
    {
        World& w = world();
        std::vector<std::string> addresses = {"10.204.0.1/24", std::string(kNeighbour) + "/24"};
        std::vector<std::string> moves;
        for (const Device& device : kDevices)
        {
            addresses.push_back(std::string(device.szAddress) + "/24");
            moves.push_back("--address");
            moves.push_back(std::string(device.szName) + "=" + device.szAddress);
        }
        // The probes' limited broadcasts leave by the default route.
        w.pNetns.reset(new RNTestNetns(addresses, RNTestNetns::DEFAULT_ROUTE));
        if (!w.pNetns->Problem().empty())
            return;
        w.pRnpc.reset(new RNTestSimulator("rnpc_sim.py", arguments("korva-devices.json", "46790", moves)));
        w.pSlp.reset(new RNTestSimulator("slp_sim.py", arguments("korva-slp.json", "427", moves)));
    }
    static void TearDownTestSuite()
    {
        World& w = world();
        w.pSlp.reset();
        w.pRnpc.reset();
        w.pNetns.reset();
    }

    void SetUp() override
    {
        if (!world().pNetns->Problem().empty())
            GTEST_SKIP() << world().pNetns->Problem();
        ASSERT_TRUE(world().pRnpc->IsReady());
        ASSERT_TRUE(world().pSlp->IsReady());
        for (const Device& device : kDevices)
        {
            ASSERT_TRUE(rnpc().Ok(std::string(R"({"cmd": "reset", "device": ")") + device.szName + "\"}"));
            // Each device's SLP answer comes after its RNPC answer, so that the ranks meet in one order.
            ASSERT_TRUE(slp().Ok(std::string(R"({"cmd": "knobs", "device": ")") + device.szName +
                                 R"(", "set": {"delayMs": 150}})"));
        }
        // The SNMP side of the devices has tests of its own, with snmpd.
        ASSERT_TRUE(rnpc().Ok(R"({"cmd": "state", "device": "mfp", "set": {"SNMPEnable": 0}})"));
        ASSERT_TRUE(rnpc().Ok(R"({"cmd": "clear"})"));
        ASSERT_TRUE(slp().Ok(R"({"cmd": "clear"})"));
    }

    static RNTestSimulator& rnpc() { return *world().pRnpc; }
    static RNTestSimulator& slp() { return *world().pSlp; }

    // A manager on the data of the folder with the RNPC and SLP broadcast probes, each sent twice.
    void start(const std::string& strRoot = programFolder(), const char* szBinary = "Kelvrex0.dat")
    {
        pManager.reset(new RNECMTestManager(options(strRoot, szBinary)));
        ASSERT_EQ(RNECM_RESULT_SUCCESS, pManager->eInitialize);
        CRNECM& ecm = pManager->ecm;
        for (const char* szProbe : kProbes)
            ecm.EnableFunction(szProbe, std::string(szProbe) == "Probe.RNPC_for_UDP" ||
                                            std::string(szProbe) == "Probe.SLP");
        ecm.SetConst("Probe_RetryCount", "1", nullptr, "Probe");
        ecm.SetConst("Probe_RetryInterval", "700", nullptr, "Probe");
    }

    // Probes until every device is reported.
    bool probeAll()
    {
        return pManager->ecm.Probe() == RNECM_RESULT_SUCCESS && pManager->user.WaitFor("OnProbe", 3);
    }

    // Both rounds of a probe with every answer merged, then the probe stopped; a failure
    // names the step that did not come.
    ::testing::AssertionResult probeWhole(RNECMTestTraceAll& trace)
    {
        if (!probeAll())
            return ::testing::AssertionFailure() << "the devices were not all reported";
        // The second round: the RNPC answers rank below the SLP answers now kept and are dropped.
        if (!RNECMWaitUntil([&] { return countTexts(trace, "CRNECM::OnProbe : Destroy NIFInfo(Marge)") >= 3; }))
            return ::testing::AssertionFailure() << "the second round's RNPC answers were not dropped";
        // And the second round's SLP answers, each a NIF of the list until its merge destroys
        // it: a stop would purge their undelivered answers and leave those NIFs in the list.
        // The simulator sends an answer some time after it records the request, so the wait
        // is for the probe session to have been given every answer sent.
        if (!RNECMWaitUntil(
                [&]
                {
                    for (const Device& device : kDevices)
                        if (slp().Records(device.szName).Size() < 2)
                            return false;
                    return true;
                }))
            return ::testing::AssertionFailure() << "the devices did not get the second SLP request";
        size_t nAnswers = 0;
        for (const Device& device : kDevices)
        {
            for (const RNTestJson& record : slp().Records(device.szName).items)
                nAnswers += record["action"].s == "answered" ? 1 : 0;
            for (const RNTestJson& record : received(device.szName, "00-0000-Q", "broadcast"))
                nAnswers += record["action"].s == "answered" ? 1 : 0;
        }
        if (!RNECMWaitUntil([&] { return countTexts(trace, "OnDummyProbe(): Info Property Map") >= nAnswers; }))
            return ::testing::AssertionFailure() << "the probe session was not given all " << nAnswers << " answers";
        CRNECM& ecm = pManager->ecm;
        const bool bAll = RNECMWaitUntil([&] { return ecm.GetNIFInfoList()->GetCount() == 3; });
        ecm.StopProbe();
        if (!bAll)
            return ::testing::AssertionFailure() << "the list holds " << ecm.GetNIFInfoList()->GetCount() << " NIFs";
        return ::testing::AssertionSuccess();
    }

    // The idle NIF of the MAC address after a whole probe (null without one), with only the
    // reboot-polling children named switched on.
    CRNECMNIFInfo* probedForPolling(const char* szMAC, const std::set<std::string>& children)
    {
        start();
        if (!probeAll())
            return nullptr;
        pManager->ecm.StopProbe();
        CRNECMNIFInfo* pNIFInfo = pManager->ecm.FindNIFInfo(szMAC);
        if (pNIFInfo == nullptr || !pManager->WaitIdle(pNIFInfo))
            return nullptr;
        for (const char* szChild : kReboots)
            pManager->ecm.EnableFunction(szChild, children.count(szChild) > 0);
        return pNIFInfo;
    }

    // The device's datagrams of the function by that cast.
    static std::vector<RNTestJson> received(const char* szDevice, const char* szFunction, const char* szCast)
    {
        std::vector<RNTestJson> records;
        for (const RNTestJson& record : rnpc().Records(szDevice, szFunction).items)
            if (record["cast"].s == szCast)
                records.push_back(record);
        return records;
    }

    static size_t countTexts(RNECMTestTraceAll& trace, const std::string& strPart)
    {
        size_t nFound = 0;
        for (const std::string& strText : trace.Texts())
            nFound += strText.find(strPart) != std::string::npos ? 1 : 0;
        return nFound;
    }

    std::unique_ptr<RNECMTestManager> pManager;
};
} // namespace

TEST_F(RNECMNetnsPosixTest, AProbeFindsEachDeviceOnceAndMergesByRank)
{
    RNECMTestTraceAll trace;
    start();
    const std::chrono::steady_clock::time_point begin = std::chrono::steady_clock::now();
    ASSERT_TRUE(probeWhole(trace));
    CRNECM& ecm = pManager->ecm;

    EXPECT_EQ(3, ecm.GetNIFInfoList()->GetCount());
    std::set<CRNECMNIFInfo*> reported;
    for (const RNECMTestEvent& event : pManager->user.Events("OnProbe"))
    {
        reported.insert(event.pNIFInfo);
        EXPECT_TRUE(event.bUnicast);
    }
    EXPECT_EQ(3u, reported.size());
    for (const Device& device : kDevices)
    {
        SCOPED_TRACE(device.szName);
        CRNECMNIFInfo* pNIFInfo = ecm.FindNIFInfo(device.szMAC);
        ASSERT_NE(nullptr, pNIFInfo);
        EXPECT_EQ(1u, reported.count(pNIFInfo));
        EXPECT_STREQ(device.szAddress, pNIFInfo->GetPropertyString("IPAddress").GetBuffer());
        // Found by RNPC first (rank 2), then merged with the SLP answer (rank 4).
        EXPECT_EQ(4, pNIFInfo->GetProbeType());
        EXPECT_STRNE("", pNIFInfo->GetPropertyString("RNPCVersion").GetBuffer());
        EXPECT_STRNE("", pNIFInfo->GetPropertyString("SLP.ModelName").GetBuffer());
        if (device.szModel[0] != 0)
        {
            EXPECT_STREQ(device.szModel, pNIFInfo->GetPropertyString("SLP.ModelName").GetBuffer());
        }
        EXPECT_TRUE(pNIFInfo->IsListInfoCompleted());
        EXPECT_TRUE(pNIFInfo->IsUnicast());
        // One chain of commands per device, however many answers came.
        EXPECT_EQ(1u, received(device.szName, "00-0000-Q", "unicast").size());
        EXPECT_EQ(1u, received(device.szName, "00-0005-Q", "unicast").size());
        EXPECT_EQ(2u, received(device.szName, "00-0000-Q", "broadcast").size());
    }
    EXPECT_EQ(3u, countTexts(trace, "CRNECM::probeFilteringForLANConnect() : Probe type=RNPC(UDP)"));
    // The SLP answers' merges show in the ranks above; the filter traces one only while no
    // command body of its NIF runs (on a busy machine the chain's may), never more than one.
    size_t nSlpAnswers = 0;
    for (const Device& device : kDevices)
    {
        for (const RNTestJson& record : slp().Records(device.szName).items)
            nSlpAnswers += record["action"].s == "answered" ? 1 : 0;
    }
    EXPECT_LE(countTexts(trace, "CRNECM::probeFilteringForLANConnect() : Probe type=SLP"), nSlpAnswers);

    // Every report on the one callback thread, one per pass, at least 5 ms apart.
    const std::vector<RNECMTestEvent> events = pManager->user.Events();
    std::set<RN_ULONG> threads;
    for (size_t i = 0; i < events.size(); ++i)
    {
        threads.insert(events[i].nThreadId);
        EXPECT_LE(begin, events[i].time);
        if (i > 0)
        {
            EXPECT_GE(
                std::chrono::duration_cast<std::chrono::microseconds>(events[i].time - events[i - 1].time)
                    .count(),
                4900);
        }
    }
    EXPECT_EQ(1u, threads.size());
    EXPECT_EQ(0u, threads.count(RNGetCurrentThreadId()));
}

TEST_F(RNECMNetnsPosixTest, RebootPollingWaitsThroughTheSilenceUntilTheDeviceAnswers)
{
    CRNECMNIFInfo* pNIFInfo = probedForPolling(
        "0026AB010203", {"RebootPolling.RNPC_for_UDP_Unicast", "RebootPolling.RNPC_for_UDP"});
    ASSERT_NE(nullptr, pNIFInfo);
    // A try every 300 ms, a run of at most 900 ms, the whole polling within 10 s.
    pManager->ecm.SetConst("timeoutList", "-1,300", nullptr, "RebootPolling");
    pManager->ecm.SetConst("maxTimeout", "900", nullptr, "RebootPolling");
    ASSERT_TRUE(pNIFInfo->SetPropertyString("Option.Timeout.RebootPollingMax", "10000"));
    ASSERT_TRUE(rnpc().Ok(R"({"cmd": "clear"})"));

    // The device restarts: nothing from it for 1.5 s.
    ASSERT_TRUE(rnpc().Ok(R"({"cmd": "knobs", "device": "mfp", "set": {"silentMs": 1500}})"));
    const std::chrono::steady_clock::time_point begin = std::chrono::steady_clock::now();
    ASSERT_EQ(RNECM_RESULT_SUCCESS, pNIFInfo->RebootPolling());
    ASSERT_TRUE(pManager->user.WaitFor("OnRebootPolling", 1));
    EXPECT_EQ(0, pManager->user.Events("OnRebootPolling")[0].nResult);
    EXPECT_LE(1400,
              std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin)
                  .count());
    int nSilent = 0;
    int nAnswered = 0;
    for (const RNTestJson& record : rnpc().Records("mfp", "00-0000-Q").items)
    {
        nSilent += record["action"].s == "silent" ? 1 : 0;
        nAnswered += record["action"].s == "answered" ? 1 : 0;
    }
    EXPECT_LE(2, nSilent);
    EXPECT_LE(1, nAnswered);
    // Back by unicast, with its list read again.
    EXPECT_TRUE(pNIFInfo->IsUnicast());
    EXPECT_TRUE(pNIFInfo->IsListInfoCompleted());
    EXPECT_LE(1u, received("mfp", "00-0005-Q", "unicast").size());
}

TEST_F(RNECMNetnsPosixTest, AStoppedRebootPollingEndsWithStopAndReportsNothing)
{
    RNECMTestTraceAll trace;
    CRNECMNIFInfo* pNIFInfo = probedForPolling("0026AB0A0B0C", {"RebootPolling.RNPC_for_UDP_Unicast"});
    ASSERT_NE(nullptr, pNIFInfo);
    ASSERT_TRUE(pNIFInfo->SetPropertyString("Option.Timeout.RebootPollingMax", "60000"));
    // Tries longer than a busy machine's lateness, which the stop does not wait out.
    const std::string strTry = std::to_string(3 * RNTestLateness());
    pManager->ecm.SetConst("timeoutList", ("-1," + strTry).c_str(), nullptr, "RebootPolling");
    pManager->ecm.SetConst("maxTimeout", strTry.c_str(), nullptr, "RebootPolling");
    ASSERT_TRUE(rnpc().Ok(R"({"cmd": "knobs", "device": "printer", "set": {"silent": true}})"));
    ASSERT_TRUE(rnpc().Ok(R"({"cmd": "clear"})"));

    ASSERT_EQ(RNECM_RESULT_SUCCESS, pNIFInfo->RebootPolling());
    ASSERT_TRUE(rnpc().Wait("printer", 1));
    const std::chrono::steady_clock::time_point begin = std::chrono::steady_clock::now();
    pNIFInfo->Stop();
    // The stop ends the module's wait at once, well before its try.
    EXPECT_GT(RNTestLateness(),
              std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin)
                  .count());
    EXPECT_FALSE(pNIFInfo->IsRunning());
    EXPECT_TRUE(trace.Contains("CRNECMNIFInfo::execRebootPollingRNPC() : Return Value = [19]"));
    RNSleep(50);
    EXPECT_TRUE(pManager->user.Events("OnRebootPolling").empty());
}

// The command bodies run from the data: with the unicast list-information packet list
// renamed in a copy of the shipped data, the probe finds the devices but GetListInfo has no
// list to run and answers "missing function", while GetDetail still reads the device.
TEST_F(RNECMNetnsPosixTest, ARenamedPacketListLeavesItsCommandWithoutFunction)
{
    const std::string strSep(1, RNGetPathSeparator());
    RNECMTestTraceAll trace;
    start(programFolder() + strSep + ".." + strSep + "define-copies" + strSep + "renamed-packetlist",
          "absent.dat");
    ASSERT_EQ(RNECM_RESULT_SUCCESS, pManager->ecm.Probe());
    // The probe's own chain goes on after its stop: its unicast check reports, then it starts
    // its GetListInfo, which would stop a GetListInfo of the test's begun before it (a stopped
    // command reports nothing). The chain has ended once its GetListInfo failed.
    CRNECMNIFInfo* pNIFInfo = nullptr;
    ASSERT_TRUE(RNECMWaitUntil(
        [&]
        {
            pNIFInfo = pManager->ecm.FindNIFInfo("0026AB010203");
            return pNIFInfo != nullptr &&
                   countTexts(trace, "execGetListInfoRNPC(): Command error!, MACAddress=0026AB010203") > 0 &&
                   !pNIFInfo->IsRunning();
        }));
    pManager->ecm.StopProbe();
    ASSERT_TRUE(pManager->WaitIdle(pNIFInfo));
    EXPECT_TRUE(pManager->user.Events("OnProbe").empty());

    ASSERT_EQ(RNECM_RESULT_SUCCESS, pNIFInfo->GetListInfo());
    ASSERT_TRUE(pManager->user.WaitFor("OnGetListInfo", 1));
    EXPECT_EQ(RNECM_RESULT_FAILED, pManager->user.Events("OnGetListInfo")[0].nResult);
    EXPECT_TRUE(rnpc().Records("mfp", "00-0005-Q").items.empty());
    ASSERT_EQ(RNECM_RESULT_SUCCESS, pNIFInfo->GetDetail());
    ASSERT_TRUE(pManager->user.WaitFor("OnGetDetail", 1));
    EXPECT_EQ(0, pManager->user.Events("OnGetDetail")[0].nResult);
    EXPECT_EQ(1u, received("mfp", "00-0006-Q", "unicast").size());
    // The manager's threads end before the trace does.
    pManager.reset();
}

// A NIF's address is the one its device answers from: a probe answer that names another
// address is not taken as that device, and a unicast check whose reply names another address
// does not move the NIF there, so that a password goes nowhere else.
TEST_F(RNECMNetnsPosixTest, AnAnswerNamingAnotherAddressDoesNotMoveTheNIF)
{
    ASSERT_TRUE(rnpc().Ok(R"({"cmd": "state", "device": "printer", "set": {"IPAddress": "10.204.0.9"}})"));
    start();
    pManager->ecm.EnableFunction("Probe.SLP", false);
    ASSERT_EQ(RNECM_RESULT_SUCCESS, pManager->ecm.Probe());
    ASSERT_TRUE(pManager->user.WaitFor("OnProbe", 2));
    ASSERT_TRUE(rnpc().Wait("printer", 2));
    RNSleep(200);
    pManager->ecm.StopProbe();
    EXPECT_EQ(nullptr, pManager->ecm.FindNIFInfo("0026AB0A0B0C"));
    EXPECT_EQ(2u, pManager->user.Events("OnProbe").size());

    CRNECMNIFInfo* pNIFInfo = pManager->ecm.FindNIFInfo("0026AB010203");
    ASSERT_NE(nullptr, pNIFInfo);
    ASSERT_TRUE(pManager->WaitIdle(pNIFInfo));
    ASSERT_TRUE(rnpc().Ok(R"({"cmd": "state", "device": "mfp", "set": {"IPAddress": "10.204.0.4"}})"));
    ASSERT_TRUE(rnpc().Ok(R"({"cmd": "clear"})"));
    ASSERT_EQ(RNECM_RESULT_SUCCESS, pNIFInfo->CheckUnicast());
    ASSERT_TRUE(pManager->user.WaitFor("OnCheckUnicast", 1));
    EXPECT_STREQ("10.204.0.2", pNIFInfo->GetPropertyString("IPAddress").GetBuffer());
    EXPECT_EQ(RNECM_RESULT_SUCCESS, pManager->ecm.ExecCheckPassword(pNIFInfo, CRNString("admin1")));
    EXPECT_EQ(2u, rnpc().Records("mfp", "00-0100-S").Size() + rnpc().Records("mfp", "00-0100-I").Size());
    EXPECT_TRUE(rnpc().Records("scanner").items.empty());
}

namespace
{
// The NIF's properties as "path=text" lines, in the tree's order.
void flatten(CRNProperty* pProperty, const std::string& strPath, std::vector<std::string>& lines)
{
    for (CRNPropertyIterator it = pProperty->GetChildIterator(); !it.IsEnd(); it.Next())
    {
        const std::string strChild = strPath + (strPath.empty() ? "" : ".") + it.Get()->GetName()->GetBuffer();
        lines.push_back(strChild + "=" + it.Get()->AsString().GetBuffer());
        flatten(it.Get(), strChild, lines);
    }
}
} // namespace

TEST_F(RNECMNetnsPosixTest, ANoisyNeighbourChangesNoNIFOfTheProbe)
{
    // The same whole probe on a quiet network, then with the neighbour answering every
    // request of the probe with every kind of junk: the NIF list is the same, key by key.
    // The keys are compared in order of name: a node's place in the tree is when it was
    // made, and on a busy machine an SLP answer may be merged before the reply of the list
    // information (NICVersionF) as well as after it.
    std::map<std::string, std::vector<std::string>> runs[2];
    RNTestSimulator neighbour;
    for (int nRun = 0; nRun < 2; ++nRun)
    {
        SCOPED_TRACE(nRun == 0 ? "quiet" : "noisy");
        if (nRun == 1)
        {
            ASSERT_TRUE(neighbour.Start("noisy_neighbour.py", {"--address", kNeighbour})) << neighbour.Error();
            SetUp();
        }
        RNECMTestTraceAll trace;
        start();
        ASSERT_TRUE(probeWhole(trace));
        EXPECT_EQ(3, pManager->ecm.GetNIFInfoList()->GetCount());
        for (const Device& device : kDevices)
        {
            CRNECMNIFInfo* pNIFInfo = pManager->ecm.FindNIFInfo(device.szMAC);
            if (pNIFInfo == nullptr)
                continue;
            std::vector<std::string>& lines = runs[nRun][device.szMAC];
            flatten(pNIFInfo->GetProperties(), "", lines);
            std::sort(lines.begin(), lines.end());
        }
        pManager.reset();
    }
    EXPECT_EQ(3u, runs[0].size());
    for (const auto& quiet : runs[0])
    {
        SCOPED_TRACE(quiet.first);
        EXPECT_LT(10u, quiet.second.size());
        ASSERT_EQ(1u, runs[1].count(quiet.first));
        EXPECT_EQ(quiet.second, runs[1][quiet.first]);
    }
    EXPECT_GE(neighbour.Control(R"({"cmd": "stats"})")["answered"].Int(), 4);
}
