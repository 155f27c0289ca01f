// CRNSNMP through the real socket module against snmpd on loopback: gets, walks, sets, settings and the sender check.
// ctest-labels: network
// ctest-timeout: 120
#include "RNSNMPRunSupport.h"

#include "RNDateTime.h"
#include "RNTestFile.h"
#include "RNTestShell.h"
#include "RNTestSnmpd.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

using namespace snmprun;

namespace
{
// "public" and "plainuser" may read everything, whereas "tablecom" and "tableuser" see only the
// view, so a walk of the table's last column runs into the end of the view. The view also includes
// 1.3.6.1.2.1.1.3 because the V3 run reads Marker as tableuser too. That object sorts before the
// table, so it does not follow the last column.
const char* const kAgentConfig = "rocommunity public 127.0.0.1\n"
                                 "rwcommunity private 127.0.0.1\n"
                                 "view tableonly included .1.3.6.1.4.1.99999.1\n"
                                 "view tableonly included .1.3.6.1.2.1.1.3\n"
                                 "rocommunity tablecom 127.0.0.1 -V tableonly\n"
                                 "createUser plainuser\n"
                                 "createUser tableuser\n"
                                 "rouser plainuser noauth\n"
                                 "rouser tableuser noauth -V tableonly\n";

// A child OID is its parent's OID plus its own part: "Names" is 1.3.6.1.4.1.99999 followed by
// 1.1.2. Marker asks for the same object as SysUpTime but stores it in a property of its own, so a
// value there shows that the premise held. Index and RawOID read one object through two types, and
// SysNameAsTable declares a scalar as a table on purpose.
const char* const kNode =
    "<OID name=\"System\" oid=\"1.3.6.1.2.1.1\"/>"
    "<OID name=\"SysDescr\" parentName=\"System\" oid=\"1.0\" type=\"octetString\" propertyPath=\"System.Descr\" "
    "timeStumpPath=\"System.Stamp\"/>"
    "<OID name=\"SysUpTime\" parentName=\"System\" oid=\"3.0\" type=\"timeTicks\" propertyPath=\"System.UpTime\"/>"
    "<OID name=\"SysContact\" parentName=\"System\" oid=\"4.0\" type=\"octetString\" propertyPath=\"System.Contact\"/>"
    "<OID name=\"SysNameAsTable\" oid=\"1.3.6.1.2.1.1.5.0\" table=\"true\" parentPropertyPath=\"Wrong\" "
    "propertyPath=\"Name\"/>"
    "<OID name=\"R\" oid=\"1.3.6.1.4.1.99999\"/>"
    "<OID name=\"Names\" parentName=\"R\" oid=\"1.1.2\" table=\"true\" type=\"octetString\" parentPropertyPath=\"Table\" "
    "propertyPath=\"Name\"/>"
    "<OID name=\"Empty\" parentName=\"R\" oid=\"1.1.3\" table=\"true\" type=\"octetString\" parentPropertyPath=\"Table\" "
    "propertyPath=\"Empty\"/>"
    "<OID name=\"Last\" parentName=\"R\" oid=\"1.1.200\" table=\"true\" type=\"octetString\" "
    "parentPropertyPath=\"Table\" propertyPath=\"Last\"/>"
    "<OID name=\"Int\" parentName=\"R\" oid=\"2.0\" type=\"integer\" propertyPath=\"Values.Int\"/>"
    "<OID name=\"IndexBase\" parentName=\"R\" oid=\"9.1\"/>"
    "<OID name=\"Index\" parentName=\"R\" oid=\"3.0\" type=\"oidString\" oidStringPrefix=\"IndexBase\" "
    "propertyPath=\"Values.Index\"/>"
    "<OID name=\"RawOID\" parentName=\"R\" oid=\"3.0\" type=\"oid\" propertyPath=\"Values.Raw\"/>"
    "<OID name=\"Ip\" parentName=\"R\" oid=\"4.0\" type=\"ipAddress\" propertyPath=\"Values.Ip\"/>"
    "<OID name=\"Counter\" parentName=\"R\" oid=\"5.0\" type=\"counter\" propertyPath=\"Values.Counter\"/>"
    "<OID name=\"Gauge\" parentName=\"R\" oid=\"6.0\" type=\"gauge\" propertyPath=\"Values.Gauge\"/>"
    "<OID name=\"Ticks\" parentName=\"R\" oid=\"7.0\" type=\"timeTicks\" propertyPath=\"Values.Ticks\"/>"
    "<OID name=\"Big\" parentName=\"R\" oid=\"8.0\" type=\"counter64\" propertyPath=\"Values.Big\"/>"
    "<OID name=\"Levels\" parentName=\"R\" oid=\"10.1.2\" table=\"true\" type=\"integer\" parentPropertyPath=\"Rows\" "
    "propertyPath=\"Level\"/>"
    "<OID name=\"Missing\" parentName=\"System\" oid=\"99.0\" type=\"integer\" propertyPath=\"System.Missing\"/>"
    "<OID name=\"Stuck\" parentName=\"R\" oid=\"11\" table=\"true\" type=\"integer\" parentPropertyPath=\"Stuck\" "
    "propertyPath=\"Value\"/>"
    "<OID name=\"Wide\" parentName=\"R\" oid=\"12\" table=\"true\" type=\"integer\" parentPropertyPath=\"Wide\" "
    "propertyPath=\"Value\"/>"
    "<OID name=\"Marker\" parentName=\"System\" oid=\"3.0\" type=\"timeTicks\" propertyPath=\"Marker\"/>"
    // Each list ends with a PDU that runs only when the list's first PDU succeeded.
    "<PacketList name=\"GetSystem\"><PDU community=\"public\" type=\"GetRequest\" name=\"Get\"><OID name=\"SysDescr\"/>"
    "<OID name=\"SysUpTime\"/></PDU><PDU community=\"public\" type=\"GetRequest\" premise=\"Get\"><OID name=\"Marker\"/>"
    "</PDU></PacketList>"
    "<PacketList name=\"GetMissing\"><PDU community=\"public\" type=\"GetRequest\" name=\"Get\"><OID name=\"Missing\"/>"
    "</PDU><PDU community=\"public\" type=\"GetRequest\" premise=\"Get\"><OID name=\"Marker\"/></PDU></PacketList>"
    "<PacketList name=\"Values\"><PDU community=\"public\" type=\"GetRequest\"><OID name=\"Int\"/><OID name=\"Index\"/>"
    "<OID name=\"RawOID\"/><OID name=\"Ip\"/><OID name=\"Counter\"/><OID name=\"Gauge\"/><OID name=\"Ticks\"/>"
    "<OID name=\"Big\"/></PDU></PacketList>"
    "<PacketList name=\"WalkNames\"><PDU community=\"public\" type=\"GetNextRequest\" name=\"Walk\"><OID name=\"Names\"/>"
    "</PDU><PDU community=\"public\" type=\"GetRequest\" premise=\"Walk\"><OID name=\"Marker\"/></PDU></PacketList>"
    "<PacketList name=\"WalkWide\"><PDU community=\"public\" type=\"GetNextRequest\" name=\"Walk\"><OID name=\"Wide\"/>"
    "</PDU><PDU community=\"public\" type=\"GetRequest\" premise=\"Walk\"><OID name=\"Marker\"/></PDU></PacketList>"
    "<PacketList name=\"WalkLast\"><PDU community=\"tablecom\" type=\"GetNextRequest\" name=\"Walk\"><OID name=\"Last\"/>"
    "</PDU><PDU community=\"public\" type=\"GetRequest\" premise=\"Walk\"><OID name=\"Marker\"/></PDU></PacketList>"
    "<PacketList name=\"WalkEmpty\"><PDU community=\"public\" type=\"GetNextRequest\" name=\"Walk\"><OID name=\"Empty\"/>"
    "</PDU><PDU community=\"public\" type=\"GetRequest\" premise=\"Walk\"><OID name=\"Marker\"/></PDU></PacketList>"
    "<PacketList name=\"WalkStuck\"><PDU community=\"public\" type=\"GetNextRequest\" name=\"Walk\"><OID name=\"Stuck\"/>"
    "</PDU><PDU community=\"public\" type=\"GetRequest\" premise=\"Walk\"><OID name=\"Marker\"/></PDU></PacketList>"
    "<PacketList name=\"BaseAnswer\"><PDU community=\"public\" type=\"GetRequest\" name=\"Get\">"
    "<OID name=\"SysNameAsTable\"/></PDU><PDU community=\"public\" type=\"GetRequest\" premise=\"Get\">"
    "<OID name=\"Marker\"/></PDU></PacketList>"
    "<PacketList name=\"SetContact\"><PDU community=\"private\" type=\"SetRequest\" name=\"Set\">"
    "<OID name=\"SysContact\"/></PDU><PDU community=\"public\" type=\"GetRequest\" premise=\"Set\">"
    "<OID name=\"Marker\"/></PDU></PacketList>"
    "<PacketList name=\"SetLevels\"><PDU community=\"private\" type=\"SetRequest\"><OID name=\"Levels\"/></PDU>"
    "</PacketList>"
    "<PacketList name=\"Steps\">"
    "<PDU community=\"public\" type=\"GetRequest\" name=\"First\"><OID name=\"SysDescr\"/></PDU>"
    "<PDU community=\"public\" type=\"GetRequest\" premise=\"First\"><OID name=\"SysUpTime\"/></PDU>"
    "<PDU community=\"public\" type=\"GetNextRequest\" name=\"Fails\"><OID name=\"Empty\"/></PDU>"
    "<PDU community=\"public\" type=\"GetRequest\" premise=\"Fails\"><OID name=\"SysContact\"/></PDU>"
    "<PDU community=\"public\" type=\"GetRequest\" condition=\"NoSuchScript\"><OID name=\"Int\"/></PDU>"
    "</PacketList>";

// One snmpd serves the whole suite, so what a test sets in the agent is still there for the next
// one. The properties are not shared: each test builds its own CSnmpApi.
class RNSNMPPosixTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_pAgent.reset(new rntestsnmp::CSnmpd());
        // A text from Skip is the reason why the agent cannot run. Nothing is started then, and
        // s_bAnswering stays false.
        if (!s_pAgent->Skip().empty())
            return;
        // pass_persist hands the subtree 1.3.6.1.4.1.99999 to agent.py, while snmpd answers the
        // system objects itself. The script is given the agent's folder, where agentLog later
        // reads table.log.
        s_pAgent->Start(std::string(kAgentConfig) + "pass_persist .1.3.6.1.4.1.99999 " +
                        s_pAgent->Program("agent", {"/usr/bin/python3", RN_TEST_SOURCE_DIR "/data/agent.py", "table",
                                                    s_pAgent->Dir()}) +
                        "\n");
        s_bAnswering = s_pAgent->WaitAnswering("public");
    }
    // Destroys the agent when the suite ends instead of leaving it to the destruction of static
    // objects at exit.
    static void TearDownTestSuite() { s_pAgent.reset(); }

    void SetUp() override
    {
        // This has to come before the check of s_bAnswering: on a machine without the tools that
        // flag is false as well, and the test would fail instead of being skipped.
        if (!s_pAgent->Skip().empty())
            GTEST_SKIP() << s_pAgent->Skip();
        ASSERT_TRUE(s_bAnswering) << "snmpd did not answer on " << s_pAgent->Address();
    }

    // The functions "V1", "V2c" and "V3" run "Request" with that version; V3 as plainuser.
    static std::string mapping(int nPort, const std::string& strSockConsts = "")
    {
        // snmpd answers every call of these, however long a busy machine makes it take.
        const std::string strQuick =
            Const("timeout", std::to_string(RNTestEventTimeout())) + Const("retry", "1");
        // These are the version numbers of the protocol itself: 0 is SNMPv1, 1 is SNMPv2c and 3 is
        // SNMPv3. Only V3 gets a user; the other two identify themselves by the PDU's community.
        return Function("V1", "Request", nPort, strQuick + Const("snmpVersion", "0"), strSockConsts) +
               Function("V2c", "Request", nPort, strQuick + Const("snmpVersion", "1"), strSockConsts) +
               Function("V3", "Request", nPort, strQuick + Const("snmpVersion", "3") + Const("user", "plainuser"),
                        strSockConsts);
    }

    // Reads the script's log from its start each time. The log is not cleared between tests, so
    // callers search for a sequence of lines instead of comparing the whole text. A file that
    // cannot be opened gives an empty string.
    static std::string agentLog()
    {
        std::ifstream in(s_pAgent->Dir() + "/table.log");
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

    static std::unique_ptr<rntestsnmp::CSnmpd> s_pAgent;
    static bool s_bAnswering;
};

