// Tests of CRNECMProbeInstance: one NIF per MAC address, ranks and merges, rejected answers.
// ctest-labels: threaded
#include "RNECMProbeInstance.h"
#include "RNECMTestSupport.h"
#include "RNSleep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace
{
// Feeds probe answers through the shared g_ecmTestDevice and checks the manager's NIF list, the
// user's OnProbe events and the lists sent to the device. An answer creates a NIF, merges into the
// one with the same MAC address, or is destroyed. A newly listed NIF then goes through
// CheckUnicast and GetListInfo before the user hears of it. Because that chain takes time, the
// tests wait for a NIF count, an event count or a call count before they assert. Ranks decide
// merges, and the last test pins them down without a manager.
size_t countOf(const std::vector<std::string>& lists, const std::string& strList)
{
    return static_cast<size_t>(std::count(lists.begin(), lists.end(), strList));
}

// Answers and waits until the session has dealt with the answer's NIF (kept or destroyed).
bool answerAndSettle(RNECMTestManager& manager, const std::string& strChild,
                     const std::map<std::string, std::string>& properties, int nExpectedCount)
{
    // Answer fails while no probe is running, so there would be nothing to wait for.
    if (!g_ecmTestDevice.Answer(strChild, properties))
        return false;
    return RNECMWaitUntil([&] { return manager.ecm.GetNIFInfoList()->GetCount() == nExpectedCount; });
}
} // namespace

TEST(RNECMProbeInstanceTest, ThreeDevicesGiveOneNIFEach)
{
    RNECMTestManager manager;
    ASSERT_EQ(RNECM_RESULT_SUCCESS, manager.eInitialize);
    ASSERT_EQ(RNECM_RESULT_SUCCESS, manager.ecm.Probe());
    for (const char* szMAC : {"0026AB000001", "0026AB000002", "0026AB000003"})
        ASSERT_TRUE(g_ecmTestDevice.Answer("RNPC_for_UDP", {{"MACAddress", szMAC}}));
    // Three OnProbe events mean that each chain has run to its end, so the list counts below are
    // final.
    ASSERT_TRUE(manager.user.WaitFor("OnProbe", 3));
    EXPECT_EQ(3, manager.ecm.GetNIFInfoList()->GetCount());
    // A set of pointers drops repeats: three events for one NIF would leave a size of 1 instead of
    // 3.
    std::set<CRNECMNIFInfo*> reported;
    for (const RNECMTestEvent& event : manager.user.Events("OnProbe"))
    {
        reported.insert(event.pNIFInfo);
        EXPECT_TRUE(event.bUnicast);
        EXPECT_TRUE(event.pNIFInfo->IsListInfoCompleted());
        EXPECT_EQ(2, event.pNIFInfo->GetProbeType());
    }
    EXPECT_EQ(3u, reported.size());
    const std::vector<std::string> lists = g_ecmTestDevice.Lists();
    // One CheckUnicast and one GetListInfo per device, and no repeats, make three of each.
    EXPECT_EQ(3u, countOf(lists, "CheckUnicast_Unicast"));
    EXPECT_EQ(3u, countOf(lists, "GetListInfo_Unicast"));
    EXPECT_EQ(nullptr, manager.ecm.FindNIFInfo("0026AB000004"));
    // MAC texts are keys byte by byte.
    ASSERT_TRUE(answerAndSettle(manager, "RNPC_for_UDP", {{"MACAddress", "0026ab000001"}}, 4));
    EXPECT_NE(manager.ecm.FindNIFInfo("0026ab000001"), manager.ecm.FindNIFInfo("0026AB000001"));
}

