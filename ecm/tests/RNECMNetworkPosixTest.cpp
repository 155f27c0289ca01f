// End-to-end tests of the manager's commands through the real modules against the RNPC device simulator.
// ctest-labels: network
#include "RNECM.h"
#include "RNECMNIFInfo.h"
#include "RNTestSimulator.h"
#include "RNECMTestSupport.h"
#include "RNSleep.h"
#include "RNTestFile.h"
#include "RNTestFolder.h"
#include "RNTestWait.h"
#include "RNVariant.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
// No probe runs in these tests, so start() gives the NIF this address itself, as its MAC address
// and as a property.
const char* const kMAC = "0026AB010203";

// The one simulator of the suite, null outside SetUpTestSuite and TearDownTestSuite. It is
// returned by reference so that those two can set and release it.
std::unique_ptr<RNTestSimulator>& simulator()
{
    static std::unique_ptr<RNTestSimulator> s_pSimulator;
    return s_pSimulator;
}

// One try a packet, answered as late as a busy machine makes it; a test with a silent device
// shortens the time-out of that packet. The lock window stays the default.
std::map<std::string, std::string> options(const std::string& strRoot)
{
    std::map<std::string, std::string> values = {{"Initialize.RootDir", strRoot}};
    for (const char* szName : {"UnlockPacket", "CheckUnicastPacket", "GetListInfoPacket", "GetDetailPacket",
                               "GetStatusPacket", "SetDetailPacket", "LockPacket", "FactResetUnlock"})
    {
        values[std::string("Option.Timeout.") + szName] = std::to_string(RNTestEventTimeout());
        // Without retries each request shows up once in the simulator's records, which lets the
        // tests compare exact lists and counts.
        values[std::string("Option.Retry.") + szName] = "0";
    }
    return values;
}

// The simulator lives as long as the suite, while each test gets a new manager and NIF. The tests
// run a command with run(), then compare what the manager reports with what the simulator recorded
// and with the device's own state.
class RNECMNetworkPosixTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Port 0 fixes no port here; start() asks the simulator for the one in use and passes it
        // to the manager.
        simulator().reset(new RNTestSimulator(
            "rnpc_sim.py", {"--description", RN_ECM_TEST_DATA "/rnpc-device.json", "--port", "0"}));
    }
    static void TearDownTestSuite() { simulator().reset(); }

    // The device's state and its records outlive a test, so both are put back before the manager
    // starts. A fatal failure here, also one inside start(), keeps gtest from running the test's
    // body.
    void SetUp() override
    {
        ASSERT_TRUE(simulator()->IsReady());
        ASSERT_TRUE(sim().Ok(R"({"cmd": "reset", "device": "mfp"})"));
        ASSERT_TRUE(sim().Ok(R"({"cmd": "clear"})"));
        start(RN_ECM_TEST_DATA "/define-rnpc");
    }

    // A manager on the define data of the folder with a NIF of the simulator's device, as a
    // probe would have left it.
    void start(const std::string& strRoot)
    {
        pManager.reset(new RNECMTestManager(options(strRoot)));
        ASSERT_EQ(RNECM_RESULT_SUCCESS, pManager->eInitialize);
        CRNECM& ecm = pManager->ecm;
        // Replaces the port of the define data with the simulator's, so it must come before the
        // first command is sent.
        ecm.SetConst("toPort", std::to_string(sim().Port()).c_str(), "RNMDSock", nullptr);
        // pNIFInfo is set anew for each manager; a pointer kept from before a second start()
        // belongs to the earlier manager.
        pNIFInfo = static_cast<CRNECMNIFInfo*>(ecm.GetApi()->CreateTarget());
        ecm.GetNIFInfoList()->Add(pNIFInfo);
        pNIFInfo->SetOwnerRNECMInstance(&ecm);
        pNIFInfo->SetMACAddress(kMAC);
        pNIFInfo->SetPropertyString("MACAddress", kMAC);
        pNIFInfo->SetPropertyString("IPAddress", "127.0.0.2");
        CRNVariant encryption;
        encryption.SetByte(1);
        pNIFInfo->SetPropertyValue("RNPC.EncryptionType", encryption);
        // A probed NIF has answered its unicast check.
        ASSERT_EQ(0, run([&] { return pNIFInfo->CheckUnicast(); }, "OnCheckUnicast"));
        // Drops the request of the check above, so that a test's counts hold its own requests
        // alone.
        ASSERT_TRUE(sim().Ok(R"({"cmd": "clear"})"));
    }

    RNTestSimulator& sim() { return *simulator(); }

    // Runs the command and answers the result its completion reports (-1 without one).
    int run(const std::function<RNECM_RESULT()>& start, const char* szReport)
    {
        RNECMTestUser& user = pManager->user;
        // Counted before the command starts, so that an older report is not taken for this one.
        // The check in start() has already left one OnCheckUnicast: a test's first check finds
        // nBefore = 1, waits for two reports and reads the one at index 1.
        const size_t nBefore = user.Events(szReport).size();
        if (start() != RNECM_RESULT_SUCCESS || !user.WaitFor(szReport, nBefore + 1))
            return -1;
        return user.Events(szReport)[nBefore].nResult;
    }

    // The recorded requests in order as "function/cast", for example "00-0000-Q/unicast", so that
    // one comparison covers what was sent, how and in which order.
    std::vector<std::string> functions()
    {
        std::vector<std::string> ids;
        for (const RNTestJson& record : sim().Records("mfp").items)
            ids.push_back(record["function"].s + "/" + record["cast"].s);
        return ids;
    }

    // Reads the simulator's state, not the manager's view of it, so that a lock the device never
    // carried out would show.
    bool locked()
    {
        return sim().Control(R"({"cmd": "get", "device": "mfp"})")["state"]["Locked"].Int() == 1;
    }

    std::unique_ptr<RNECMTestManager> pManager;
    CRNECMNIFInfo* pNIFInfo = nullptr;
};
} // namespace