std::unique_ptr<rntestsnmp::CSnmpd> RNSNMPPosixTest::s_pAgent;
bool RNSNMPPosixTest::s_bAnswering = false;

// Lists the direct children only, in the order of the iterator. Two rows below the same first arc
// therefore give one name, and the result also shows the order of the rows. Null gives an empty
// list, so a table that was not stored fails the comparison instead of crashing.
std::vector<std::string> childNames(CRNProperty* pProperty)
{
    std::vector<std::string> names;
    if (pProperty == nullptr)
        return names;
    for (CRNPropertyIterator it = pProperty->GetChildIterator(); !it.IsEnd(); it.Next())
        names.push_back(it.Get()->GetName()->GetBuffer());
    return names;
}
} // namespace

TEST_F(RNSNMPPosixTest, GetsStoreTheAnswersOverEveryVersion)
{
    for (const char* szFunction : {"V1", "V2c", "V3"})
    {
        // A new api for each version keeps a value stored by the previous version from satisfying
        // the checks of this one.
        CSnmpApi snmp(mapping(s_pAgent->Port()), kNode);
        ASSERT_FALSE(snmp.initCaught.bThrown) << snmp.initCaught.strMessage;
        Outcome outcome = snmp.Run(szFunction, "GetSystem");
        ASSERT_FALSE(outcome.caught.bThrown) << szFunction << ": " << outcome.caught.strMessage;
        // By default snmpd describes the system it runs on, so the text contains the kernel's
        // name.
        EXPECT_NE(std::string::npos, snmp.TextAt("System.Descr").find("Linux")) << snmp.TextAt("System.Descr");
        EXPECT_EQ(RN_VARIANT_ULONG, snmp.Property("System.UpTime")->GetType()) << szFunction;
        // SysDescr names this property as its timeStumpPath: storing the answer also writes a date
        // and time there, beside the value.
        EXPECT_EQ(RN_VARIANT_DATETIME, snmp.Property("System.Stamp")->GetType()) << szFunction;
        EXPECT_NE("<none>", snmp.TextAt("Marker")) << szFunction;
        // The start and end events carry the number of PDUs in the list, and each event between
        // them carries the number of the PDU just finished, counted from 1.
        EXPECT_EQ((std::vector<std::string>{"EVENT_START_PACKETLIST=2", "EVENT_DONE_ONE_PACKET=1",
                                            "EVENT_DONE_ONE_PACKET=2", "EVENT_END_PACKETLIST=2"}),
                  outcome.events);
    }
}

