// Tests of CRNECMNIFInfo's command bodies: CheckUnicast, the reads, SetDetail, FactReset and RebootPolling.
// ctest-labels: threaded
#include "RNECMNIFInfo.h"
#include "RNECMTestSupport.h"
#include "RNProperty.h"
#include "RNSleep.h"
#include "RNVariant.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
// A reported NIF whose command results the tests read from the user's reports.
class RNECMNIFInfoBodiesTest : public ::testing::Test
{
protected:
    // The probe in ProbeOne talks to the scripted device itself, so the Reset comes last. It drops
    // the probe's calls, and the call lists that a test compares hold only what the test caused.
    void SetUp() override
    {
        pNIFInfo = manager.ProbeOne("0026AB000001");
        ASSERT_NE(nullptr, pNIFInfo);
        g_ecmTestDevice.Reset();
    }
    // Runs the command and answers the result its completion reports.
    int run(const std::function<RNECM_RESULT()>& start, const char* szReport)
    {
        // Reports pile up in the user object for the whole test, so the count taken before the
        // start marks where the new one will land. For a second CheckUnicast in one test nBefore
        // is 1: the wait is for two reports and index 1 is read, not the old result at index 0.
        const size_t nBefore = manager.user.Events(szReport).size();
        // -1 stands for a command that did not start or never reported. It makes the caller's
        // comparison fail and keeps the index below from running past the end of the list.
        if (start() != RNECM_RESULT_SUCCESS || !manager.user.WaitFor(szReport, nBefore + 1))
            return -1;
        return manager.user.Events(szReport)[nBefore].nResult;
    }
    // Answers false for a property that is missing as well as for one that is unmodified. A test
    // that relies on false must first show that the property exists, as ReadsClearTheModifiedFlags
    // does by comparing its value.
    bool modified(const char* szPath)
    {
        CRNProperty* pProperty = pNIFInfo->getPropertyRoot()->FindByPath(szPath, false);
        return pProperty != nullptr && pProperty->IsModified();
    }

    // Switched on before any thread of the manager runs, and off after the last has ended.
    RNECMTestTraceAll trace;
    RNECMTestManager manager;
    // Borrowed from the manager, which found it by the probe. The tests do not release it, and it
    // must not be used after the manager has gone.
    CRNECMNIFInfo* pNIFInfo = nullptr;
};
} // namespace

TEST_F(RNECMNIFInfoBodiesTest, ADeviceThatAnswersOnlyByBroadcastGetsNoStatusRequest)
{
    // Only the unicast list is scripted to time out, and the broadcast that follows is answered.
    // That is why the command reports success while the unicast flag ends up false.
    g_ecmTestDevice.On("CheckUnicast_Unicast", [](RNECMTestCallContext&) { RNECMTestDevice::Timeout(); });
    EXPECT_EQ(0, run([&] { return pNIFInfo->CheckUnicast(); }, "OnCheckUnicast"));
    EXPECT_FALSE(pNIFInfo->IsUnicast());
    EXPECT_STREQ("false", pNIFInfo->GetPropertyString("LAN.UnicastFlag").GetBuffer());
    EXPECT_EQ(RNECM_RESULT_COMMUNICATION_ERROR,
              run([&] { return manager.ecm.GetStatus(pNIFInfo); }, "OnGetStatus"));
    // The first pair comes from CheckUnicast and the second from GetStatus, which checks the
    // address again before sending anything. As that check is again answered only by broadcast,
    // GetStatus_Unicast does not appear and the result is a communication error.
    EXPECT_EQ((std::vector<std::string>{"CheckUnicast_Unicast", "CheckUnicast_Broadcast",
                                        "CheckUnicast_Unicast", "CheckUnicast_Broadcast"}),
              g_ecmTestDevice.Lists());

    // A request error is not retried by broadcast, and the flag stays as it was.
    g_ecmTestDevice.Reset();
    // The part above left the flag false. A plain successful check turns it true first, so the
    // last expectation on the flag shows that an error keeps it and not that it was never set.
    ASSERT_EQ(0, run([&] { return pNIFInfo->CheckUnicast(); }, "OnCheckUnicast"));
    ASSERT_TRUE(pNIFInfo->IsUnicast());
    g_ecmTestDevice.On("CheckUnicast_Unicast",
                       [](RNECMTestCallContext&) { RNECMTestDevice::ErrorResult(0xF000); });
    EXPECT_EQ(RNECM_RESULT_REQUEST_ERROR, run([&] { return pNIFInfo->CheckUnicast(); }, "OnCheckUnicast"));
    EXPECT_TRUE(pNIFInfo->IsUnicast());
    EXPECT_EQ((std::vector<std::string>{"CheckUnicast_Unicast", "CheckUnicast_Unicast"}),
              g_ecmTestDevice.Lists());
}