// Each command is followed by a look at a property its answer should have filled, since a result
// of 0 alone would not show that the answer was stored.
TEST_F(RNECMNetworkPosixTest, CommandsReadTheDevice)
{
    EXPECT_EQ(0, run([&] { return pNIFInfo->CheckUnicast(); }, "OnCheckUnicast"));
    EXPECT_TRUE(pNIFInfo->IsUnicast());
    EXPECT_EQ(0, run([&] { return pNIFInfo->GetListInfo(); }, "OnGetListInfo"));
    EXPECT_STREQ("KORVA MX-4200", pNIFInfo->GetPropertyString("RNPC.04_0000.ModelName").GetBuffer());
    EXPECT_EQ(0, run([&] { return pNIFInfo->GetDetail(); }, "OnGetDetail"));
    EXPECT_NE(std::string::npos, std::string(pNIFInfo->DumpProperties("").GetBuffer()).find("1.02"));
    EXPECT_EQ(0, run([&] { return pManager->ecm.GetStatus(pNIFInfo); }, "OnGetStatus"));
    EXPECT_STREQ("3", pNIFInfo->GetPropertyString("MIB.hrPrinterStatus").GetBuffer());
    EXPECT_EQ(0, run([&] { return pManager->ecm.GetStatusZCL(pNIFInfo); }, "OnGetStatusZCL"));
    EXPECT_STREQ("@PJL INFO STATUS 10001", pNIFInfo->GetPropertyString("MIB.krPrtDeviceStatus").GetBuffer());
    // The unicast check succeeded, so none of the commands may have fallen back to a broadcast.
    for (const std::string& strId : functions())
        EXPECT_NE(std::string::npos, strId.find("/unicast")) << strId;
}