TEST_F(RNSNMPPosixTest, AGetOfAnObjectTheAgentLacksFailsOrThrowsItsStatus)
{
    // SNMPv1 says noSuchName, which fails the PDU; SNMPv2c and SNMPv3 answer with an
    // exception value, whose status ends the run.
    const struct
    {
        const char* szFunction;
        bool bThrows;
    } cases[] = {{"V1", false}, {"V2c", true}, {"V3", true}};
    for (const auto& c : cases)
    {
        CSnmpApi snmp(mapping(s_pAgent->Port()), kNode);
        Outcome outcome = snmp.Run(c.szFunction, "GetMissing");
        EXPECT_EQ(c.bThrows, outcome.caught.bThrown) << c.szFunction << ": " << outcome.caught.strMessage;
        if (c.bThrows)
        {
            // "SNMP" stands for a status that came in the agent's answer. A request that gets no
            // acceptable answer is reported as "SNMP(@snmpapi)", as the relay test shows.
            EXPECT_EQ("SNMP", outcome.strProtocol);
            // 128 is 0x80, the tag of the exception value noSuchObject.
            EXPECT_EQ(128, outcome.nResultCode);
        }
        EXPECT_EQ("<none>", snmp.TextAt("System.Missing"));
        // Marker stays unset for two reasons: with V1 the premise "Get" is not met, and with the
        // others the exception ends the run before the second PDU.
        EXPECT_EQ("<none>", snmp.TextAt("Marker"));
    }
}

