// Tests of CRNECM's NIF operations: status, synchronous commands, removal, unicast ranges, switches.
// ctest-labels: threaded
#include "RNCallbackInfo.h"
#include "RNECM.h"
#include "RNECMTestSupport.h"
#include "RNSleep.h"
#include "RNSubnetInfo.h"
#include "RNSubnetInfoList.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
// Sits at file scope because the framework takes countDelivery as a plain function pointer, which
// can't capture a test's locals. A test that reads it sets it to 0 first.
std::atomic<int> g_nDelivered(0);

// Counts the call and looks at none of its arguments, so a record may name a target that no longer
// exists.
int countDelivery(long lCallbackId, void* pCallbackParam, CRNCallbackInfo* pInfo)
{
    ++g_nDelivered;
    return 0;
}

CRNSubnetInfo subnet(const char* szAddress, const char* szMask)
{
    CRNSubnetInfo info;
    info.SetSubnetAddress(szAddress);
    info.SetSubnetMask(szMask);
    return info;
}
} // namespace

TEST(RNECMCommandsTest, CommandsOnNoNIFAnswerUnknownError)
{
    RNECMTestManager manager;
    ASSERT_EQ(RNECM_RESULT_SUCCESS, manager.eInitialize);
    EXPECT_EQ(RNECM_RESULT_UNKNOWN_ERROR, manager.ecm.GetStatus(nullptr));
    EXPECT_EQ(RNECM_RESULT_UNKNOWN_ERROR, manager.ecm.GetStatusZCL(nullptr));
    EXPECT_EQ(RNECM_RESULT_UNKNOWN_ERROR, manager.ecm.ExecCheckPassword(nullptr, CRNString("pw")));
    EXPECT_EQ(RNECM_RESULT_UNKNOWN_ERROR, manager.ecm.ExecUnlock(nullptr, CRNString("pw"), 1000));
    EXPECT_EQ(RNECM_RESULT_UNKNOWN_ERROR, manager.ecm.ExecLock(nullptr, CRNString("pw")));
    // An event that must not come can't be waited for, so a wrongly started command gets 20 ms to
    // show itself before both logs are checked.
    RNSleep(20);
    EXPECT_TRUE(manager.user.Events().empty());
    EXPECT_TRUE(g_ecmTestDevice.Calls().empty());
}

TEST(RNECMCommandsTest, StatusQueriesReturnAtOnceAndReportOnTheCallbackThread)
{
    RNECMTestManager manager;
    CRNECMNIFInfo* pNIFInfo = manager.ProbeOne("0026AB000001");
    ASSERT_NE(nullptr, pNIFInfo);
    // Keeps the device call busy for a while. With an instant answer the report could arrive
    // before the check that none has come yet, and that check would fail at random.
    g_ecmTestDevice.On("GetStatus_Unicast", [](RNECMTestCallContext& context) { context.WaitForStop(30); });
    ASSERT_EQ(RNECM_RESULT_SUCCESS, manager.ecm.GetStatus(pNIFInfo));
    EXPECT_TRUE(manager.user.Events("OnGetStatus").empty());
    ASSERT_TRUE(manager.user.WaitFor("OnGetStatus", 1));
    const RNECMTestEvent event = manager.user.Events("OnGetStatus")[0];
    EXPECT_EQ(pNIFInfo, event.pNIFInfo);
    // ProbeOne has already caused one OnProbe report, whose thread id serves as the reference for
    // the callback thread.
    EXPECT_EQ(manager.user.Events("OnProbe")[0].nThreadId, event.nThreadId);
    EXPECT_NE(RNGetCurrentThreadId(), event.nThreadId);
}