TEST_F(RNECMNetworkPosixTest, ADeviceThatAnswersOnlyBroadcastsGetsNoStatusRequest)
{
    ASSERT_TRUE(sim().Ok(R"({"cmd": "knobs", "device": "mfp", "set": {"answerTo": "broadcast"}})"));
    // The unicast check goes unanswered; the broadcast one is answered within the same time.
    ASSERT_TRUE(pManager->ecm.SetPropertyInt("Option.Timeout.CheckUnicastPacket", RNTestLateness()));
    // The result is 0 although the unicast went unanswered: the broadcast's answer is enough for
    // success, and the difference shows only in bUnicast and LAN.UnicastFlag, which are checked
    // next.
    EXPECT_EQ(0, run([&] { return pNIFInfo->CheckUnicast(); }, "OnCheckUnicast"));
    EXPECT_FALSE(pManager->user.Events("OnCheckUnicast").back().bUnicast);
    EXPECT_STREQ("false", pNIFInfo->GetPropertyString("LAN.UnicastFlag").GetBuffer());
    EXPECT_EQ(RNECM_RESULT_COMMUNICATION_ERROR,
              run([&] { return pManager->ecm.GetStatus(pNIFInfo); }, "OnGetStatus"));
    // And it is sent no password.
    EXPECT_EQ(RNECM_RESULT_COMMUNICATION_ERROR,
              pManager->ecm.ExecCheckPassword(pNIFInfo, CRNString("admin1")));
    // The check accounts for the first unicast and broadcast pair. The status command and the
    // password check together add just one more pair, and neither a status nor a lock request is
    // among them.
    EXPECT_EQ((std::vector<std::string>{"00-0000-Q/unicast", "00-0000-Q/broadcast", "00-0000-Q/unicast",
                                        "00-0000-Q/broadcast"}),
              functions());
}

// An error code is still an answer. The single entry expected below shows that it also stops the
// broadcast that would follow an unanswered unicast.
TEST_F(RNECMNetworkPosixTest, AnErrorAnswerIsNotRetried)
{
    ASSERT_TRUE(sim().Ok(
        R"({"cmd": "knobs", "device": "mfp", "function": "CheckUnicast", "set": {"result": "F000"}})"));
    EXPECT_EQ(RNECM_RESULT_REQUEST_ERROR, run([&] { return pNIFInfo->CheckUnicast(); }, "OnCheckUnicast"));
    EXPECT_EQ((std::vector<std::string>{"00-0000-Q/unicast"}), functions());
}

TEST_F(RNECMNetworkPosixTest, ALateListIsReplacedByTheDetail)
{
    // The delay keeps the list command waiting for its answer while GetDetail is started.
    ASSERT_TRUE(sim().Ok(
        R"({"cmd": "knobs", "device": "mfp", "function": "GetModelName", "set": {"delayMs": 1500}})"));
    ASSERT_EQ(RNECM_RESULT_SUCCESS, pNIFInfo->GetListInfo());
    // Waits until the list request has reached the device, so that GetDetail replaces a command
    // under way and not one that has yet to send.
    ASSERT_TRUE(sim().Wait("mfp", 1));
    EXPECT_EQ(0, run([&] { return pNIFInfo->GetDetail(); }, "OnGetDetail"));
    RNSleep(300);
    // A replaced command ends without a report, so a caller waiting for OnGetListInfo would get
    // none.
    EXPECT_TRUE(pManager->user.Events("OnGetListInfo").empty());
}