TEST_F(RNSNMPPosixTest, AnswersAreStoredByTheirTagAndTheDefinitionsType)
{
    CSnmpApi snmp(mapping(s_pAgent->Port()), kNode);
    Outcome outcome = snmp.Run("V2c", "Values");
    ASSERT_FALSE(outcome.caught.bThrown) << outcome.caught.strMessage;
    EXPECT_EQ(RN_VARIANT_LONG, snmp.Property("Values.Int")->GetType());
    // The sign has to survive decoding: INTEGER is signed, unlike the counters and gauges below.
    EXPECT_EQ(-5, snmp.Property("Values.Int")->AsLong(0));
    // The object's value is 1.3.6.1.4.1.99999.9.1.3.97.98.99. "oidString" takes off the prefix
    // IndexBase, 1.3.6.1.4.1.99999.9.1, reads the next arc as the length 3 and turns 97, 98, 99
    // into "abc".
    EXPECT_EQ("abc", snmp.TextAt("Values.Index"));
    // "oid" keeps the content octets of .1.3.6.1.4.1.99999.9.1.3.97.98.99.
    CRNByteArray raw = snmp.Property("Values.Raw")->AsBinary();
    // The first two arcs share one octet, 1 * 40 + 3 = 43 = 0x2B. 99999 is 6 * 16384 + 13 * 128 +
    // 31 and takes three octets in base 128, with the high bit set on all but the last: 86 8D 1F.
    const RN_BYTE aRaw[] = {0x2B, 0x06, 0x01, 0x04, 0x01, 0x86, 0x8D, 0x1F, 0x09, 0x01, 0x03, 0x61, 0x62, 0x63};
    EXPECT_TRUE(raw.IsEqual(aRaw, sizeof(aRaw)));
    EXPECT_EQ(RN_VARIANT_SOCKET_ADDRESS, snmp.Property("Values.Ip")->GetType());
    EXPECT_EQ("10.1.2.3", snmp.TextAt("Values.Ip"));
    // 4000000000 is above 2147483647, so a signed 32-bit path would turn it into -294967296.
    EXPECT_EQ(4000000000u, snmp.Property("Values.Counter")->AsULong(0));
    EXPECT_EQ(7u, snmp.Property("Values.Gauge")->AsULong(0));
    EXPECT_EQ(12345u, snmp.Property("Values.Ticks")->AsULong(0));
    // The value does not fit into 32 bits, so any step through an unsigned long of that size would
    // cut it.
    EXPECT_EQ(12345678901234ull, snmp.Property("Values.Big")->AsUInt64(0));
}

