// CRNSNMP's device operation run against snmpd, whose operation table a pass_persist state machine serves.
// ctest-labels: network threaded
// ctest-timeout: 120
#include "RNSNMPRunSupport.h"

#include "RNTestSnmpd.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

using namespace snmprun;

namespace
{
const char* const kNode =
    "<OID name=\"Columns\" oid=\"1.3.6.1.4.1.99998.1.1\"/>"
    "<OID name=\"Type\" parentName=\"Columns\" oid=\"2\" table=\"true\" type=\"integer\" parentPropertyPath=\"Operation\" "
    "propertyPath=\"Type\"/>"
    "<OID name=\"Setting\" parentName=\"Columns\" oid=\"3\" type=\"integer\"/>"
    "<OID name=\"Status\" parentName=\"Columns\" oid=\"4\" type=\"integer\"/>"
    "<OID name=\"Unserved\" parentName=\"Columns\" oid=\"6\" type=\"integer\"/>"
    "<PacketList name=\"Monitored\"><Operation community=\"private\" typeOID=\"Type\" settingOID=\"Setting\" "
    "statusOID=\"Status\" operationType=\"7\"/></PacketList>"
    "<PacketList name=\"Unmonitored\"><Operation community=\"private\" typeOID=\"Type\" settingOID=\"Setting\" "
    "operationType=\"7\"/></PacketList>"
    "<PacketList name=\"Nine\"><Operation community=\"private\" typeOID=\"Type\" settingOID=\"Setting\" "
    "statusOID=\"Status\" operationType=\"9\"/></PacketList>"
    "<PacketList name=\"NoStatusColumn\"><Operation community=\"private\" typeOID=\"Type\" settingOID=\"Setting\" "
    "statusOID=\"Unserved\" operationType=\"7\"/></PacketList>"
    "<PacketList name=\"NoSettingColumn\"><Operation community=\"private\" typeOID=\"Type\" "
    "settingOID=\"Unserved\" operationType=\"7\"/></PacketList>"
    "<PacketList name=\"Missing\"><Operation community=\"private\" typeOID=\"Type\" settingOID=\"Setting\" "
    "statusOID=\"Status\" operationType=\"8\"/></PacketList>"
    "<PacketList name=\"TypeZero\"><Operation community=\"private\" typeOID=\"Type\" settingOID=\"Setting\" "
    "statusOID=\"Status\"/></PacketList>"
    "<PacketList name=\"Nothing\"/>";

class RNSNMPDeviceOperationPosixTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_pAgent.reset(new rntestsnmp::CSnmpd());
        if (!s_pAgent->Skip().empty())
            return;
        s_pAgent->Start("rwcommunity private 127.0.0.1\npass_persist .1.3.6.1.4.1.99998 " +
                        s_pAgent->Program("agent", {"/usr/bin/python3", RN_TEST_SOURCE_DIR "/data/agent.py",
                                                    "operation", s_pAgent->Dir()}) +
                        "\n");
        s_bAnswering = s_pAgent->WaitAnswering("private");
    }
    static void TearDownTestSuite() { s_pAgent.reset(); }

    void SetUp() override
    {
        if (!s_pAgent->Skip().empty())
            GTEST_SKIP() << s_pAgent->Skip();
        ASSERT_TRUE(s_bAnswering) << "snmpd did not answer on " << s_pAgent->Address();
    }

    // The device's state: the setting cell's value and the status cell's answers.
    static void device(const char* szSetting, const char* szStatus)
    {
        std::ofstream(s_pAgent->Dir() + "/setting.txt") << szSetting;
        std::ofstream(s_pAgent->Dir() + "/status.txt") << szStatus;
        std::ofstream(s_pAgent->Dir() + "/operation.log", std::ios::trunc);
    }

    // What the device saw, one line per status read and set.
    static std::string seen()
    {
        std::ifstream in(s_pAgent->Dir() + "/operation.log");
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

    static std::string mapping(const char* szTimeout, const char* szInterval, const char* szVersion = "1")
    {
        return Function("Operate", "Operation", s_pAgent->Port(),
                        Const("snmpVersion", szVersion) + Const("timeout", szTimeout) + Const("retry", "0") +
                            Const("operationInterval", szInterval));
    }

    static std::unique_ptr<rntestsnmp::CSnmpd> s_pAgent;
    static bool s_bAnswering;
};

std::unique_ptr<rntestsnmp::CSnmpd> RNSNMPDeviceOperationPosixTest::s_pAgent;
bool RNSNMPDeviceOperationPosixTest::s_bAnswering = false;

// The row of type 7 is row 3 of the table (its rows are 1, 3 and 5).
const char* const kSet = "set 1.1.3.3 integer 1\n";
const char* const kRead = "get 1.1.4.3\n";

std::string repeat(const char* szLine, int nTimes)
{
    std::string strText;
    for (int i = 0; i < nTimes; ++i)
        strText += szLine;
    return strText;
}
} // namespace