TEST_F(RNECMNetworkPosixTest, APasswordCheckOpensAndClosesTheDevice)
{
    EXPECT_EQ(RNECM_RESULT_SUCCESS, pManager->ecm.ExecCheckPassword(pNIFInfo, CRNString("admin1")));
    std::vector<RNTestJson> locks = sim().Records("mfp", "00-0100-S").items;
    // A check with the right password sends two lock requests: the first opens the device with
    // mode 0xF0 and a time limit, the second closes it with mode 0.
    ASSERT_EQ(2u, locks.size());
    EXPECT_EQ(0xF0, locks[0]["fields"]["LockMode"].Int());
    EXPECT_EQ(12, locks[0]["fields"]["LockTimeout"].Int());
    EXPECT_EQ(0, locks[1]["fields"]["LockMode"].Int());
    EXPECT_EQ("scramble", locks[0]["protection"].s);
    EXPECT_TRUE(locked());

    ASSERT_TRUE(sim().Ok(R"({"cmd": "clear"})"));
    EXPECT_EQ(RNECM_RESULT_PASSWORD_ERROR, pManager->ecm.ExecCheckPassword(pNIFInfo, CRNString("wrong")));
    // The wrong password is refused at the opening request, so there is nothing to close and no
    // second request follows.
    EXPECT_EQ(1u, sim().Records("mfp", "00-0100-S").Size());

    ASSERT_TRUE(sim().Ok(R"({"cmd": "clear"})"));
    EXPECT_EQ(RNECM_RESULT_SUCCESS, pManager->ecm.ExecUnlock(pNIFInfo, CRNString("admin1"), 12000));
    EXPECT_FALSE(locked());
    EXPECT_EQ(RNECM_RESULT_SUCCESS, pManager->ecm.ExecLock(pNIFInfo, CRNString("admin1")));
    EXPECT_TRUE(locked());
    // The records since the last clear are the unlock's request and then the lock's. Unlike the
    // check, ExecUnlock leaves the device open until ExecLock closes it.
    locks = sim().Records("mfp", "00-0100-S").items;
    ASSERT_EQ(2u, locks.size());
    EXPECT_EQ(13, locks[0]["fields"]["LockTimeout"].Int());
}

// The unlock window on the wire: the check's from the option, an unlock's from the caller's
// time, in whole seconds.
TEST_F(RNECMNetworkPosixTest, UnlockWindowsReachTheDeviceInSeconds)
{
    CRNECM& ecm = pManager->ecm;
    // The check's time is the option in whole seconds, rounded down: 12000 gives 12 and 5999 gives
    // 5. The unlock's is the caller's time rounded down plus one: 12000 gives 13, while 999 and 0
    // both give 1, so the device is never sent 0. The unlock cases keep the option at 12000, which
    // shows that it does not count there.
    const struct
    {
        const char* szCase;
        int nUnlockBase;
        std::function<RNECM_RESULT()> run;
        long long nLockTimeout;
    } kCases[] = {
        {"check at 12000", 12000, [&] { return ecm.ExecCheckPassword(pNIFInfo, CRNString("admin1")); }, 12},
        {"check at 5999", 5999, [&] { return ecm.ExecCheckPassword(pNIFInfo, CRNString("admin1")); }, 5},
        {"unlock 12000", 12000, [&] { return ecm.ExecUnlock(pNIFInfo, CRNString("admin1"), 12000); }, 13},
        {"unlock 999", 12000, [&] { return ecm.ExecUnlock(pNIFInfo, CRNString("admin1"), 999); }, 1},
        {"unlock 0", 12000, [&] { return ecm.ExecUnlock(pNIFInfo, CRNString("admin1"), 0); }, 1},
    };
    for (const auto& entry : kCases)
    {
        // An unlock case leaves the device open, so each case starts from a reset device and empty
        // records.
        ASSERT_TRUE(sim().Ok(R"({"cmd": "reset", "device": "mfp"})"));
        ASSERT_TRUE(sim().Ok(R"({"cmd": "clear"})"));
        ASSERT_TRUE(ecm.SetPropertyInt("Option.Timeout.UnlockBase", entry.nUnlockBase));
        EXPECT_EQ(RNECM_RESULT_SUCCESS, entry.run()) << entry.szCase;
        const std::vector<RNTestJson> locks = sim().Records("mfp", "00-0100-S").items;
        // A check sends two lock requests and an unlock one, so the test asks for at least one and
        // reads only the first, which opens the device.
        ASSERT_LE(1u, locks.size()) << entry.szCase;
        EXPECT_EQ(0xF0, locks[0]["fields"]["LockMode"].Int()) << entry.szCase;
        EXPECT_EQ(entry.nLockTimeout, locks[0]["fields"]["LockTimeout"].Int()) << entry.szCase;
    }
}