TEST_F(RNECMNIFInfoBodiesTest, ReadsClearTheModifiedFlags)
{
    // Each row pairs a read with the report it ends in and the packet list it must run. A new read
    // command belongs here as a further row; GetStatusZCL is started through the manager object
    // instead of the record.
    const struct
    {
        std::function<RNECM_RESULT()> start;
        const char* szReport;
        const char* szList;
    } kReads[] = {
        {[&] { return pNIFInfo->GetListInfo(); }, "OnGetListInfo", "GetListInfo_Unicast"},
        {[&] { return pNIFInfo->GetDetail(); }, "OnGetDetail", "GetDetail_Unicast"},
        {[&] { return pNIFInfo->GetStatus(); }, "OnGetStatus", "GetStatus_Unicast"},
        {[&] { return manager.ecm.GetStatusZCL(pNIFInfo); }, "OnGetStatusZCL", "GetStatus_ZCL_Unicast"},
    };
    for (const auto& read : kReads)
    {
        g_ecmTestDevice.Reset();
        // The handler writes a property from within the packet list, as a real answer would. The
        // value has to arrive in the record's tree, yet must not count as a change made by the
        // user once the read is over.
        g_ecmTestDevice.On(read.szList,
                           [](RNECMTestCallContext& context) { context.SetProperty("Read.Value", "1"); });
        EXPECT_EQ(0, run(read.start, read.szReport)) << read.szList;
        // Only the last list is compared, because a status request can be preceded by a unicast
        // check, as the test above shows.
        EXPECT_EQ(read.szList, g_ecmTestDevice.Lists().back());
        EXPECT_STREQ("1", pNIFInfo->GetPropertyString("Read.Value").GetBuffer());
        EXPECT_FALSE(modified("Read.Value")) << read.szList;
        // Scripting the same list again replaces the earlier handler, so the second run of the
        // same read times out and the report has to carry that result.
        g_ecmTestDevice.On(read.szList, [](RNECMTestCallContext&) { RNECMTestDevice::Timeout(); });
        EXPECT_EQ(RNECM_RESULT_TIMEOUT, run(read.start, read.szReport)) << read.szList;
    }
}

