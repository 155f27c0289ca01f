// Tests of CRNECMNIFInfo's machinery: owners, commands, result mapping, options, merging, properties.
// ctest-labels: threaded
#include "RNECMNIFInfo.h"
#include "RNECMTestSupport.h"
#include "RNProperty.h"
#include "RNSleep.h"
#include "RNVariant.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>

namespace
{
// Counts reports without looking at their results. The counter is atomic because the callbacks
// come from the command's thread while the test reads it. Reports other than these three are not
// counted.
class CReceiver : public IRNECMCallbackIF
{
public:
    void OnCheckUnicast(CRNECMNIFInfo* pNIFInfo, RNECM_RESULT eResult, bool bUnicast) override { ++nCalls; }
    void OnGetListInfo(CRNECMNIFInfo* pNIFInfo, RNECM_RESULT eResult) override { ++nCalls; }
    void OnGetDetail(CRNECMNIFInfo* pNIFInfo, RNECM_RESULT eResult) override { ++nCalls; }
    std::atomic<int> nCalls{0};
};
} // namespace

TEST(RNECMNIFInfoTest, ARecordWithoutOwnerStartsNothing)
{
    // Built directly and not by a manager, so there is nobody to run a command for it. Everything
    // that would start one has to fail at once.
    CRNECMNIFInfo nif;
    nif.SetPassword("kept");
    const std::function<RNECM_RESULT()> kCommands[] = {
        [&] { return nif.CheckUnicast(); },
        [&] { return nif.GetListInfo(); },
        [&] { return nif.GetDetail(); },
        [&] { return nif.GetStatus(); },
        [&] { return nif.GetStatusZCL(); },
        [&] { return nif.RebootPolling(); },
        [&] { return nif.CheckPassword("other"); },
        [&] { return nif.SetDetail("other", "new"); },
        [&] { return nif.FactReset("other"); },
    };
    for (const auto& command : kCommands)
        EXPECT_EQ(RNECM_RESULT_FAILED, command());
    // The refused commands were given other passwords. They must fail before storing them, or the
    // record would lose the password it had.
    EXPECT_STREQ("kept", nif.GetPassword().GetBuffer());
    EXPECT_STREQ("", nif.GetNewPassword().GetBuffer());
    EXPECT_FALSE(nif.IsRunning());
    EXPECT_EQ(RNECM_RESULT_FAILED, nif.StartCommandAsync(RNECM_COMMAND_CHECK_UNICAST, nullptr));
    // The refused commands must not have made a property tree either.
    EXPECT_EQ(nullptr, nif.getPropertyRoot());
}

TEST(RNECMNIFInfoTest, CommandsStartAtOnceAndOnlyRealOnesReport)
{
    RNECMTestManager manager;
    CRNECMNIFInfo* pNIFInfo = manager.ProbeOne("0026AB000001");
    ASSERT_NE(nullptr, pNIFInfo);
    g_ecmTestDevice.Reset();
    // Commands hold only its address, and it is destroyed before the manager, so no command may
    // still be running with it when the test ends.
    CReceiver receiver;
    std::atomic<bool> bAnswered(false);
    g_ecmTestDevice.On("CheckUnicast_Unicast",
                       [&](RNECMTestCallContext& context)
                       {
                           // Holds the answer back for up to 50. The flag checked right after the
                           // start can then only be false if StartCommandAsync returned without
                           // waiting for the device.
                           context.WaitForStop(50);
                           bAnswered.store(true);
                       });
    ASSERT_EQ(RNECM_RESULT_SUCCESS, pNIFInfo->StartCommandAsync(RNECM_COMMAND_CHECK_UNICAST, &receiver));
    EXPECT_FALSE(bAnswered.load());
    ASSERT_TRUE(RNECMWaitUntil([&] { return receiver.nCalls.load() == 1; }));
    // These values are accepted and run to their end, but they neither call the device nor report.
    // That is why both counts below stay at the 1 of the real command.
    for (RNECM_COMMAND eCommand :
         {static_cast<RNECM_COMMAND>(1), static_cast<RNECM_COMMAND>(4), static_cast<RNECM_COMMAND>(11)})
    {
        ASSERT_EQ(RNECM_RESULT_SUCCESS, pNIFInfo->StartCommandAsync(eCommand, &receiver));
        ASSERT_TRUE(manager.WaitIdle(pNIFInfo));
    }
    RNSleep(30);
    EXPECT_EQ(1, receiver.nCalls.load());
    EXPECT_EQ(1u, g_ecmTestDevice.Calls().size());
}

