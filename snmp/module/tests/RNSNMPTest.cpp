// CRNSNMP without a real agent: calls that send nothing, an agent that never answers, refusals, values a scripted agent sends, and Stop during a wait.
// ctest-labels: threaded
#include "RNSNMPRunSupport.h"

#include "RNSocket.h"
#include "RNSocketAddress.h"
#include "RNTestWait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace snmprun;

namespace
{
const char* const kNode = "<OID name=\"SysName\" oid=\"1.3.6.1.2.1.1.5.0\" type=\"octetString\" propertyPath=\"System.Name\"/>"
                          "<PacketList name=\"GetName\"><PDU community=\"public\" type=\"GetRequest\">"
                          "<OID name=\"SysName\"/></PDU></PacketList>";

// A BER element of up to 255 octets of contents.
std::string tlv(unsigned char cTag, const std::string& strContents)
{
    std::string out(1, static_cast<char>(cTag));
    if (strContents.size() >= 0x80)
        out += static_cast<char>(0x81);
    return out + static_cast<char>(strContents.size()) + strContents;
}

std::string fromHex(const char* szHex)
{
    std::string out;
    for (const char* p = szHex; p[0] != '\0' && p[1] != '\0'; p += p[2] == ' ' ? 3 : 2)
        out += static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16));
    return out;
}

// A UDP socket on loopback that takes the requests in and answers only when told to.
class CSilentAgent
{
public:
    CSilentAgent()
    {
        // Before the api starts the socket library, which ends it again with the api.
        RNSocketStartup();
        m_socket.Create(RN_SOCKET_KIND_UDP);
        // The socket tells the port it was asked for, not one the system chose: try some.
        const int nFirst = 20000 + static_cast<int>(std::chrono::steady_clock::now().time_since_epoch().count() % 30000);
        for (int nPort = nFirst; m_nPort == 0 && nPort < nFirst + 200; ++nPort)
        {
            CRNSocketAddress local(RN_SOCKET_KIND_UDP, "127.0.0.1", nPort);
            if (!RNCatchOf([&] { m_socket.Bind(&local); }).bThrown)
                m_nPort = nPort;
        }
    }
    int Port() const { return m_nPort; }
    // Waits for one request and takes it in.
    bool WaitRequest(int nMilliseconds)
    {
        if (!readable(nMilliseconds))
            return false;
        char aBuffer[2048];
        CRNSocketAddress from;
        m_socket.RecvFrom(aBuffer, sizeof(aBuffer), &from);
        return true;
    }
    // Waits for one SNMPv1 or SNMPv2c request and answers it with a Response of its version,
    // community and request-id that carries the encoded bindings as they stand.
    bool AnswerRequest(const std::string& strBindings, int nMilliseconds)
    {
        if (!readable(nMilliseconds))
            return false;
        char aBuffer[2048];
        CRNSocketAddress from;
        const int nRead = m_socket.RecvFrom(aBuffer, sizeof(aBuffer), &from);
        const std::string request(aBuffer, nRead > 0 ? static_cast<size_t>(nRead) : 0);
        // The version and community as they came, then the PDU's request-id.
        size_t nAt = 0;
        if (!element(request, nAt, true))
            return false;
        const size_t nHead = nAt;
        if (!element(request, nAt, false) || !element(request, nAt, false))
            return false;
        const size_t nHeadEnd = nAt;
        if (!element(request, nAt, true))
            return false;
        const size_t nId = nAt;
        if (!element(request, nAt, false))
            return false;
        const std::string strAnswer =
            tlv(0x30, request.substr(nHead, nHeadEnd - nHead) +
                          tlv(0xA2, request.substr(nId, nAt - nId) +
                                        std::string("\x02\x01\x00\x02\x01\x00", 6) + tlv(0x30, strBindings)));
        m_socket.SendTo(strAnswer.data(), static_cast<int>(strAnswer.size()), from);
        return true;
    }
    // The datagrams that arrived, each waited for at most nMilliseconds.
    int Received(int nMilliseconds)
    {
        int nCount = 0;
        while (WaitRequest(nMilliseconds))
            ++nCount;
        return nCount;
    }

private:
    // Steps from the element at nAt (short, 81 and 82 length forms) into its contents
    // (bInto) or over it to the next element.
    static bool element(const std::string& s, size_t& nAt, bool bInto)
    {
        if (nAt + 2 > s.size())
            return false;
        size_t nLength = static_cast<unsigned char>(s[nAt + 1]);
        size_t nStart = nAt + 2;
        if (nLength == 0x81 || nLength == 0x82)
        {
            const size_t nOctets = nLength & 0x7F;
            nLength = 0;
            for (size_t i = 0; i < nOctets && nStart < s.size(); ++i)
                nLength = nLength << 8 | static_cast<unsigned char>(s[nStart++]);
        }
        else if (nLength > 0x7F)
            return false;
        if (nStart + nLength > s.size())
            return false;
        nAt = bInto ? nStart : nStart + nLength;
        return true;
    }