TEST_F(RNECMNIFInfoBodiesTest, SetDetailUnlocksForTheWholeListAndLocksWithTheNewPassword)
{
    // The lock window grows with the number of packets in the list. Three packets give 60 here,
    // while the runs with no count set, further down, get 36.
    g_ecmTestDevice.SetPacketCount("SetDetail_Unicast", 3);
    ASSERT_TRUE(manager.ecm.SetPropertyInt("Option.Timeout.LockPacket", 2222));
    EXPECT_EQ(0, run([&] { return pNIFInfo->SetDetail("old", "new"); }, "OnSetDetail"));
    // The unlock, the list and the final lock share one window of 60, so the device stays open for
    // the whole list. The final lock has mode 0x01, unlike the 0x00 that follows a failed list.
    EXPECT_EQ((std::vector<RNECMTestStep>{
                  {"Unlock_Unicast", 0xF0, 60}, {"SetDetail_Unicast", 0xF0, 60}, {"Lock_Unicast", 0x01, 60}}),
              g_ecmTestDevice.Steps());
    const std::vector<RNECMTestCall> calls = g_ecmTestDevice.Calls();
    // The unlock needs the password the device still has, the list carries the new one, and the
    // lock after it must already use the new one. The lock also takes its timeout from the
    // LockPacket option, hence 2222.
    EXPECT_EQ("old", calls[0].strPassword);
    EXPECT_EQ("new", calls[1].strNewPassword);
    EXPECT_EQ("new", calls[2].strPassword);
    EXPECT_EQ(2222, calls[2].nTimeout);
    CRNVariant encryption;
    // A SetDetail without the switch must not create the property, so reading it fails here. After
    // the second half it exists and holds false.
    EXPECT_FALSE(pNIFInfo->GetPropertyValue("EncryptionMode", encryption));

    // With the encryption switched on, the lock says so and the switch is done with.
    g_ecmTestDevice.Reset();
    ASSERT_TRUE(pNIFInfo->SetPropertyString("EncryptionMode", "true"));
    EXPECT_EQ(0, run([&] { return pNIFInfo->SetDetail("new", "new"); }, "OnSetDetail"));
    // The mode is the 0x01 from above with 0x80 added. The window is back at 36 because Reset also
    // dropped the packet count of 3.
    EXPECT_EQ(0x81, g_ecmTestDevice.Calls().back().nLockMode);
    EXPECT_EQ(36, g_ecmTestDevice.Calls().back().nLockTimeout);
    ASSERT_TRUE(pNIFInfo->GetPropertyValue("EncryptionMode", encryption));
    EXPECT_FALSE(encryption.AsBool(true));
}

TEST_F(RNECMNIFInfoBodiesTest, AFailedSetDetailStillClosesTheDevice)
{
    g_ecmTestDevice.On("SetDetail_Unicast", [](RNECMTestCallContext&) { RNECMTestDevice::Timeout(); });
    EXPECT_EQ(RNECM_RESULT_TIMEOUT, run([&] { return pNIFInfo->SetDetail("old", "new"); }, "OnSetDetail"));
    // After the failed list the device is still unlocked, so a lock with mode 0x00 and window 0
    // closes it. It is sent with the old password, since the new one cannot be taken as set.
    EXPECT_EQ((std::vector<RNECMTestStep>{
                  {"Unlock_Unicast", 0xF0, 36}, {"SetDetail_Unicast", 0xF0, 36}, {"Lock_Unicast", 0x00, 0}}),
              g_ecmTestDevice.Steps());
    EXPECT_EQ("old", g_ecmTestDevice.Calls().back().strPassword);

    // A closing lock that fails itself does not hide the first error.
    g_ecmTestDevice.Reset();
    g_ecmTestDevice.On("SetDetail_Unicast",
                       [](RNECMTestCallContext&) { RNECMTestDevice::ErrorResult(0xF001); });
    g_ecmTestDevice.On("Lock_Unicast", [](RNECMTestCallContext&) { RNECMTestDevice::Timeout(); });
    EXPECT_EQ(RNECM_RESULT_REQUEST_ERROR,
              run([&] { return pNIFInfo->SetDetail("old", "new"); }, "OnSetDetail"));
    // Three calls prove that the closing lock was tried although the list had failed. The reported
    // result is still the list's request error and not the lock's timeout.
    EXPECT_EQ(3u, g_ecmTestDevice.Calls().size());

    // A failed unlock sends nothing more.
    g_ecmTestDevice.Reset();
    g_ecmTestDevice.On("Unlock_Unicast", [](RNECMTestCallContext&) { RNECMTestDevice::ErrorResult(0x1000); });
    EXPECT_EQ(RNECM_RESULT_PASSWORD_ERROR,
              run([&] { return pNIFInfo->SetDetail("old", "new"); }, "OnSetDetail"));
    EXPECT_EQ(1u, g_ecmTestDevice.Calls().size());
}