TEST(RNECMCommandsTest, RemovedNIFsLoseTheirUndeliveredCompletions)
{
    RNECMTestManager manager;
    ASSERT_EQ(RNECM_RESULT_SUCCESS, manager.ecm.Probe());
    ASSERT_TRUE(g_ecmTestDevice.Answer("RNPC_for_UDP", {{"MACAddress", "0026AB000001"}}));
    ASSERT_TRUE(g_ecmTestDevice.Answer("RNPC_for_UDP", {{"MACAddress", "0026AB000002"}}));
    ASSERT_TRUE(manager.user.WaitFor("OnProbe", 2));
    CRNECMNIFInfo* pFirst = manager.ecm.FindNIFInfo("0026AB000001");
    CRNECMNIFInfo* pSecond = manager.ecm.FindNIFInfo("0026AB000002");
    // A NIF can be reported while its own command thread is still finishing, so both are idle
    // before new commands start on them.
    ASSERT_TRUE(manager.WaitIdle(pFirst) && manager.WaitIdle(pSecond));
    // Inside the first report, the second NIF's completion is queued; the user removes it
    // before the callback thread comes to it.
    manager.user.SetOnEvent(
        [&](const RNECMTestEvent& event)
        {
            // The hook runs for every user event. Without this filter a report of the second NIF
            // would enter the removal again.
            if (event.strKind != "OnGetDetail" || event.pNIFInfo != pFirst)
                return;
            // The callback thread is inside this hook, so the completion can only wait in the
            // queue. WaitIdle has to come before the removal, or a running command would be
            // removed instead of a finished one with its report pending.
            pSecond->GetDetail();
            manager.WaitIdle(pSecond);
            manager.ecm.RemoveNIFInfo(pSecond);
        });
    ASSERT_EQ(RNECM_RESULT_SUCCESS, pFirst->GetDetail());
    // The removal happens on the callback thread, so the test polls the MAC lookup until the NIF
    // is gone. From then on pSecond must not be used.
    ASSERT_TRUE(RNECMWaitUntil([&] { return manager.ecm.FindNIFInfo("0026AB000002") == nullptr; }));
    RNSleep(30);
    // The single report is the first NIF's; a second one would be the removed NIF's queued
    // completion.
    ASSERT_EQ(1u, manager.user.Events("OnGetDetail").size());
    EXPECT_EQ(1, manager.ecm.GetNIFInfoList()->GetCount());

    // A NIF that never queued anything goes as well.
    CRNECMNIFInfo* pQuiet = static_cast<CRNECMNIFInfo*>(manager.ecm.GetApi()->CreateTarget());
    // Added by hand, this NIF has run no command and has no callback record, so removal must cope
    // with finding nothing queued. The count goes from 1 to 2 and back to 1.
    manager.ecm.GetNIFInfoList()->Add(pQuiet);
    ASSERT_EQ(2, manager.ecm.GetNIFInfoList()->GetCount());
    manager.ecm.RemoveNIFInfo(pQuiet);
    EXPECT_EQ(1, manager.ecm.GetNIFInfoList()->GetCount());
    // The probe started at the top of the test is still running here; the checks below expect this
    // call to end it as well as empty the list.
    manager.ecm.RemoveAllNIFInfo();
    EXPECT_EQ(0, manager.ecm.GetNIFInfoList()->GetCount());
    EXPECT_FALSE(g_ecmTestDevice.IsProbing());
    // Repeats the call with an empty list and no running probe, which must simply return.
    manager.ecm.RemoveAllNIFInfo();
}

// A NIF deleted with the manager's set-up leaves no trace: its address is not blocked for
// the records of the next set-up, where a new NIF may be given the same address.
TEST(RNECMCommandsTest, ATerminatedNIFsAddressIsFreeAgain)
{
    RNECMTestManager manager;
    CRNECMNIFInfo* pOld = manager.ProbeOne("0026AB000001");
    ASSERT_NE(nullptr, pOld);
    // Deletes the NIF, so pOld is only an address value from here on.
    manager.ecm.Terminate();
    const CRNECMPropertyMap properties = RNECMTestProperties();
    ASSERT_EQ(RNECM_RESULT_SUCCESS, manager.ecm.Initialize(&manager.user, nullptr, nullptr, &properties));
    ASSERT_EQ(RNECM_RESULT_SUCCESS, manager.ecm.Probe());
    // Has to precede the post, or a quick delivery would be wiped out and the wait below would
    // never see 1.
    g_nDelivered.store(0);
    // The old address stands for the new NIF that could be made there; it is only compared.
    manager.ecm.GetApi()->PostCallbackUser(nullptr, reinterpret_cast<CRNTarget*>(pOld), &countDelivery, 0,
                                           nullptr, nullptr);
    // If the address were still marked as removed, the record would be dropped, the count would
    // stay 0 and the wait would run out.
    EXPECT_TRUE(RNECMWaitUntil([] { return g_nDelivered.load() == 1; }));
}