TEST(RNECMNIFInfoTest, ANewCommandReplacesTheRunningOne)
{
    RNECMTestManager manager;
    CRNECMNIFInfo* pNIFInfo = manager.ProbeOne("0026AB000001");
    ASSERT_NE(nullptr, pNIFInfo);
    g_ecmTestDevice.Reset();
    // A GetListInfo whose answer is late: the GetDetail started meanwhile stops it, and only
    // GetDetail reports.
    g_ecmTestDevice.On("GetListInfo_Unicast", [](RNECMTestCallContext& context) { context.WaitForStop(); });
    ASSERT_EQ(RNECM_RESULT_SUCCESS, pNIFInfo->GetListInfo());
    // The read must be waiting inside the device before it is replaced. Otherwise GetDetail could
    // take over before GetListInfo had sent anything, and the stop of a running list would go
    // untested.
    ASSERT_TRUE(g_ecmTestDevice.WaitForCalls(1));
    ASSERT_EQ(RNECM_RESULT_SUCCESS, pNIFInfo->GetDetail());
    ASSERT_TRUE(manager.user.WaitFor("OnGetDetail", 1));
    EXPECT_EQ(RNECM_RESULT_SUCCESS, manager.user.Events("OnGetDetail")[0].nResult);
    // A body that ends stopped reports nothing either.
    g_ecmTestDevice.On("GetDetail_Unicast", [](RNECMTestCallContext&)
                       { throw new ERNStopFunctionException("RNECMTest", "RNECMNIFInfoTest", __LINE__); });
    // Nobody stops this one: the body itself ends with the stop exception. It has to be treated
    // like a command stopped from outside, so the count of GetDetail reports stays at 1.
    ASSERT_EQ(RNECM_RESULT_SUCCESS, pNIFInfo->GetDetail());
    ASSERT_TRUE(manager.WaitIdle(pNIFInfo));
    RNSleep(30);
    EXPECT_TRUE(manager.user.Events("OnGetListInfo").empty());
    EXPECT_EQ(1u, manager.user.Events("OnGetDetail").size());
}

TEST(RNECMNIFInfoTest, ModuleExceptionsMapToResults)
{
    typedef std::function<void()> Raise;
    const Raise kTimeout = [] { RNECMTestDevice::Timeout(); };
    const Raise kCommunication = [] { RNECMTestDevice::Communication(); };
    // Captures by value, since the returned function runs long after the parameters have gone. The
    // protocol text is kept only as a pointer, so callers must pass a literal.
    const auto error = [](RN_LONG nCode, const char* szProtocol)
    { return Raise([=] { RNECMTestDevice::ErrorResult(nCode, szProtocol); }); };
    const struct
    {
        const char* szList;
        Raise raise;
        RNECM_RESULT eResult;
    } kCases[] = {
        {"GetLockStatus_Unicast", kTimeout, RNECM_RESULT_TIMEOUT},
        {"GetLockStatus_Unicast", kCommunication, RNECM_RESULT_COMMUNICATION_ERROR},
        {"GetLockStatus_Unicast", error(0xFFFF, "RNPC(00-0105 G)"), RNECM_RESULT_NOT_SUPPORTED},
        {"GetLockStatus_Unicast", error(0x1000, "RNPC(00-0100 I)"), RNECM_RESULT_REQUEST_ERROR},
        {"GetLockStatus_Unicast",
         [] { throw new ERNStopFunctionException("RNECMTest", "RNECMNIFInfoTest", __LINE__); },
         RNECM_RESULT_STOP_FUNCTION},
        {"GetLockStatus_Unicast",
         [] { throw new ERNInvalidParamException("RNECMTest", "RNECMNIFInfoTest", __LINE__); },
         RNECM_RESULT_FAILED},
        {"GetLockStatus_Unicast", [] { throw 5; }, RNECM_RESULT_FAILED},
        {"Unlock_Unicast", error(0x1000, "RNPC(00-0100 I)"), RNECM_RESULT_PASSWORD_ERROR},
        {"Unlock_Unicast", error(0x2000, "RNPC(00-0100 S)"), RNECM_RESULT_LOCK_ERROR},
        {"Unlock_Unicast", error(0x3000, "RNPC(00-0100 I)"), RNECM_RESULT_BUSY_ERROR},
        {"Unlock_Unicast", error(0x1000, "RNPC(00-0101 I)"), RNECM_RESULT_REQUEST_ERROR},
        {"Unlock_Unicast", error(0x1001, "RNPC(00-0100 I)"), RNECM_RESULT_REQUEST_ERROR},
        {"Unlock_Unicast", error(0xFFFF, "RNPC(00-0100 I)"), RNECM_RESULT_NOT_SUPPORTED},
        {"Lock_Unicast", error(0x1000, "RNPC(00-0100 I)"), RNECM_RESULT_REQUEST_ERROR},
    };
    RNECMTestManager manager;
    CRNECMNIFInfo* pNIFInfo = manager.ProbeOne("0026AB000001");
    ASSERT_NE(nullptr, pNIFInfo);
    for (const auto& entry : kCases)
    {
        g_ecmTestDevice.Reset();
        const Raise raise = entry.raise;
        g_ecmTestDevice.On(entry.szList, [raise](RNECMTestCallContext&) { raise(); });
        // One password check passes through all the lists in the table, so a single call is enough
        // to reach whichever step is scripted to fail.
        EXPECT_EQ(entry.eResult, manager.ecm.ExecCheckPassword(pNIFInfo, CRNString("pw"))) << entry.szList;
    }
}