    bool readable(int nMilliseconds)
    {
        bool bReadable = false;
        RNCatchOf([&] { bReadable = m_socket.WaitReadable(nMilliseconds); });
        return bReadable;
    }

    CRNSocket m_socket;
    int m_nPort = 0;
};

std::string mapping(int nPort)
{
    const std::string strQuick = Const("timeout", "200") + Const("retry", "1");
    return Function("Get", "Request", nPort, strQuick) + Function("Walk", "Walk", nPort, strQuick) +
           Function("Broadcast", "Request", nPort, strQuick, Const("castType", "broadcast"));
}
} // namespace

TEST(RNSNMPTest, AnAgentThatNeverAnswersEndsTheRunAfterTheRetries)
{
    CSilentAgent agent;
    CSnmpApi snmp(mapping(agent.Port()), kNode);
    ASSERT_FALSE(snmp.initCaught.bThrown) << snmp.initCaught.strMessage;
    Outcome outcome = snmp.Run("Get", "GetName", {{"snmpVersion", Int(1)}});
    EXPECT_EQ("ERNErrorResultException", outcome.caught.strClass);
    EXPECT_EQ("SNMP(@snmpapi)", outcome.strProtocol);
    EXPECT_EQ(1000, outcome.nResultCode);
    EXPECT_GE(outcome.nMilliseconds, 350);
    // The request and one resend; the result stays as it was.
    EXPECT_EQ(2, agent.Received(100));
    EXPECT_EQ(RN_VARIANT_EMPTY, outcome.result.GetType());
    EXPECT_EQ("<none>", snmp.TextAt("System.Name"));
}

TEST(RNSNMPTest, CallsThatCannotBuildARequestSendNothing)
{
    CSilentAgent agent;
    CSnmpApi snmp(mapping(agent.Port()), kNode);
    ASSERT_FALSE(snmp.initCaught.bThrown) << snmp.initCaught.strMessage;
    // An unknown SNMP version fails each PDU without an exception.
    Outcome unknownVersion = snmp.Run("Get", "GetName", {{"snmpVersion", Int(2)}});
    EXPECT_FALSE(unknownVersion.caught.bThrown) << unknownVersion.caught.strMessage;
    EXPECT_EQ((std::vector<std::string>{"EVENT_START_PACKETLIST=1", "EVENT_DONE_ONE_PACKET=1", "EVENT_END_PACKETLIST=1"}),
              unknownVersion.events);
    // SNMPv3 privacy without authentication is refused.
    Outcome privOnly = snmp.Run("Get", "GetName", {{"snmpVersion", Int(3)}, {"priv", Text("DES")}});
    EXPECT_EQ("ERNInvalidParamException", privOnly.caught.strClass);
    EXPECT_EQ("RNMDSNMP", privOnly.caught.strModule);
    // A packet list that nobody defines ends the call quietly; a method the module does
    // not know is refused by name.
    Outcome noList = snmp.Run("Get", "NoSuchList");
    EXPECT_FALSE(noList.caught.bThrown);
    EXPECT_TRUE(noList.events.empty());
    Outcome unknownMethod = snmp.Run("Walk", "GetName");
    EXPECT_EQ("ERNUnsupportedException", unknownMethod.caught.strClass);
    EXPECT_NE(std::string::npos, unknownMethod.caught.strMessage.find("Walk")) << unknownMethod.caught.strMessage;
    // A child that passes every sender on must store them, or the engine could not tell
    // its agent's answers from anyone else's.
    Outcome broadcast = snmp.Run("Broadcast", "GetName", {{"snmpVersion", Int(1)}});
    EXPECT_EQ("ERNNotExistException", broadcast.caught.strClass);
    EXPECT_NE(std::string::npos, broadcast.caught.strMessage.find("fromAddressPath")) << broadcast.caught.strMessage;
    EXPECT_EQ(0, agent.Received(100));
}