TEST_F(RNSNMPPosixTest, AColumnIsWalkedRowByRowByWholeArcs)
{
    for (const char* szFunction : {"V1", "V2c", "V3"})
    {
        CSnmpApi snmp(mapping(s_pAgent->Port()), kNode);
        Outcome outcome = snmp.Run(szFunction, "WalkNames");
        ASSERT_FALSE(outcome.caught.bThrown) << szFunction << ": " << outcome.caught.strMessage;
        EXPECT_EQ("eth-one", snmp.TextAt("Table.1.Name"));
        EXPECT_EQ("eth-three", snmp.TextAt("Table.3.Name"));
        // A row index of several arcs becomes one property level per arc: 5.7 is stored below
        // Table.5.7.
        EXPECT_EQ("two-arc", snmp.TextAt("Table.5.7.Name"));
        // Columns 20 and 200 follow column 2, and their OIDs begin with its text: they
        // are other columns, not rows "0.5" or ".1" of this one.
        EXPECT_EQ((std::vector<std::string>{"1", "2", "3", "5"}), childNames(snmp.Property("Table")));
        EXPECT_EQ("<none>", snmp.TextAt("Table.0.5.Name"));
        EXPECT_NE("<none>", snmp.TextAt("Marker")) << szFunction;
    }
}

TEST_F(RNSNMPPosixTest, RowIndexesAboveTwoToTheThirtyFirstKeepTheirOrder)
{
    for (const char* szFunction : {"V1", "V2c", "V3"})
    {
        CSnmpApi snmp(mapping(s_pAgent->Port()), kNode);
        Outcome outcome = snmp.Run(szFunction, "WalkWide");
        ASSERT_FALSE(outcome.caught.bThrown) << szFunction << ": " << outcome.caught.strMessage;
        // The rows lie on both sides of 2^31. Read as signed numbers, 2147483648 would become
        // -2147483648 and seem to lie before 2147483647; the walk would take that for a step back
        // and stop after the first row.
        EXPECT_EQ((std::vector<std::string>{"2147483647", "2147483648", "2147483649", "4000000000"}),
                  childNames(snmp.Property("Wide")))
            << szFunction;
        EXPECT_EQ("649", snmp.TextAt("Wide.2147483649.Value")) << szFunction;
        EXPECT_EQ("0", snmp.TextAt("Wide.4000000000.Value")) << szFunction;
        EXPECT_NE("<none>", snmp.TextAt("Marker")) << szFunction;
    }
}

TEST_F(RNSNMPPosixTest, AWalkThatReachesTheEndOfTheViewSucceeds)
{
    // Column 200 is the last of the view: SNMPv1 ends with noSuchName, SNMPv2c and
    // SNMPv3 with endOfMibView.
    const struct
    {
        const char* szFunction;
        // In V1 and V2c the restricted view comes with the PDU's community "tablecom". V3 takes
        // its view from the user, so that run has to name tableuser instead of the mapping's
        // plainuser.
        Params params;
    } cases[] = {{"V1", {}}, {"V2c", {}}, {"V3", {{"user", Text("tableuser")}}}};
    for (const auto& c : cases)
    {
        CSnmpApi snmp(mapping(s_pAgent->Port()), kNode);
        Outcome outcome = snmp.Run(c.szFunction, "WalkLast", c.params);
        // The same noSuchName that makes a get fail is the normal end of a walk once rows have
        // been read.
        ASSERT_FALSE(outcome.caught.bThrown) << c.szFunction << ": " << outcome.caught.strMessage;
        EXPECT_EQ("two-hundred", snmp.TextAt("Table.5.Last")) << c.szFunction;
        EXPECT_NE("<none>", snmp.TextAt("Marker")) << c.szFunction;
    }
}