TEST(RNECMNIFInfoTest, ACommandWhoseFunctionIsMissingFails)
{
    RNECMTestTraceAll trace;
    // This directory holds only part of the function definitions. ProbeOne is not used here
    // because the probe cannot complete, so the steps are done by hand and the trace tells when
    // the chain has ended.
    RNECMTestManager manager(
        std::map<std::string, std::string>{{"Initialize.RootDir", RN_ECM_TEST_DATA "/define-partial"}});
    ASSERT_EQ(RNECM_RESULT_SUCCESS, manager.ecm.Probe());
    ASSERT_TRUE(g_ecmTestDevice.Answer("RNPC_for_UDP", {{"MACAddress", "0026AB000001"}}));
    // The probe's own GetListInfo finds no function and ends the chain.
    ASSERT_TRUE(RNECMWaitUntil([&] { return trace.Contains("execGetListInfoRNPC(): Command error!"); }));
    CRNECMNIFInfo* pNIFInfo = manager.ecm.FindNIFInfo("0026AB000001");
    ASSERT_NE(nullptr, pNIFInfo);
    ASSERT_TRUE(manager.WaitIdle(pNIFInfo));
    // The start still succeeds. The missing function is noticed only in the command's body, so the
    // failure arrives in the report.
    ASSERT_EQ(RNECM_RESULT_SUCCESS, pNIFInfo->GetDetail());
    ASSERT_TRUE(manager.user.WaitFor("OnGetDetail", 1));
    EXPECT_EQ(RNECM_RESULT_FAILED, manager.user.Events("OnGetDetail")[0].nResult);
    // The device was found and its record exists, but the chain broke off at GetListInfo, before
    // the point where the probe would be reported.
    EXPECT_TRUE(manager.user.Events("OnProbe").empty());
}

TEST(RNECMNIFInfoTest, ACommandWhosePacketListIsMissingFails)
{
    RNECMTestManager manager;
    CRNECMNIFInfo* pNIFInfo = manager.ProbeOne("0026AB000001");
    ASSERT_NE(nullptr, pNIFInfo);
    g_ecmTestDevice.Reset();
    // A list that the module library does not hold would run nothing: it is no success.
    g_ecmTestDevice.SetPacketCount("GetDetail_Unicast", 0);
    ASSERT_EQ(RNECM_RESULT_SUCCESS, pNIFInfo->GetDetail());
    ASSERT_TRUE(manager.user.WaitFor("OnGetDetail", 1));
    EXPECT_EQ(RNECM_RESULT_FAILED, manager.user.Events("OnGetDetail")[0].nResult);
    // The failure is decided before the device is called at all.
    EXPECT_TRUE(g_ecmTestDevice.Calls().empty());
}

