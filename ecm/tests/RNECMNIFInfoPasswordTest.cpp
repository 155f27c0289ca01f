// Tests of CRNECMNIFInfo's password frame: check, unlock, lock, lock windows, where passwords go.
// ctest-labels: threaded
#include "RNECMNIFInfo.h"
#include "RNECMTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

TEST(RNECMNIFInfoPasswordTest, LockWindowsFollowTheOptionsAndTheCallersTime)
{
    RNECMTestManager manager;
    CRNECMNIFInfo* pNIFInfo = manager.ProbeOne("0026AB000001");
    ASSERT_NE(nullptr, pNIFInfo);
    CRNECM& ecm = manager.ecm;
    // The cases run in order on one record, and the order counts: the status request shows -1, -1
    // in the first check and 0, 0 in the second, which follows the first one's closing lock. A
    // case put in front changes what the later ones expect.
    const struct
    {
        const char* szCase;
        // CheckPassword takes its window from this option, divided by 1000 and rounded down: 12000
        // gives 12 and 5999 gives 5. ExecUnlock uses the caller's time instead and adds one: 12000
        // gives 13, while 999 and 0 both give 1, so even no time at all asks for a window.
        int nUnlockBase;
        std::function<RNECM_RESULT()> run;
        std::vector<RNECMTestStep> expected;
    } kCases[] = {
        {"check at 12000",
         12000,
         [&] { return ecm.ExecCheckPassword(pNIFInfo, CRNString("pw")); },
         {{"GetLockStatus_Unicast", -1, -1}, {"Unlock_Unicast", 0xF0, 12}, {"Lock_Unicast", 0, 0}}},
        {"check at 5999",
         5999,
         [&] { return ecm.ExecCheckPassword(pNIFInfo, CRNString("pw")); },
         {{"GetLockStatus_Unicast", 0, 0}, {"Unlock_Unicast", 0xF0, 5}, {"Lock_Unicast", 0, 0}}},
        {"unlock 12000",
         0,
         [&] { return ecm.ExecUnlock(pNIFInfo, CRNString("pw"), 12000); },
         {{"Unlock_Unicast", 0xF0, 13}}},
        {"unlock 999",
         0,
         [&] { return ecm.ExecUnlock(pNIFInfo, CRNString("pw"), 999); },
         {{"Unlock_Unicast", 0xF0, 1}}},
        {"unlock 0",
         0,
         [&] { return ecm.ExecUnlock(pNIFInfo, CRNString("pw"), 0); },
         {{"Unlock_Unicast", 0xF0, 1}}},
        {"lock", 0, [&] { return ecm.ExecLock(pNIFInfo, CRNString("pw")); }, {{"Lock_Unicast", 0, 0}}},
    };
    // The two timeouts differ so that a mix-up shows. These synchronous operations send every
    // packet with the UnlockPacket time, locks included, so 2222 must not turn up in any call.
    ASSERT_TRUE(ecm.SetPropertyInt("Option.Timeout.UnlockPacket", 1111));
    ASSERT_TRUE(ecm.SetPropertyInt("Option.Timeout.LockPacket", 2222));
    for (const auto& entry : kCases)
    {
        g_ecmTestDevice.Reset();
        ASSERT_TRUE(ecm.SetPropertyInt("Option.Timeout.UnlockBase", entry.nUnlockBase));
        EXPECT_EQ(RNECM_RESULT_SUCCESS, entry.run()) << entry.szCase;
        EXPECT_EQ(entry.expected, g_ecmTestDevice.Steps()) << entry.szCase;
        for (const RNECMTestCall& call : g_ecmTestDevice.Calls())
        {
            EXPECT_EQ(1111, call.nTimeout) << entry.szCase;
            EXPECT_EQ("pw", call.strPassword) << entry.szCase;
        }
    }
    // The synchronous operations report nothing.
    EXPECT_TRUE(manager.user.Events("OnCheckPassword").empty());
}