TEST_F(RNSNMPPosixTest, WalksAndTableItemsThatCannotEndWellFail)
{
    CSnmpApi snmp(mapping(s_pAgent->Port()), kNode);
    // The column has no rows: the first answer is already another column's.
    Outcome empty = snmp.Run("V2c", "WalkEmpty");
    // A walk that fails does not throw. It shows only in the premise of the next PDU, hence the
    // check of Marker below.
    ASSERT_FALSE(empty.caught.bThrown) << empty.caught.strMessage;
    EXPECT_EQ("<none>", snmp.TextAt("Table"));
    EXPECT_EQ("<none>", snmp.TextAt("Marker"));
    // A table item answered by its base OID has no row: the column has ended.
    Outcome base = snmp.Run("V2c", "BaseAnswer");
    ASSERT_FALSE(base.caught.bThrown) << base.caught.strMessage;
    EXPECT_EQ("<none>", snmp.TextAt("Wrong"));
    EXPECT_EQ("<none>", snmp.TextAt("Marker"));
    // An agent whose next OID does not move on ends the walk at once, not at its bound.
    Outcome stuck = snmp.Run("V2c", "WalkStuck");
    ASSERT_FALSE(stuck.caught.bThrown) << stuck.caught.strMessage;
    // The row read before the agent got stuck remains stored; the failure takes nothing back.
    EXPECT_EQ("1", snmp.TextAt("Stuck.5.Value"));
    EXPECT_EQ("<none>", snmp.TextAt("Marker"));
    // The first request, for 11, brings row 11.5. The second, for 11.5, brings 11.5 again, which
    // is not greater than the OID asked for, so the walk ends there. A third request would put two
    // equal lines next to each other in the log, which the check below rules out.
    EXPECT_NE(std::string::npos, agentLog().find("getnext 11\ngetnext 11.5\n")) << agentLog();
    EXPECT_EQ(std::string::npos, agentLog().find("getnext 11.5\ngetnext 11.5\n")) << agentLog();
}

TEST_F(RNSNMPPosixTest, SetsSendTheModifiedPropertiesOnly)
{
    CSnmpApi snmp(mapping(s_pAgent->Port()), kNode);
    // Nothing modified: nothing to send, and the PDU fails.
    snmp.Property("System.Contact", true);
    Outcome nothing = snmp.Run("V2c", "SetContact");
    ASSERT_FALSE(nothing.caught.bThrown) << nothing.caught.strMessage;
    EXPECT_EQ("<none>", snmp.TextAt("Marker"));
    // Setting a value marks the property as modified, so the same packet list now has something to
    // send.
    snmp.SetText("System.Contact", "set by the module");
    Outcome set = snmp.Run("V2c", "SetContact");
    ASSERT_FALSE(set.caught.bThrown) << set.caught.strMessage;
    EXPECT_NE("<none>", snmp.TextAt("Marker"));
    const std::string strSnmpget = rntestsnmp::FindTool("snmpget");
    ASSERT_FALSE(strSnmpget.empty()) << "snmpget is not installed (Debian package snmp)";
    // The tool keeps its state and reads its configuration in the agent's folder, so that it
    // neither depends on nor writes the machine's own; what it says on stderr (such as the
    // folders it created on a first run) goes to a file shown on failure.
    const std::string strTool = s_pAgent->Dir() + "/tool";
    // The value is read back with a separate program, so a fault shared by the module's encoding
    // and decoding cannot hide. The option -Oqv prints the bare value, a string in quotes, which
    // is what the comparison expects.
    const std::string strCommand = "MIBS= SNMP_PERSISTENT_DIR=" + RNShellQuote(strTool) +
                                   " SNMPCONFPATH=" + RNShellQuote(strTool) + " " + RNShellQuote(strSnmpget) +
                                   " -v2c -c public -Oqv " + s_pAgent->Address() + " 1.3.6.1.2.1.1.4.0 2>" +
                                   RNShellQuote(strTool + ".err");
    std::string strOutput;
    // If the pipe cannot be opened, strOutput stays empty and the comparison below fails.
    if (FILE* pPipe = popen(strCommand.c_str(), "r"))
    {
        char aBuffer[256];
        // A line longer than the buffer arrives in pieces, which are appended until the tool
        // closes its output.
        while (fgets(aBuffer, sizeof(aBuffer), pPipe) != nullptr)
            strOutput += aBuffer;
        pclose(pPipe);
    }
    EXPECT_EQ("\"set by the module\"\n", strOutput) << RNReadTestFile(strTool + ".err");
    // A table set: one variable per modified row property, under the row's index.
    snmp.SetText("Rows.1.Level", "3");
    // Row 2 exists but is not modified. It lies between two rows that are, so leaving it out must
    // not end the search for rows.
    snmp.Property("Rows.2.Level", true);
    snmp.SetText("Rows.4.Level", "5");
    Outcome rows = snmp.Run("V2c", "SetLevels");
    ASSERT_FALSE(rows.caught.bThrown) << rows.caught.strMessage;
    EXPECT_NE(std::string::npos, agentLog().find("set 10.1.2.1 integer 3\nset 10.1.2.4 integer 5\n")) << agentLog();
    // The space at the end keeps this from matching an index that merely begins with 2, such as
    // 10.1.2.20.
    EXPECT_EQ(std::string::npos, agentLog().find("set 10.1.2.2 ")) << agentLog();
}