TEST(RNECMNIFInfoTest, FunctionsRunWithTheCommandsTimeoutAndRetries)
{
    RNECMTestManager manager;
    CRNECMNIFInfo* pNIFInfo = manager.ProbeOne("0026AB000001");
    ASSERT_NE(nullptr, pNIFInfo);
    // The option counts repeats while the call gets the number of attempts, one more: "3" gives 4
    // and "0" gives 1. Text that is no number counts as 0, so the function still runs once.
    const struct
    {
        const char* szRetry;
        int nRetry;
    } kCases[] = {{"3", 4}, {"0", 1}, {"abc", 1}};
    for (const auto& entry : kCases)
    {
        g_ecmTestDevice.Reset();
        ASSERT_TRUE(manager.ecm.SetProperty("Option.Retry.CheckUnicastPacket", entry.szRetry));
        ASSERT_TRUE(manager.ecm.SetPropertyInt("Option.Timeout.CheckUnicastPacket", 1234));
        ASSERT_EQ(RNECM_RESULT_SUCCESS, pNIFInfo->CheckUnicast());
        // The command has to be over before its calls are read, and before the next round resets
        // the device and changes the options.
        ASSERT_TRUE(manager.WaitIdle(pNIFInfo));
        const std::vector<RNECMTestCall> calls = g_ecmTestDevice.Calls();
        ASSERT_EQ(1u, calls.size());
        // The function called has a name of its own, unlike the packet list CheckUnicast_Unicast
        // that the other tests script.
        EXPECT_EQ("CheckUnicast_RNPC_Unicast", calls[0].strFunction);
        EXPECT_EQ(entry.nRetry, calls[0].nRetry) << entry.szRetry;
        EXPECT_EQ(1234, calls[0].nTimeout);
        // The body runs on another thread than the one that started the command.
        EXPECT_NE(RNGetCurrentThreadId(), calls[0].nThreadId);
    }
}

TEST(RNECMNIFInfoTest, MergingTakesTheNewerRecordsFlags)
{
    CRNECMNIFInfo kept;
    CRNECMNIFInfo newer;
    newer.SetMACAddress("0026AB000001");
    newer.SetProbeType(2);
    newer.SetProbed(true);
    kept.SetProbeType(4);
    // The record had no address, so it takes the newer one's, and it takes over the probed flag
    // too. The probe type stays at 4, since the 2 of the newer record does not lower it.
    kept.MargeFrom(&newer);
    EXPECT_STREQ("0026AB000001", kept.GetMACAddress().GetBuffer());
    EXPECT_EQ(4, kept.GetProbeType());
    EXPECT_TRUE(kept.IsProbed());
    EXPECT_FALSE(kept.IsUnicast());

    CRNECMNIFInfo other;
    other.SetMACAddress("0026AB000002");
    other.SetProbeType(4);
    // The other way round: an address already set is kept, while the probe type rises from 2 to 4.
    // Both merges end at the higher type, not at a combination of the two.
    newer.MargeFrom(&other);
    EXPECT_STREQ("0026AB000001", newer.GetMACAddress().GetBuffer());
    EXPECT_EQ(4, newer.GetProbeType());
}

