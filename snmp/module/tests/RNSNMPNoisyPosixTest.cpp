// CRNSNMP through the real socket module against a slow snmpd, with the noisy neighbour of sim/ on another address of a network namespace of the test: no datagram of another host ends a get or a walk.
// ctest-labels: network
// ctest-timeout: 120
#include "RNSNMPRunSupport.h"

#include "RNTestNetns.h"
#include "RNTestSimulator.h"
#include "RNTestSnmpd.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace snmprun;

namespace
{
const char* const kNode =
    "<OID name=\"System\" oid=\"1.3.6.1.2.1.1\"/>"
    "<OID name=\"SysDescr\" parentName=\"System\" oid=\"1.0\" type=\"octetString\" propertyPath=\"System.Descr\"/>"
    "<OID name=\"Marker\" parentName=\"System\" oid=\"3.0\" type=\"timeTicks\" propertyPath=\"Marker\"/>"
    "<OID name=\"Names\" oid=\"1.3.6.1.4.1.99999.1.1.2\" table=\"true\" type=\"octetString\" "
    "parentPropertyPath=\"Table\" propertyPath=\"Name\"/>"
    "<PacketList name=\"Get\"><PDU community=\"public\" type=\"GetRequest\"><OID name=\"SysDescr\"/></PDU></PacketList>"
    "<PacketList name=\"Walk\"><PDU community=\"public\" type=\"GetNextRequest\" name=\"Walk\"><OID name=\"Names\"/>"
    "</PDU><PDU community=\"public\" type=\"GetRequest\" premise=\"Walk\"><OID name=\"Marker\"/></PDU></PacketList>";
} // namespace

TEST(RNSNMPNoisyPosixTest, GetsAndWalksOutlastEveryKindOfJunkBeforeTheAnswer)
{
    RNTestNetns ns;
    if (!ns.IsReady())
        GTEST_SKIP() << ns.Problem();
    rntestsnmp::CSnmpd agent;
    if (!agent.Skip().empty())
        GTEST_SKIP() << agent.Skip();
    // Each answer waits 60 ms, so that the neighbour's junk for a request comes first.
    std::ofstream(agent.Dir() + "/delay.txt") << "60\n";
    agent.Start("rocommunity public 127.0.0.1\npass_persist .1.3.6.1.4.1.99999 " +
                agent.Program("agent", {"/usr/bin/python3", RN_TEST_SOURCE_DIR "/data/agent.py", "table", agent.Dir()}) +
                "\n");
    ASSERT_TRUE(agent.WaitAnswering("public"));
    RNTestSimulator neighbour;
    ASSERT_TRUE(neighbour.Start("noisy_neighbour.py",
                                {"--address", "127.0.0.9", "--watch", std::to_string(agent.Port())}))
        << neighbour.Error();
    const std::string strMapping = Function("V2c", "Request", agent.Port(),
                                            Const("timeout", std::to_string(RNTestEventTimeout())) +
                                                Const("retry", "1") + Const("snmpVersion", "1"));
    for (const char* szKind : {"empty", "junk600", "junk65000", "slpGarbage", "berGarbage", "rnpcTruncated"})
    {
        SCOPED_TRACE(szKind);
        ASSERT_TRUE(neighbour.Ok(std::string("{\"cmd\": \"set\", \"kinds\": [\"") + szKind + "\"]}"));
        CSnmpApi snmp(strMapping, kNode);
        Outcome get = snmp.Run("V2c", "Get");
        EXPECT_FALSE(get.caught.bThrown) << get.caught.strClass << " " << get.caught.strMessage;
        EXPECT_NE("<none>", snmp.TextAt("System.Descr"));
        Outcome walk = snmp.Run("V2c", "Walk");
        EXPECT_FALSE(walk.caught.bThrown) << walk.caught.strClass << " " << walk.caught.strMessage;
        EXPECT_EQ("eth-one", snmp.TextAt("Table.1.Name"));
        EXPECT_EQ("two-arc", snmp.TextAt("Table.5.7.Name"));
        EXPECT_NE("<none>", snmp.TextAt("Marker"));
    }
    // Every request of the gets and the walks' steps had its junk.
    EXPECT_GE(neighbour.Control("{\"cmd\": \"stats\"}")["answered"].Int(), 6 * 7);
}