TEST(RNSNMPTest, OIDTextsThatNameNoOIDFailTheStepAndSendNothing)
{
    const char* const kOIDNode =
        "<OID name=\"FromTarget\" oidPath=\"Device.OID\" type=\"octetString\" propertyPath=\"Out\"/>"
        "<OID name=\"Text\" oid=\"1.3.6.1.4.1.9999.1.0\" type=\"oidString\" propertyPath=\"Set.Text\"/>"
        "<OID name=\"Octets\" oid=\"1.3.6.1.4.1.9999.2.0\" type=\"oid\" propertyPath=\"Set.Octets\"/>"
        "<PacketList name=\"Get\"><PDU community=\"public\" type=\"GetRequest\"><OID name=\"FromTarget\"/>"
        "</PDU></PacketList>"
        "<PacketList name=\"Next\"><PDU community=\"public\" type=\"GetNextRequest\">"
        "<OID name=\"FromTarget\"/></PDU></PacketList>"
        "<PacketList name=\"SetText\"><PDU community=\"private\" type=\"SetRequest\"><OID name=\"Text\"/>"
        "</PDU></PacketList>"
        "<PacketList name=\"SetOctets\"><PDU community=\"private\" type=\"SetRequest\"><OID name=\"Octets\"/>"
        "</PDU></PacketList>";
    CSilentAgent agent;
    CSnmpApi snmp(Function("Get", "Request", agent.Port(), Const("timeout", "100") + Const("retry", "0")),
                  kOIDNode);
    ASSERT_FALSE(snmp.initCaught.bThrown) << snmp.initCaught.strMessage;
    for (const char* szText : {"1.40", "3.5", "2.4294967295", "1.3.4294967296", "1.3.6.1.2.1.1.x", "iso.3.6",
                               "1.3.6..1", "1.3.6.1.", " 1.3.6.1"})
    {
        // A name the engine refuses before it sends anything.
        snmp.SetText("Device.OID", szText);
        for (const char* szList : {"Get", "Next"})
        {
            Outcome outcome = snmp.Run("Get", szList, {{"snmpVersion", Int(1)}});
            EXPECT_EQ("SNMP(@snmpapi)", outcome.strProtocol) << szList << " " << szText;
            EXPECT_EQ(4000, outcome.nResultCode) << szList << " " << szText;
        }
        // A value the module refuses before it hands it on.
        snmp.SetText("Set.Text", szText);
        Outcome text = snmp.Run("Get", "SetText", {{"snmpVersion", Int(1)}});
        EXPECT_EQ("SNMP", text.strProtocol) << szText;
        EXPECT_EQ(3003, text.nResultCode) << szText;
    }
    const RN_BYTE aWide[] = {0x2B, 0x90, 0x80, 0x80, 0x80, 0x00};
    snmp.Property("Set.Octets", true)->SetBinaryData(aWide, sizeof(aWide));
    Outcome octets = snmp.Run("Get", "SetOctets", {{"snmpVersion", Int(1)}});
    EXPECT_EQ("SNMP", octets.strProtocol);
    EXPECT_EQ(3003, octets.nResultCode);
    EXPECT_EQ(0, agent.Received(100));
    // The largest arcs go out, and time out at this agent.
    snmp.SetText("Device.OID", "1.3.6.1.4.1.4294967295");
    snmp.SetText("Set.Text", "2.4294967215");
    for (const char* szList : {"Get", "SetText"})
    {
        Outcome outcome = snmp.Run("Get", szList, {{"snmpVersion", Int(1)}});
        EXPECT_EQ(1000, outcome.nResultCode) << szList;
        EXPECT_EQ(1, agent.Received(100)) << szList;
    }
}