TEST(RNECMProbeInstanceTest, LaterAnswersMergeByRank)
{
    // nType is the rank left after both answers. A second answer merges when its rank is equal or
    // higher: 1 then 4 merges and leaves 4, 4 then 1 is dropped and leaves 4, and 2 then 2 merges.
    // "Other" is no known kind, so even the lowest rank, 1, merges over it.
    const struct
    {
        const char* szFirst;
        const char* szSecond;
        int nType;
        bool bMerged;
        bool bFoundByUDP;
    } kCases[] = {
        {"RNPC_for_UDP_Subnet", "SLP", 4, true, false},
        {"SLP", "RNPC_for_UDP_Subnet", 4, false, false},
        {"SLP_for_Subnet", "SLP_for_Subnet1dot1", 4, true, false},
        {"RNPC_for_UDP", "RNPC_for_UDP", 2, true, true},
        {"RNPC_for_UDP_Subnet", "RNPC_for_UDP", 2, true, true},
        {"Other", "RNPC_for_UDP_Subnet", 1, true, false},
    };
    for (const auto& entry : kCases)
    {
        const std::string strCase = std::string(entry.szFirst) + " then " + entry.szSecond;
        // Declared before the manager, so it is destroyed after it and still exists while the
        // manager shuts down. A new one for each case keeps the traces of the cases apart.
        RNECMTestTraceAll trace;
        RNECMTestManager manager;
        ASSERT_EQ(RNECM_RESULT_SUCCESS, manager.ecm.Probe());
        // Both answers carry From, which shows whose value won. Only the second carries Extra,
        // which shows whether a merge adds new properties.
        ASSERT_TRUE(
            g_ecmTestDevice.Answer(entry.szFirst, {{"MACAddress", "0026AB000001"}, {"From", "first"}}));
        ASSERT_TRUE(manager.user.WaitFor("OnProbe", 1)) << strCase;
        CRNECMNIFInfo* pKept = manager.ecm.FindNIFInfo("0026AB000001");
        // False even where the first answer is RNPC_for_UDP: the flag turns true only when a later
        // RNPC_for_UDP answer merges.
        EXPECT_FALSE(pKept->IsFoundByUDPProbe()) << strCase;
        ASSERT_TRUE(answerAndSettle(manager, entry.szSecond,
                                    {{"MACAddress", "0026AB000001"}, {"From", "second"}, {"Extra", "x"}}, 1))
            << strCase;
        // A merge changes the listed NIF in place, so pointers the user already holds stay valid.
        EXPECT_EQ(pKept, manager.ecm.FindNIFInfo("0026AB000001")) << strCase;
        EXPECT_EQ(entry.nType, pKept->GetProbeType()) << strCase;
        EXPECT_EQ(entry.bFoundByUDP, pKept->IsFoundByUDPProbe()) << strCase;
        EXPECT_EQ(entry.bMerged ? "second" : "first",
                  std::string(pKept->GetPropertyString("From").GetBuffer()))
            << strCase;
        EXPECT_EQ(entry.bMerged ? "x" : "", std::string(pKept->GetPropertyString("Extra").GetBuffer()))
            << strCase;
        // A dropped answer is known by this trace. The text must match the manager's, spelling
        // included.
        EXPECT_EQ(!entry.bMerged, trace.Contains("CRNECM::OnProbe : Destroy NIFInfo(Marge)")) << strCase;
        // Only the first answer is queried and reported.
        EXPECT_EQ(1u, countOf(g_ecmTestDevice.Lists(), "CheckUnicast_Unicast")) << strCase;
        // An event that must not come cannot be waited for, so a late second OnProbe gets a short
        // time to show up.
        RNSleep(20);
        EXPECT_EQ(1u, manager.user.Events("OnProbe").size()) << strCase;
    }
}

TEST(RNECMProbeInstanceTest, AnswersWithoutAMACAddressOrFromAnotherAddressAreDestroyed)
{
    RNECMTestTraceAll trace;
    RNECMTestManager manager;
    ASSERT_EQ(RNECM_RESULT_SUCCESS, manager.ecm.Probe());
    // A missing MACAddress and an empty one are rejected on separate paths, each with its own
    // trace.
    ASSERT_TRUE(answerAndSettle(manager, "SLP", {{"IPAddress", "192.0.2.10"}}, 0));
    EXPECT_TRUE(trace.Contains("CRNECM::OnProbe : Destroy NIFInfo(MACAddress not found)"));
    ASSERT_TRUE(answerAndSettle(manager, "SLP", {{"MACAddress", ""}}, 0));
    EXPECT_TRUE(trace.Contains("CRNECM::OnProbe : Destroy NIFInfo(invalid MACCAddress)"));
    // An answer that names another address than the one it came from is no device's.
    for (const char* szNamed : {"RNPC.00_0000.IPAddress", "SLP.IPAddress"})
    {
        ASSERT_TRUE(answerAndSettle(
            manager, "RNPC_for_UDP",
            {{"MACAddress", "0026AB000001"}, {"IPAddress", "192.0.2.10"}, {szNamed, "192.0.2.11"}}, 0))
            << szNamed;
    }
    EXPECT_TRUE(trace.Contains("CRNECM::OnProbe : Destroy NIFInfo(IPAddress is not the sender)"));
    // Rejected answers must not start the chain, so the device has seen no call at all.
    EXPECT_TRUE(g_ecmTestDevice.Calls().empty());
    // The same MAC address is accepted once both addresses agree, so the rejections above came
    // from the address and left nothing behind that blocks the device.
    ASSERT_TRUE(answerAndSettle(manager, "RNPC_for_UDP",
                                {{"MACAddress", "0026AB000001"},
                                 {"IPAddress", "192.0.2.10"},
                                 {"RNPC.00_0000.IPAddress", "192.0.2.10"}},
                                1));
}