TEST_F(RNSNMPPosixTest, PremisesAndConditionsSkipPDUsThatStillCount)
{
    CSnmpApi snmp(mapping(s_pAgent->Port()), kNode);
    // The list has five PDUs. "First" succeeds, so the second one runs; "Fails" walks a column
    // without rows, so the fourth is skipped; the fifth is skipped because of its condition.
    Outcome outcome = snmp.Run("V2c", "Steps");
    ASSERT_FALSE(outcome.caught.bThrown) << outcome.caught.strMessage;
    EXPECT_NE("<none>", snmp.TextAt("System.Descr"));
    EXPECT_NE("<none>", snmp.TextAt("System.UpTime"));
    // The agent does have a contact, so only the skipped PDU explains the missing property.
    EXPECT_EQ("<none>", snmp.TextAt("System.Contact"));
    // The define data has no script called "NoSuchScript", and a condition that cannot be found
    // counts as not met.
    EXPECT_EQ("<none>", snmp.TextAt("Values.Int"));
    // The skipped PDUs 4 and 5 report their events like the others, so a listener that counts them
    // reaches the 5 given at the start.
    EXPECT_EQ((std::vector<std::string>{"EVENT_START_PACKETLIST=5", "EVENT_DONE_ONE_PACKET=1", "EVENT_DONE_ONE_PACKET=2",
                                        "EVENT_DONE_ONE_PACKET=3", "EVENT_DONE_ONE_PACKET=4", "EVENT_DONE_ONE_PACKET=5",
                                        "EVENT_END_PACKETLIST=5"}),
              outcome.events);
}

TEST_F(RNSNMPPosixTest, SettingsComeFromTheCallThenTheTargetThenTheDefineData)
{
    // The agent does not answer a community it does not know, and reports a user it does
    // not know: a run with the wrong one fails.
    const struct
    {
        const char* szFunction;
        const char* szConsts;
        const char* szProperty;
        const char* szParam;
        bool bAnswered;
    } cases[] = {
        {"V2c", "", nullptr, nullptr, false},                       // the PDU's default "nobody"
        {"V2c", "public", nullptr, nullptr, true},                  // the define constant
        {"V2c", "nobody", "public", nullptr, true},                 // the target property beats it
        {"V2c", "public", "nobody", "public", true},                // the call parameter beats both
        {"V2c", "public", "public", "nobody", false},
        {"V3", "plainuser", "nobody", nullptr, false},
        {"V3", "nobody", "plainuser", nullptr, true},
        {"V3", "nobody", "nobody", "plainuser", true},
    };
    for (const auto& c : cases)
    {
        const bool bV3 = std::string(c.szFunction) == "V3";
        const char* szName = bV3 ? "user" : "community";
        // An answer takes as long as it takes; 300 ms show that the others get none.
        const std::string strTimeout = c.bAnswered ? std::to_string(RNTestEventTimeout()) : "300";
        // No retry, so a run without an answer costs one timeout only. The path constant for the
        // version in use points to Device.Secret, so one property serves as the community or as
        // the user.
        std::string strConsts = Const("timeout", strTimeout) + Const("retry", "0") +
                                Const("snmpVersion", bV3 ? "3" : "1") +
                                Const(bV3 ? "userPath" : "communityPath", "Device.Secret");
        // An empty entry leaves the constant out altogether. Setting it to an empty text would be
        // another case and would not show the PDU's own default.
        if (*c.szConsts != '\0')
            strConsts += Const(szName, c.szConsts);
        CSnmpApi snmp(Function(c.szFunction, "Request", s_pAgent->Port(), strConsts),
                      "<OID name=\"Up\" oid=\"1.3.6.1.2.1.1.3.0\" propertyPath=\"Up\"/><PacketList name=\"Get\">"
                      "<PDU community=\"nobody\" type=\"GetRequest\"><OID name=\"Up\"/></PDU></PacketList>");
        // Without an entry the property is not created, so the path leads nowhere and the define
        // data decides.
        if (c.szProperty != nullptr)
            snmp.SetText("Device.Secret", c.szProperty);
        Params params;
        if (c.szParam != nullptr)
            params.push_back({szName, Text(c.szParam)});
        Outcome outcome = snmp.Run(c.szFunction, "Get", params);
        EXPECT_EQ(c.bAnswered, !outcome.caught.bThrown)
            << c.szFunction << " " << c.szConsts << "/" << (c.szProperty ? c.szProperty : "-") << "/"
            << (c.szParam ? c.szParam : "-") << ": " << outcome.caught.strMessage;
        // Checked apart from the exception: a refused run must also leave no value behind.
        EXPECT_EQ(c.bAnswered, snmp.TextAt("Up") != "<none>");
    }
}