TEST(RNECMCommandsTest, UnicastRangesAreKeptAsGiven)
{
    RNECMTestManager manager;
    ASSERT_EQ(RNECM_RESULT_SUCCESS, manager.eInitialize);
    CRNSubnetInfo first = subnet("192.168.1.20", "255.255.255.0");
    EXPECT_TRUE(manager.ecm.IsNewSubnet(&first));
    manager.ecm.AddUnicastRange(&first);
    // The same range given twice is kept twice, hence the count of 2. IsNewSubnet is a question
    // for the caller to ask; adding does not ask it.
    manager.ecm.AddUnicastRange(&first);
    EXPECT_EQ(2, manager.ecm.GetApi()->GetSubnetInfoList()->GetCount());
    const struct
    {
        const char* szAddress;
        const char* szMask;
        bool bNew;
    } kCases[] = {
        {"192.168.1.99", "255.255.255.0", false},
        {"192.168.0.1", "255.255.254.0", false},
        {"192.168.1.0", "255.255.255.128", true},
        {"10.0.0.1", "255.0.0.0", true},
    };
    for (const auto& entry : kCases)
    {
        CRNSubnetInfo candidate = subnet(entry.szAddress, entry.szMask);
        EXPECT_EQ(entry.bNew, manager.ecm.IsNewSubnet(&candidate)) << entry.szAddress << "/" << entry.szMask;
    }
    manager.ecm.ClearUnicastRanges();
    EXPECT_EQ(0, manager.ecm.GetApi()->GetSubnetInfoList()->GetCount());
    EXPECT_TRUE(manager.ecm.IsNewSubnet(&first));
}

TEST(RNECMCommandsTest, SwitchesReachTheFramework)
{
    RNECMTestManager manager;
    ASSERT_EQ(RNECM_RESULT_SUCCESS, manager.eInitialize);
    manager.ecm.EnableFunction("Probe.SLP", false);
    ASSERT_EQ(RNECM_RESULT_SUCCESS, manager.ecm.Probe());
    // With the switch off no SLP function takes the answer, while the next line shows that the
    // other probe function still accepts the same MAC address.
    EXPECT_FALSE(g_ecmTestDevice.Answer("SLP", {{"MACAddress", "0026AB000001"}}));
    EXPECT_TRUE(g_ecmTestDevice.Answer("RNPC_for_UDP", {{"MACAddress", "0026AB000001"}}));
    manager.ecm.EnableFunction("Probe.SLP", true);
    // The switch is followed by a new Probe before an SLP answer is expected to be taken.
    ASSERT_EQ(RNECM_RESULT_SUCCESS, manager.ecm.Probe());
    EXPECT_TRUE(g_ecmTestDevice.Answer("SLP", {{"MACAddress", "0026AB000001"}}));

    manager.ecm.SetConst("TTL_MULTI", "1", nullptr, nullptr);
    EXPECT_STREQ("1", manager.ecm.GetApi()->GetConst("TTL_MULTI", nullptr, nullptr).GetBuffer());
    // A failed cast gives null, so equality proves that the framework object really is the
    // manager's own API class.
    EXPECT_EQ(manager.ecm.GetApi(), dynamic_cast<CRNECMApi*>(manager.ecm.GetApi()));
    EXPECT_EQ(&manager.ecm, manager.ecm.GetApi()->GetOwner());
}