TEST(RNECMProbeInstanceTest, ANIFInStateDropsLaterAnswers)
{
    RNECMTestManager manager;
    // Starts at rank 1, so the SLP answer of rank 4 would merge if the state flag did not prevent
    // it.
    CRNECMNIFInfo* pKept = manager.ProbeOne("0026AB000001", "RNPC_for_UDP_Subnet");
    ASSERT_NE(nullptr, pKept);
    pKept->setStateFlag(true);
    ASSERT_TRUE(answerAndSettle(manager, "SLP", {{"MACAddress", "0026AB000001"}, {"Extra", "x"}}, 1));
    EXPECT_EQ(1, pKept->GetProbeType());
    EXPECT_STREQ("", pKept->GetPropertyString("Extra").GetBuffer());
}

TEST(RNECMProbeInstanceTest, AFailedCheckUnicastEndsTheChainQuietly)
{
    RNECMTestManager manager;
    // Both ways must fail: the broadcast form is tried after the unicast one, and the chain ends
    // only when neither gets through.
    g_ecmTestDevice.On("CheckUnicast_Unicast",
                       [](RNECMTestCallContext&) { RNECMTestDevice::Communication(); });
    g_ecmTestDevice.On("CheckUnicast_Broadcast",
                       [](RNECMTestCallContext&) { RNECMTestDevice::Communication(); });
    ASSERT_EQ(RNECM_RESULT_SUCCESS, manager.ecm.Probe());
    ASSERT_TRUE(g_ecmTestDevice.Answer("RNPC_for_UDP", {{"MACAddress", "0026AB000001"}}));
    ASSERT_TRUE(g_ecmTestDevice.WaitForCalls(2));
    CRNECMNIFInfo* pNIFInfo = manager.ecm.FindNIFInfo("0026AB000001");
    ASSERT_NE(nullptr, pNIFInfo);
    // The second call has only begun when WaitForCalls returns, so the NIF must be idle before the
    // lists are compared.
    ASSERT_TRUE(manager.WaitIdle(pNIFInfo));
    RNSleep(30);
    // GetListInfo_Unicast is absent, so the chain stopped at the failed check.
    EXPECT_EQ((std::vector<std::string>{"CheckUnicast_Unicast", "CheckUnicast_Broadcast"}),
              g_ecmTestDevice.Lists());
    // The user is told nothing, not even of an error, yet the NIF stays in the list.
    EXPECT_TRUE(manager.user.Events().empty());
    EXPECT_EQ(1, manager.ecm.GetNIFInfoList()->GetCount());
}

TEST(RNECMProbeInstanceTest, StoppedProbesKeepTheirNIFsUntilTheNextProbe)
{
    RNECMTestManager manager;
    ASSERT_NE(nullptr, manager.ProbeOne("0026AB000001"));
    manager.ecm.StopProbe();
    EXPECT_FALSE(g_ecmTestDevice.IsProbing());
    EXPECT_FALSE(g_ecmTestDevice.Answer("RNPC_for_UDP", {{"MACAddress", "0026AB000002"}}));
    EXPECT_NE(nullptr, manager.ecm.FindNIFInfo("0026AB000001"));
    // A new Probe empties the list, so NIFs from the earlier probe must not be looked for after
    // this call.
    ASSERT_EQ(RNECM_RESULT_SUCCESS, manager.ecm.Probe());
    EXPECT_TRUE(g_ecmTestDevice.IsProbing());
    EXPECT_EQ(nullptr, manager.ecm.FindNIFInfo("0026AB000001"));
    EXPECT_EQ(0, manager.ecm.GetNIFInfoList()->GetCount());
}

TEST(RNECMProbeInstanceTest, ProbeBeforeInitializeFails)
{
    CRNECM ecm;
    EXPECT_EQ(RNECM_RESULT_INTERNAL_ERROR, ecm.Probe());
    EXPECT_EQ(nullptr, ecm.FindNIFInfo("0026AB000001"));
    // Must return normally although Initialize has never run.
    ecm.RemoveAllNIFInfo();
}

TEST(RNECMProbeInstanceTest, ProbeKindsRankByExactName)
{
    // Names are compared whole and with case: "probe.slp" and "Probe.SLP.Child" get rank 0 and an
    // empty type text.
    const struct
    {
        const char* szName;
        int nRank;
        const char* szType;
    } kCases[] = {
        {"Probe.SLP", 4, "SLP"},
        {"Probe.SLP_for_Subnet", 4, "SLP"},
        {"Probe.SLP_for_Subnet1dot1", 4, "SLP"},
        {"Probe.RNPC_for_UDP", 2, "RNPC(UDP)"},
        {"Probe.RNPC_for_UDP_Subnet", 1, "RNPC(Subnet Broadcast UDP)"},
        {"probe.slp", 0, ""},
        {"Probe.SLP.Child", 0, ""},
        {"", 0, ""},
    };
    for (const auto& entry : kCases)
    {
        // Starts as null so that the text comparison fails if RankOf leaves the type unset, even
        // for unknown names.
        const char* szType = nullptr;
        EXPECT_EQ(entry.nRank, CRNECMProbeInstance::RankOf(CRNString(entry.szName), &szType)) << entry.szName;
        EXPECT_STREQ(entry.szType, szType) << entry.szName;
    }
}