TEST_F(RNECMNIFInfoBodiesTest, AFailedLastLockKeepsTheCurrentPassword)
{
    // Unlock and list succeed and only the last lock stays unanswered. That lock is sent with the
    // new password, but the record takes a new password over only when the whole command has
    // succeeded, so it still holds the old one.
    g_ecmTestDevice.On("Lock_Unicast", [](RNECMTestCallContext&) { RNECMTestDevice::Timeout(); });
    EXPECT_EQ(RNECM_RESULT_TIMEOUT, run([&] { return pNIFInfo->SetDetail("old", "new"); }, "OnSetDetail"));
    EXPECT_EQ("new", g_ecmTestDevice.Calls().back().strPassword);
    EXPECT_STREQ("old", pNIFInfo->GetPassword().GetBuffer());
    // The handler is still in place, and FactReset sends its reset as a Lock_Unicast too. It
    // therefore times out as well and must leave the stored password alone.
    EXPECT_EQ(RNECM_RESULT_TIMEOUT, run([&] { return pNIFInfo->FactReset("old"); }, "OnFactReset"));
    EXPECT_STREQ("old", pNIFInfo->GetPassword().GetBuffer());
}

TEST_F(RNECMNIFInfoBodiesTest, FactResetUnlocksResetsAndLocksWithTheEmptyPassword)
{
    // The two options are set far apart so that the calls show which one counts. The window is
    // 3000 / 1000 = 3, and the first two calls carry 3000: the packet option of 1 does not shorten
    // them.
    ASSERT_TRUE(manager.ecm.SetPropertyInt("Option.Timeout.FactResetUnlock", 3000));
    ASSERT_TRUE(manager.ecm.SetPropertyInt("Option.Timeout.FactResetPacket", 1));
    EXPECT_EQ(0, run([&] { return pNIFInfo->FactReset("pw"); }, "OnFactReset"));
    // The reset itself is a Lock_Unicast with mode 0xFE, sent with the caller's password. Only the
    // plain lock after it uses the password the device has once it is reset, and the record then
    // stores that one.
    EXPECT_EQ((std::vector<RNECMTestStep>{
                  {"Unlock_Unicast", 0xF0, 3}, {"Lock_Unicast", 0xFE, 3}, {"Lock_Unicast", 0x00, 3}}),
              g_ecmTestDevice.Steps());
    const std::vector<RNECMTestCall> calls = g_ecmTestDevice.Calls();
    EXPECT_EQ("pw", calls[1].strPassword);
    EXPECT_EQ("", calls[2].strPassword);
    EXPECT_EQ(3000, calls[0].nTimeout);
    EXPECT_EQ(3000, calls[1].nTimeout);
    EXPECT_STREQ("", pNIFInfo->GetPassword().GetBuffer());
}