TEST_F(RNECMNetworkPosixTest, SetDetailChangesTheDeviceAndAlwaysClosesIt)
{
    // SetDetail sends what the NIF's properties hold, so the new name is set there first and then
    // looked for in the device's state.
    ASSERT_TRUE(pNIFInfo->SetPropertyString("RNPC.NodeName", "lab"));
    EXPECT_EQ(0, run([&] { return pNIFInfo->SetDetail("admin1", "admin1"); }, "OnSetDetail"));
    EXPECT_EQ("lab", sim().Control(R"({"cmd": "get", "device": "mfp"})")["state"]["NodeName"].s);
    EXPECT_TRUE(locked());

    // The settings step goes unanswered: the device is closed again all the same.
    ASSERT_TRUE(sim().Ok(R"({"cmd": "clear"})"));
    ASSERT_TRUE(
        sim().Ok(R"({"cmd": "knobs", "device": "mfp", "function": "SetNodeName", "set": {"silent": true}})"));
    // This step has to run out its whole time, so the long time-out from options() is cut down for
    // it.
    ASSERT_TRUE(pManager->ecm.SetPropertyInt("Option.Timeout.SetDetailPacket", RNTestLateness()));
    // The result is that of the settings step; the closing that succeeds after it does not turn
    // the time-out into a success.
    EXPECT_EQ(RNECM_RESULT_TIMEOUT,
              run([&] { return pNIFInfo->SetDetail("admin1", "admin1"); }, "OnSetDetail"));
    const std::vector<RNTestJson> locks = sim().Records("mfp", "00-0100-S").items;
    ASSERT_EQ(2u, locks.size());
    EXPECT_EQ(0, locks[1]["fields"]["LockMode"].Int());
    EXPECT_TRUE(locked());
}

TEST_F(RNECMNetworkPosixTest, FactResetUnlocksResetsAndLocks)
{
    // The name is changed first, because finding "office" at the end would otherwise not show that
    // a reset took place.
    ASSERT_TRUE(sim().Ok(R"({"cmd": "state", "device": "mfp", "set": {"NodeName": "changed"}})"));
    EXPECT_EQ(0, run([&] { return pNIFInfo->FactReset("admin1"); }, "OnFactReset"));
    const std::vector<RNTestJson> locks = sim().Records("mfp", "00-0100-S").items;
    // A reset takes three lock requests where a settings change takes two: the one with mode 0xFE
    // goes between the first and the last.
    ASSERT_EQ(3u, locks.size());
    EXPECT_EQ(0xFE, locks[1]["fields"]["LockMode"].Int());
    EXPECT_EQ("office", sim().Control(R"({"cmd": "get", "device": "mfp"})")["state"]["NodeName"].s);
    EXPECT_TRUE(locked());
}

// The bodies run from the data: a packet list renamed in a copy of it leaves its command
// without a function to run.
TEST_F(RNECMNetworkPosixTest, ARenamedPacketListLeavesItsCommandWithoutFunction)
{
    RNTestFolder folder;
    for (const char* szName : {"rnres201.dat", "mapping.xml", "properties.xml", "rnpc.xml"})
    {
        std::string strText = RNReadTestFile(std::string(RN_ECM_TEST_DATA "/define-rnpc/") + szName);
        // The quotes are part of the search text, so a longer name that merely contains this one
        // is left alone. A file without the name is copied as it is.
        const std::string strList = "\"GetDetail_Unicast\"";
        const size_t nAt = strText.find(strList);
        if (nAt != std::string::npos)
            strText.replace(nAt, strList.size(), "\"GetDetail_Renamed\"");
        RNWriteTestFile(folder.Path(szName), strText);
    }
    // The old manager must end first: the reset inside start() builds the new one before it
    // destroys the one it replaces, and two would run at once.
    pManager.reset();
    start(folder.Path());
    EXPECT_EQ(RNECM_RESULT_FAILED, run([&] { return pNIFInfo->GetDetail(); }, "OnGetDetail"));
    // The list command still works on the same copy, so the failure above comes from the renamed
    // list and not from data that did not load.
    EXPECT_EQ(0, run([&] { return pNIFInfo->GetListInfo(); }, "OnGetListInfo"));
    EXPECT_TRUE(sim().Records("mfp", "04-0010-Q").items.empty());
}