TEST(RNECMNIFInfoPasswordTest, ARefusedOrSilentStepEndsTheCheck)
{
    RNECMTestManager manager;
    CRNECMNIFInfo* pNIFInfo = manager.ProbeOne("0026AB000001");
    ASSERT_NE(nullptr, pNIFInfo);
    const struct
    {
        const char* szList;
        std::function<void()> raise;
        RNECM_RESULT eResult;
        // Calls sent up to and including the failing one. The check runs status, unlock, lock, so
        // a failure there gives 1, 2 or 3, and nothing may follow it.
        size_t nSent;
    } kCases[] = {
        {"Unlock_Unicast", [] { RNECMTestDevice::ErrorResult(0x1000, "RNPC(00-0100 S)"); },
         RNECM_RESULT_PASSWORD_ERROR, 2},
        {"GetLockStatus_Unicast", [] { RNECMTestDevice::Timeout(); }, RNECM_RESULT_TIMEOUT, 1},
        {"Lock_Unicast", [] { RNECMTestDevice::ErrorResult(0x1000); }, RNECM_RESULT_REQUEST_ERROR, 3},
    };
    for (const auto& entry : kCases)
    {
        g_ecmTestDevice.Reset();
        const std::function<void()> raise = entry.raise;
        g_ecmTestDevice.On(entry.szList, [raise](RNECMTestCallContext&) { raise(); });
        const size_t nBefore = manager.user.Events("OnCheckPassword").size();
        ASSERT_EQ(RNECM_RESULT_SUCCESS, pNIFInfo->CheckPassword("pw"));
        ASSERT_TRUE(manager.user.WaitFor("OnCheckPassword", nBefore + 1));
        EXPECT_EQ(entry.eResult, manager.user.Events("OnCheckPassword").back().nResult) << entry.szList;
        EXPECT_EQ(entry.nSent, g_ecmTestDevice.Calls().size()) << entry.szList;
        // The report can arrive before the command's thread is done with the record, so the
        // synchronous check waits until it is idle. The handler is still set, and both ways of
        // checking must give the same result.
        ASSERT_TRUE(manager.WaitIdle(pNIFInfo));
        EXPECT_EQ(entry.eResult, manager.ecm.ExecCheckPassword(pNIFInfo, CRNString("pw"))) << entry.szList;
    }
}

TEST(RNECMNIFInfoPasswordTest, PasswordsGoOnlyToTheCheckedAddressAndNeverToTheTrace)
{
    // Declared before the manager, so that it records everything the manager's threads write, from
    // the probe to the shutdown.
    RNECMTestTraceAll trace;
    RNECMTestManager manager;
    CRNECMNIFInfo* pNIFInfo = manager.ProbeOne("0026AB000001");
    ASSERT_NE(nullptr, pNIFInfo);
    g_ecmTestDevice.Reset();
    EXPECT_EQ(RNECM_RESULT_SUCCESS, manager.ecm.ExecCheckPassword(pNIFInfo, CRNString("S3cret-one")));
    ASSERT_EQ(RNECM_RESULT_SUCCESS, pNIFInfo->SetDetail("S3cret-one", "S3cret-two"));
    ASSERT_TRUE(manager.user.WaitFor("OnSetDetail", 1));
    // Call 0 is the status request, which comes before any password is sent. Call 1 is the unlock
    // of the synchronous check.
    EXPECT_EQ("S3cret-one", g_ecmTestDevice.Calls()[1].strPassword);

    // A device that answered only by broadcast is sent no password at all.
    g_ecmTestDevice.On("CheckUnicast_Unicast", [](RNECMTestCallContext&) { RNECMTestDevice::Timeout(); });
    ASSERT_EQ(RNECM_RESULT_SUCCESS, pNIFInfo->CheckUnicast());
    ASSERT_TRUE(manager.user.WaitFor("OnCheckUnicast", 1));
    ASSERT_FALSE(pNIFInfo->IsUnicast());
    ASSERT_TRUE(manager.WaitIdle(pNIFInfo));
    // Reset also lifts the scripted timeout, so the device would answer by unicast again. The
    // refusals below therefore rest on the flag stored in the record, and these commands do not
    // even send a new check, unlike GetStatus.
    g_ecmTestDevice.Reset();
    EXPECT_EQ(RNECM_RESULT_COMMUNICATION_ERROR,
              manager.ecm.ExecCheckPassword(pNIFInfo, CRNString("S3cret-one")));
    EXPECT_EQ(RNECM_RESULT_COMMUNICATION_ERROR,
              manager.ecm.ExecUnlock(pNIFInfo, CRNString("S3cret-one"), 1000));
    EXPECT_EQ(RNECM_RESULT_COMMUNICATION_ERROR, manager.ecm.ExecLock(pNIFInfo, CRNString("S3cret-one")));
    const struct
    {
        std::function<RNECM_RESULT()> start;
        const char* szReport;
    } kCommands[] = {
        {[&] { return pNIFInfo->CheckPassword("S3cret-one"); }, "OnCheckPassword"},
        {[&] { return pNIFInfo->SetDetail("S3cret-one", "S3cret-two"); }, "OnSetDetail"},
        {[&] { return pNIFInfo->FactReset("S3cret-one"); }, "OnFactReset"},
    };
    for (const auto& command : kCommands)
    {
        const size_t nBefore = manager.user.Events(command.szReport).size();
        ASSERT_EQ(RNECM_RESULT_SUCCESS, command.start());
        ASSERT_TRUE(manager.user.WaitFor(command.szReport, nBefore + 1));
        EXPECT_EQ(RNECM_RESULT_COMMUNICATION_ERROR, manager.user.Events(command.szReport).back().nResult);
    }
    EXPECT_TRUE(g_ecmTestDevice.Calls().empty());
    // Without this the next line would also pass on a trace that recorded nothing. The text
    // searched for there is the common start of both passwords, so one search covers both.
    EXPECT_FALSE(trace.Texts().empty());
    EXPECT_FALSE(trace.Contains("S3cret"));
}