TEST_F(RNECMNIFInfoBodiesTest, RebootPollingWaitsForTheDeviceThenReadsItsList)
{
    // The limit is set on the record itself, not among the manager's options. It leaves room for
    // the repeated attempts scripted below.
    ASSERT_TRUE(pNIFInfo->SetPropertyString("Option.Timeout.RebootPollingMax", "5000"));
    std::atomic<int> nSilent(2);
    g_ecmTestDevice.On("RebootPolling",
                       [&](RNECMTestCallContext&)
                       {
                           // fetch_sub answers the value before the subtraction: 2 and 1 time out,
                           // 0 and everything below it answers. The counters are atomic because
                           // the handlers run on the command's thread.
                           if (nSilent.fetch_sub(1) > 0)
                               RNECMTestDevice::Timeout();
                       });
    std::atomic<int> nBroadcastOnly(1);
    g_ecmTestDevice.On("CheckUnicast_Unicast",
                       [&](RNECMTestCallContext&)
                       {
                           if (nBroadcastOnly.fetch_sub(1) > 0)
                               RNECMTestDevice::Timeout();
                       });
    std::atomic<int> nListFails(1);
    g_ecmTestDevice.On("GetListInfo_Unicast",
                       [&](RNECMTestCallContext&)
                       {
                           if (nListFails.fetch_sub(1) > 0)
                               RNECMTestDevice::Timeout();
                       });
    EXPECT_EQ(0, run([&] { return pNIFInfo->RebootPolling(); }, "OnRebootPolling"));
    // Two silent polls and one answered poll lead to the unicast check. It is answered only by
    // broadcast, which sends the command back to polling instead of on to the list. The second
    // check succeeds, and the list that times out once is simply asked for again.
    EXPECT_EQ((std::vector<RNECMTestStep>{{"RebootPolling", 0, 0},
                                          {"RebootPolling", 0, 0},
                                          {"RebootPolling", 0, 0},
                                          {"CheckUnicast_Unicast", 0, 0},
                                          {"CheckUnicast_Broadcast", 0, 0},
                                          {"RebootPolling", 0, 0},
                                          {"CheckUnicast_Unicast", 0, 0},
                                          {"GetListInfo_Unicast", 0, 0},
                                          {"GetListInfo_Unicast", 0, 0}}),
              g_ecmTestDevice.Steps());
    EXPECT_EQ("RebootPolling", g_ecmTestDevice.Calls()[0].strFunction);
    // The polling call carries -1 as its timeout, so the 5000 set above limits the command as a
    // whole and is not handed down to the single call.
    EXPECT_EQ(-1, g_ecmTestDevice.Calls()[0].nTimeout);
    EXPECT_TRUE(pNIFInfo->IsListInfoCompleted());
}

// The device does answer here, but only after a sleep of 3, which makes sure that some time has
// passed. An attempt that fitted into no measurable time could otherwise succeed. The late answer
// counts as a timeout and no unicast check follows.
TEST_F(RNECMNIFInfoBodiesTest, RebootPollingWithoutALimitEndsAtOnce)
{
    // Without its own limit the first attempt that takes any time is too late.
    g_ecmTestDevice.On("RebootPolling", [](RNECMTestCallContext&) { RNSleep(3); });
    EXPECT_EQ(RNECM_RESULT_TIMEOUT, run([&] { return pNIFInfo->RebootPolling(); }, "OnRebootPolling"));
    EXPECT_EQ(1u, g_ecmTestDevice.Calls().size());
    EXPECT_FALSE(pNIFInfo->IsListInfoCompleted());
}

TEST_F(RNECMNIFInfoBodiesTest, AStoppedRebootPollingEndsQuietly)
{
    // The limit is far longer than the test, so that only Stop can end the polling.
    ASSERT_TRUE(pNIFInfo->SetPropertyString("Option.Timeout.RebootPollingMax", "60000"));
    g_ecmTestDevice.On("RebootPolling", [](RNECMTestCallContext& context) { context.WaitForStop(); });
    ASSERT_EQ(RNECM_RESULT_SUCCESS, pNIFInfo->RebootPolling());
    // Stop must find the command inside its polling call. Stopped any earlier, it might never
    // reach the point that writes the trace lines expected below.
    ASSERT_TRUE(g_ecmTestDevice.WaitForCalls(1));
    pNIFInfo->Stop();
    // Checked with no wait in between: Stop returns only when the command has ended.
    EXPECT_FALSE(pNIFInfo->IsRunning());
    EXPECT_TRUE(trace.Contains("execRebootPollingRNPC() : Stop(RebootPolling)"));
    EXPECT_TRUE(trace.Contains("CRNECMNIFInfo::execRebootPollingRNPC() : Return Value = [19]"));
    // A missing report cannot be waited for, so a short sleep gives a wrong one the time to turn
    // up.
    RNSleep(30);
    EXPECT_TRUE(manager.user.Events("OnRebootPolling").empty());
}