TEST_F(RNSNMPPosixTest, TheEngineTakesAnswersOnlyFromTheAgentItAsked)
{
    // A relay between the module and snmpd that answers from a port of its own or, when
    // asked, from the port the request went to.
    struct CRelay
    {
        // "front" receives the module's requests, "back" talks to snmpd, and "other" exists only
        // to send answers from a port the module did not ask.
        int front = socket(AF_INET, SOCK_DGRAM, 0);
        int back = socket(AF_INET, SOCK_DGRAM, 0);
        int other = socket(AF_INET, SOCK_DGRAM, 0);
        int nFrontPort = 0;
        // Atomic, because the test's thread writes both flags while the relay's thread reads them.
        std::atomic<bool> bFromFront{false};
        std::atomic<bool> bEnd{false};
        std::thread thread;
        explicit CRelay(int nAgentPort)
        {
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            // The port in the address is still 0, so each bind gets a free port of its own and
            // tests running side by side do not collide.
            for (int s : {front, back, other})
                bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
            socklen_t n = sizeof(a);
            // Replaces the address with the one the system assigned; only now is the front port
            // known.
            getsockname(front, reinterpret_cast<sockaddr*>(&a), &n);
            nFrontPort = ntohs(a.sin_port);
            // The thread starts last, when the sockets are bound and the port is stored, since it
            // uses the members at once.
            thread = std::thread([this, nAgentPort] { run(nAgentPort); });
        }
        ~CRelay()
        {
            // The order matters: the flag lets the loop end, join waits for it, and only then are
            // the sockets closed. Closed earlier, their numbers could be given to other files
            // while the thread still polls them.
            bEnd = true;
            thread.join();
            for (int s : {front, back, other})
                close(s);
        }
        void run(int nAgentPort)
        {
            sockaddr_in agent{};
            agent.sin_family = AF_INET;
            agent.sin_port = htons(static_cast<uint16_t>(nAgentPort));
            agent.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            // Kept across the rounds, because a request and its answer pass in different ones. The
            // answer goes to the last sender, which is enough for one client with one request
            // under way.
            sockaddr_in client{};
            unsigned char aBuffer[2048];
            while (!bEnd)
            {
                pollfd fds[2] = {{front, POLLIN, 0}, {back, POLLIN, 0}};
                // The 50 ms limit lets the loop look at bEnd again even when nothing arrives, so
                // the destructor does not wait for long.
                if (poll(fds, 2, 50) <= 0)
                    continue;
                if (fds[0].revents & POLLIN)
                {
                    // recvfrom writes the real length back into n, so it is set anew for each
                    // request.
                    socklen_t n = sizeof(client);
                    ssize_t nRead = recvfrom(front, aBuffer, sizeof(aBuffer), 0, reinterpret_cast<sockaddr*>(&client), &n);
                    if (nRead > 0)
                        sendto(back, aBuffer, static_cast<size_t>(nRead), 0, reinterpret_cast<sockaddr*>(&agent),
                               sizeof(agent));
                }
                if (fds[1].revents & POLLIN)
                {
                    ssize_t nRead = recv(back, aBuffer, sizeof(aBuffer), 0);
                    // The answer's bytes go out unchanged either way. Its request id and community
                    // fit the request, so the sending port is the only thing the engine can object
                    // to.
                    if (nRead > 0)
                        sendto(bFromFront ? front : other, aBuffer, static_cast<size_t>(nRead), 0,
                               reinterpret_cast<sockaddr*>(&client), sizeof(client));
                }
            }
        }
    } relay(s_pAgent->Port());
    // A broadcast child passes every sender on and stores it where the engine reads it.
    CSnmpApi snmp(Function("V2c", "Request", relay.nFrontPort,
                           Const("timeout", "300") + Const("retry", "0") + Const("snmpVersion", "1"),
                           Const("castType", "broadcast") + Const("fromAddressPath", "Peer.Address") +
                               Const("fromPortPath", "Peer.Port")),
                  kNode);
    // The answer arrives well formed but from "other". The engine drops it and waits on until the
    // 300 ms are over, so the run ends as if nothing had come.
    Outcome foreign = snmp.Run("V2c", "GetSystem");
    EXPECT_EQ("SNMP(@snmpapi)", foreign.strProtocol) << foreign.caught.strMessage;
    EXPECT_EQ(1000, foreign.nResultCode);
    EXPECT_EQ("<none>", snmp.TextAt("System.Descr"));
    // Switched between the runs, with no change to the api or the relay, so the sender is the only
    // difference in the answers.
    relay.bFromFront = true;
    // The call's parameter takes the place of the 300 ms constant: this run has to get its answer
    // even on a slow machine, while the first one only had to wait in vain.
    Outcome answered = snmp.Run("V2c", "GetSystem", {{"timeout", Int(RNTestEventTimeout())}});
    ASSERT_FALSE(answered.caught.bThrown) << answered.caught.strMessage;
    EXPECT_NE("<none>", snmp.TextAt("System.Descr"));
    // The socket module stored the sender it saw, and the second run replaced what the first had
    // left, so the port is now the one the request went to.
    EXPECT_EQ(std::to_string(relay.nFrontPort), snmp.TextAt("Peer.Port"));
}