TEST(RNECMNIFInfoTest, ALaterAnswerMergedDuringABodyGoesInWhenTheBodyEnds)
{
    // The probe session merges a later answer while the record's body reads and writes the
    // tree on its own thread: the body sees its tree unchanged, and the answer's tree is in
    // it, beside what the body wrote, once the end is reported.
    RNECMTestManager manager;
    CRNECMNIFInfo* pNIFInfo = manager.ProbeOne("0026AB000001");
    ASSERT_NE(nullptr, pNIFInfo);
    ASSERT_TRUE(pNIFInfo->SetPropertyString("Device.Model", "first"));
    g_ecmTestDevice.Reset();
    std::atomic<bool> bMerged(false);
    // Not atomic: the handler writes it on the command's thread, and the test reads it only after
    // the report that follows.
    std::string strSeenAfterMerge;
    g_ecmTestDevice.On("GetListInfo_Unicast",
                       [&](RNECMTestCallContext& context)
                       {
                           // Keeps the body in the middle of its work until the merge has been
                           // made. MargeFrom must therefore not wait for the body to end, or the
                           // two would wait for each other.
                           ASSERT_TRUE(RNECMWaitUntil([&] { return bMerged.load(); }));
                           strSeenAfterMerge = pNIFInfo->GetPropertyString("Device.Model").GetBuffer();
                           context.SetProperty("Device.Status", "read");
                       });
    ASSERT_EQ(RNECM_RESULT_SUCCESS, pNIFInfo->GetListInfo());
    // The merge below must meet a running body. Before this call has arrived the command might not
    // have reached its list yet.
    ASSERT_TRUE(g_ecmTestDevice.WaitForCalls(1));
    CRNECMNIFInfo* pNewer = static_cast<CRNECMNIFInfo*>(manager.ecm.GetApi()->CreateTarget());
    ASSERT_TRUE(pNewer->SetPropertyString("Device.Model", "newer"));
    ASSERT_TRUE(pNewer->SetPropertyString("Device.Location", "hall"));
    pNIFInfo->MargeFrom(pNewer);
    // Released while the merge is still pending. The values must come through all the same, so the
    // record may not hold on to the other one until the body ends.
    pNewer->Release(true);
    bMerged.store(true);
    // Nothing waits for idle here: the pending tree has to be in place by the time the report
    // arrives, so that a user reading the record in answer to it sees the merged values.
    ASSERT_TRUE(manager.user.WaitFor("OnGetListInfo", 1));
    EXPECT_EQ("first", strSeenAfterMerge);
    EXPECT_STREQ("newer", pNIFInfo->GetPropertyString("Device.Model").GetBuffer());
    EXPECT_STREQ("hall", pNIFInfo->GetPropertyString("Device.Location").GetBuffer());
    EXPECT_STREQ("read", pNIFInfo->GetPropertyString("Device.Status").GetBuffer());
    // With no body running the merge goes in at once.
    ASSERT_TRUE(manager.WaitIdle(pNIFInfo));
    pNewer = static_cast<CRNECMNIFInfo*>(manager.ecm.GetApi()->CreateTarget());
    ASSERT_TRUE(pNewer->SetPropertyString("Device.Model", "third"));
    pNIFInfo->MargeFrom(pNewer);
    pNewer->Release(true);
    EXPECT_STREQ("third", pNIFInfo->GetPropertyString("Device.Model").GetBuffer());
}

TEST(RNECMNIFInfoTest, PropertyReadsNeverMakeTheTree)
{
    RNECMTestManager manager;
    ASSERT_EQ(RNECM_RESULT_SUCCESS, manager.eInitialize);
    // Created through the manager's API, so this record has an owner but no tree yet. The test
    // owns it and has to release it at the end.
    CRNECMNIFInfo* pNIFInfo = static_cast<CRNECMNIFInfo*>(manager.ecm.GetApi()->CreateTarget());
    CRNVariant value;
    // Reading finds nothing and must leave the root null. A read that made the tree would change
    // the record behind the caller's back.
    EXPECT_FALSE(pNIFInfo->GetPropertyValue("LAN.UnicastFlag", value));
    EXPECT_STREQ("", pNIFInfo->GetPropertyString("LAN.UnicastFlag").GetBuffer());
    EXPECT_EQ(nullptr, pNIFInfo->getPropertyRoot());
    value.SetInt(7);
    // The first write makes the tree, together with the level A on the way to B.
    ASSERT_TRUE(pNIFInfo->SetPropertyValue("A.B", value));
    EXPECT_NE(nullptr, pNIFInfo->getPropertyRoot());
    CRNVariant read;
    ASSERT_TRUE(pNIFInfo->GetPropertyValue("A.B", read));
    EXPECT_EQ(7, read.AsLong(0));
    ASSERT_TRUE(pNIFInfo->SetPropertyString("A.C", "text"));
    EXPECT_STREQ("text", pNIFInfo->GetPropertyString("A.C").GetBuffer());
    // A number can be read back as text: the 7 written above comes out as "7".
    EXPECT_STREQ("7", pNIFInfo->GetPropertyString("A.B").GetBuffer());
    // A path with an empty name in the middle is refused and not taken for A.B, which does exist.
    EXPECT_FALSE(pNIFInfo->GetPropertyValue("A..B", read));
    pNIFInfo->Release(true);
}