TEST(RNSNMPTest, AValueItsTypeCannotHoldIsNotStored)
{
    // 1.3.6.1.4.1.9999.1.0 answers "ok", 1.3.6.1.4.1.9999.2.0 the value of the case; the
    // engine gives a value its type cannot hold a status that ends the run.
    const struct
    {
        const char* szType;
        const char* szValue;
        const char* szStored;
    } cases[] = {{"integer", "02 05 00 80 00 00 00", nullptr},
                 {"integer", "02 00", nullptr},
                 {"counter", "41 05 01 00 00 00 00", nullptr},
                 {"counter64", "46 09 01 00 00 00 00 00 00 00 00", nullptr},
                 {"ipAddress", "40 03 0A 01 02", nullptr},
                 {"oid", "06 03 2B 06 81", nullptr},
                 {"integer", "02 05 FF 80 00 00 00", "-2147483648"},
                 {"counter", "41 05 00 FF FF FF FF", "4294967295"},
                 {"counter64", "46 09 00 FF FF FF FF FF FF FF FF", "18446744073709551615"},
                 {"ipAddress", "40 04 0A 01 02 03", "10.1.2.3"}};
    const std::string strPrefix = fromHex("2B 06 01 04 01 CE 0F");
    for (const auto& c : cases)
    {
        // An agent for each api, which ends the socket library when it ends.
        CSilentAgent agent;
        const std::string strNode =
            std::string(
                "<OID name=\"Good\" oid=\"1.3.6.1.4.1.9999.1.0\" type=\"octetString\" "
                "propertyPath=\"Values.Good\"/><OID name=\"Value\" oid=\"1.3.6.1.4.1.9999.2.0\" type=\"") +
            c.szType +
            "\" propertyPath=\"Values.Value\"/><PacketList name=\"Values\"><PDU community=\"public\" "
            "type=\"GetRequest\"><OID name=\"Good\"/><OID name=\"Value\"/></PDU></PacketList>";
        CSnmpApi snmp(Function("Get", "Request", agent.Port(),
                               Const("timeout", std::to_string(RNTestEventTimeout())) + Const("retry", "0")),
                      strNode);
        ASSERT_FALSE(snmp.initCaught.bThrown) << snmp.initCaught.strMessage;
        const std::string strBindings =
            tlv(0x30, tlv(0x06, strPrefix + fromHex("01 00")) + tlv(0x04, "ok")) +
            tlv(0x30, tlv(0x06, strPrefix + fromHex("02 00")) + fromHex(c.szValue));
        bool bAnswered = false;
        std::thread answering([&] { bAnswered = agent.AnswerRequest(strBindings, RNTestEventTimeout()); });
        Outcome outcome = snmp.Run("Get", "Values", {{"snmpVersion", Int(1)}});
        answering.join();
        ASSERT_TRUE(bAnswered) << c.szValue;
        EXPECT_EQ("ok", snmp.TextAt("Values.Good")) << c.szValue;
        if (c.szStored == nullptr)
        {
            EXPECT_EQ("SNMP", outcome.strProtocol) << c.szValue;
            EXPECT_EQ(201, outcome.nResultCode) << c.szValue;
            EXPECT_EQ("<none>", snmp.TextAt("Values.Value")) << c.szValue;
        }
        else
        {
            EXPECT_FALSE(outcome.caught.bThrown) << c.szValue << ": " << outcome.caught.strMessage;
            EXPECT_EQ(c.szStored, snmp.TextAt("Values.Value")) << c.szValue;
        }
    }
}

TEST(RNSNMPTest, StopEndsAWaitForAnAnswer)
{
    CSilentAgent agent;
    CSnmpApi snmp(Function("Get", "Request", agent.Port(), Const("timeout", "5000") + Const("retry", "0")), kNode);
    ASSERT_FALSE(snmp.initCaught.bThrown) << snmp.initCaught.strMessage;
    std::thread stopper([&] {
        agent.WaitRequest(3000);
        snmp.pTarget->Stop();
    });
    Outcome outcome = snmp.Run("Get", "GetName", {{"snmpVersion", Int(1)}});
    stopper.join();
    // Whichever sees the stop first ends the run: the engine's wait or the stopped child.
    EXPECT_TRUE(outcome.caught.strClass == "ERNStopFunctionException" ||
                (outcome.strProtocol == "SNMP(@snmpapi)" && outcome.nResultCode == 1))
        << outcome.caught.strClass << " " << outcome.nResultCode;
    EXPECT_LT(outcome.nMilliseconds, 3000);
}