TEST_F(RNSNMPDeviceOperationPosixTest, TheStateSteersTheStartAndThePolling)
{
    const std::string strAccepted = "EVENT_OPERATION_ACCEPTED=0";
    const struct
    {
        const char* szList;
        const char* szSetting;
        const char* szStatus;
        long nResult;
        std::string strSeen;
        bool bAccepted;
    } cases[] = {
        // Idle, started, running twice, done: one set and two pauses.
        {"Monitored", "0", "0 3 3 0", 1, kRead + std::string(kSet) + repeat(kRead, 3), true},
        // Running already: not started again; the polling decides.
        {"Monitored", "0", "-1 3 0", 1, repeat(kRead, 3), true},
        {"Monitored", "0", "-2", -2, kRead, false},
        {"Monitored", "0", "0 1", -1, kRead + std::string(kSet) + kRead, true},
        {"Monitored", "0", "0 -2", -2, kRead + std::string(kSet) + kRead, true},
        {"Monitored", "0", "-7", -7, kRead, false},
        {"Monitored", "0", "0 2 -9", -9, kRead + std::string(kSet) + repeat(kRead, 2), true},
        // A state that is no INTEGER is no state: before the start nothing is set, after
        // it the polling ends with the failed read.
        {"Monitored", "0", "text:idle", -5, kRead, false},
        {"Monitored", "0", "0 text:done", -5, kRead + std::string(kSet) + kRead, true},
        // The row index is the row's arc, not its place in the column: type 9 is row 5.
        {"Nine", "0", "0 0", 1, "get 1.1.4.5\nset 1.1.3.5 integer 1\nget 1.1.4.5\n", true},
        // Without a status column the setting cell tells whether the operation may start.
        {"Unmonitored", "-1", "", -2, "", false},
        {"Unmonitored", "0", "", 1, kSet, false},
        // A state column or setting column the agent lacks cannot be read: nothing is set.
        {"NoStatusColumn", "0", "0", -5, "", false},
        {"NoSettingColumn", "0", "0", -5, "", false},
        {"Missing", "0", "0", -3, "", false},
        // The cell after the type column holds the operation type: it is no row of the column.
        {"Missing", "8", "0", -3, "", false},
        {"TypeZero", "0", "0", -3, "", false},
    };
    // SNMPv1 says noSuchName for a cell the agent lacks, SNMPv2c answers noSuchInstance.
    for (const char* szVersion : {"0", "1"})
    {
        CSnmpApi snmp(mapping("10000", "50", szVersion), kNode);
        ASSERT_FALSE(snmp.initCaught.bThrown) << snmp.initCaught.strMessage;
        // The rows before the operation's row are stored like any walk; its own row is not.
        device("0", "0");
        snmp.Run("Operate", "Monitored");
        EXPECT_EQ("5", snmp.TextAt("Operation.1.Type"));
        EXPECT_EQ("<none>", snmp.TextAt("Operation.3.Type"));
        for (const auto& c : cases)
        {
            device(c.szSetting, c.szStatus);
            Outcome outcome = snmp.Run("Operate", c.szList);
            const std::string strCase = std::string("v") + szVersion + " " + c.szList + " " + c.szStatus;
            ASSERT_FALSE(outcome.caught.bThrown) << strCase << ": " << outcome.caught.strMessage;
            EXPECT_EQ(c.nResult, outcome.result.AsLong(0)) << strCase;
            EXPECT_EQ(c.strSeen, seen()) << strCase;
            EXPECT_EQ(c.bAccepted ? std::vector<std::string>{strAccepted} : std::vector<std::string>(), outcome.events)
                << strCase;
        }
    }
    CSnmpApi snmp(mapping("10000", "50"), kNode);
    // Two pauses of 50 ms lie between the three reads after the start.
    device("0", "0 3 3 0");
    EXPECT_GE(snmp.Run("Operate", "Monitored").nMilliseconds, 100);
    // A list without an operation leaves the result alone.
    Outcome nothing = snmp.Run("Operate", "Nothing");
    EXPECT_FALSE(nothing.caught.bThrown);
    EXPECT_EQ(RN_VARIANT_EMPTY, nothing.result.GetType());
}

TEST_F(RNSNMPDeviceOperationPosixTest, AnOperationThatNeverEndsEndsWithTheCallsTimeOut)
{
    CSnmpApi snmp(mapping("400", "50"), kNode);
    device("0", "0 3");
    // Should the polling not be bounded, the stop ends it and the test fails on its class.
    std::atomic<bool> bDone{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 200 && !bDone; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!bDone)
            snmp.pTarget->Stop();
    });
    Outcome outcome = snmp.Run("Operate", "Monitored");
    bDone = true;
    watchdog.join();
    EXPECT_EQ("ERNTimeoutException", outcome.caught.strClass);
    EXPECT_GE(outcome.nMilliseconds, 300);
    EXPECT_LT(outcome.nMilliseconds, 3000);
    EXPECT_EQ(RN_VARIANT_EMPTY, outcome.result.GetType());
}

TEST_F(RNSNMPDeviceOperationPosixTest, StopEndsThePauseBetweenPolls)
{
    // A pause as long as the waits for what must come, which only the stop ends sooner.
    const std::string strPause = std::to_string(RNTestEventTimeout());
    CSnmpApi snmp(mapping(std::to_string(2 * RNTestEventTimeout()).c_str(), strPause.c_str()), kNode);
    device("0", "0 3");
    std::thread stopper([&] {
        // The read before the start and the first poll. The agent logs a read before it
        // answers it: the stop waits for that answer to come, so that it meets the pause.
        RNTestWaitUntil([&] { return seen() == kRead + std::string(kSet) + kRead; });
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        snmp.pTarget->Stop();
    });
    Outcome outcome = snmp.Run("Operate", "Monitored");
    stopper.join();
    EXPECT_EQ("ERNStopFunctionException", outcome.caught.strClass);
    EXPECT_LT(outcome.nMilliseconds, RNTestEventTimeout());
}
