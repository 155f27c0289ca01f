// CRNSLP over a scripted socket: request bytes, tags, subnet splitting, settings, methods and their failures.
#include "RNSLP.h"

#include "RNMDSLP.h"
#include "RNModuleController.h"
#include "RNModuleInstance.h"
#include "RNProperty.h"
#include "RNSLPTestSupport.h"
#include "RNSubnetInfoList.h"
#include "RNTarget.h"
#include "RNTestCaught.h"
#include "RNTestFolder.h"
#include "RNTestShell.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace rnslptest;

namespace
{
// The tag list of a request as sent: after the header, the previous-responder list, the
// URL and the scope list.
std::string tagList(const std::string& strRequest)
{
    // Byte 13 is the low byte of the language tag length, which is enough for tags below 256
    // bytes. With "en" the first field after the tag starts at 16.
    size_t nPos = 14 + static_cast<unsigned char>(strRequest[13]);
    // Each skipped field is a two-byte length and its data. In the plain request the position goes
    // from 16 to 18, 39 and 48, where the tag list length stands. The casts to unsigned char keep
    // bytes from 0x80 up from turning negative where char is signed.
    for (int i = 0; i < 3; ++i)
        nPos += 2 + (static_cast<unsigned char>(strRequest[nPos]) << 8 | static_cast<unsigned char>(strRequest[nPos + 1]));
    const size_t nLength = static_cast<unsigned char>(strRequest[nPos]) << 8 | static_cast<unsigned char>(strRequest[nPos + 1]);
    return strRequest.substr(nPos + 2, nLength);
}

// Reads offsets 10 and 11, high byte first. Without the unsigned casts an XID such as 0xFFFF could
// come out as -1.
int xidOf(const std::string& strRequest)
{
    return static_cast<unsigned char>(strRequest[10]) << 8 | static_cast<unsigned char>(strRequest[11]);
}

// Adds to the list of the API's controller, so it must run before the request is made. The order
// of the calls is the order of the items expected in the request.
void addSubnet(TestApi& api, const char* szAddress, const char* szMask)
{
    CRNSubnetInfo* pSubnet = api.Controller()->GetSubnetInfoList()->AddNew();
    pSubnet->SetSubnetAddress(szAddress);
    pSubnet->SetSubnetMask(szMask);
}

class RNSLPTest : public ::testing::Test
{
protected:
    FakeWireScope m_scope;
    // The log of sent requests outlives a single call, so loops clear it before each case to count
    // just their own requests.
    std::vector<std::string>& sent() { return m_scope.wire.sent; }
};
} // namespace

TEST_F(RNSLPTest, ARequestIsTheHandComputedAttributeRequest)
{
    TestApi api;
    // The counter is advanced before it is used: set to 0x1233, it gives the request 0x1234.
    api.Module()->SetXIDCounter(0x1233);
    Call call(api, "SLP_Scripted");
    call.Run("AttrRqst", "Request");
    ASSERT_EQ(1u, sent().size());
    // Version 2, Attribute Request, 52 bytes, the R flag, XID 0x1234, "en", no previous
    // responders, the URL, scope DEFAULT, no tags, no SPI.
    EXPECT_EQ(Hex(Bytes("02 06 000034 20 00 000000 1234 0002 656E"
                        "0000"
                        "0013 736572766963653A782D343731382D702D6E64"
                        "0007 44454641554C54"
                        "0000"
                        "0000")),
              Hex(sent()[0]));
    // The send packet must still hold exactly what went out, because the receive later takes the
    // XID from it.
    EXPECT_EQ(Hex(sent()[0]), Hex(std::string(reinterpret_cast<const char*>(call.SLP()->GetSendPacket()->GetPtr(0, -1)),
                                              static_cast<size_t>(call.SLP()->GetSendPacket()->GetLength()))));
    // Sending opens and flushes the socket once and does not read: waiting for the reply belongs
    // to another method.
    EXPECT_EQ(1, m_scope.wire.nOpens);
    EXPECT_EQ(1, m_scope.wire.nFlushes);
    EXPECT_TRUE(m_scope.wire.reads.empty());
}

TEST_F(RNSLPTest, TheOwnTagsAreTheMacTagAndTheNamedTagsInOrder)
{
    struct Case
    {
        const char* szName;
        const char* szMac; // null: no such property
        bool bTarget;
        const char* szTags;
    } cases[] = {
        {"MAC and two tags", "00:26:AB:01:02:03", true, "{x-4718-p-nd:mac|00:26:AB:01:02:03},a,b"},
        {"empty MAC", "", true, "a,b"},
        {"no MAC property", nullptr, true, "a,b"},
        {"no target", "00:26:AB:01:02:03", false, "a,b"},
    };
    for (const Case& c : cases)
    {
        sent().clear();
        TestApi api;
        CRNTarget* pTarget = c.bTarget ? api.NewTarget() : nullptr;
        if (pTarget != nullptr)
        {
            // Removes whatever a new target brings along, so that the case without a MAC property
            // really has none.
            pTarget->GetProperties()->RemoveAllChildren();
            if (c.szMac != nullptr)
                pTarget->GetProperties()->FindByPath("Device.MACAddress", true)->SetText(c.szMac, RN_ENCODING_UTF8);
        }
        Call call(api, "SLP_Scripted", pTarget);
        call.Run("AttrRqst", "Tags");
        ASSERT_EQ(1u, sent().size()) << c.szName;
        // The MAC tag appears only for a target with a non-empty address. In the other cases the
        // list starts directly with "a", without an empty item or a leading comma.
        EXPECT_EQ(c.szTags, tagList(sent()[0])) << c.szName;
    }
}

TEST_F(RNSLPTest, SubnetItemsComeFirstInTheFormOfTheVersion)
{
    struct Case
    {
        const char* szVersion;
        const char* szList;
        const char* szTags;
    } cases[] = {
        {"1", "Tags", "{x-4718-p-nd:ipmask|10.1.2.0,255.255.255.0},{x-4718-p-nd:mac|M1},a,b"},
        {"1.0", "Request", "{x-4718-p-nd:ipmask|10.1.2.0,255.255.255.0},{x-4718-p-nd:ipmask|192.168.7.9,255.255.0.0}"},
        {"1.1", "Request", "{x-4718-p-nd:ip:v4:mask|10.1.2.0,255.255.255.0},{x-4718-p-nd:ip:v4:mask|192.168.7.9,255.255.0.0}"},
        {"x", "Request", "{x-4718-p-nd:ipmask|10.1.2.0,255.255.255.0},{x-4718-p-nd:ipmask|192.168.7.9,255.255.0.0}"},
    };
    for (const Case& c : cases)
    {
        sent().clear();
        TestApi api;
        // The two constants are set at different levels, useSubnet for the function and version
        // for the module, and the request must honour both.
        api.Controller()->SetConst("useSubnet", "TRUE", nullptr, "SLP_Scripted");
        api.Controller()->SetConst("version", c.szVersion, "RNMDSLP", nullptr);
        addSubnet(api, "10.1.2.0", "255.255.255.0");
        // The "Tags" case gets one subnet and shows it in front of the MAC and the named tags. The
        // "Request" cases get two, which shows their order and the comma between them.
        if (std::string(c.szList) == "Request")
            addSubnet(api, "192.168.7.9", "255.255.0.0");
        CRNTarget* pTarget = api.NewTarget();
        // The MAC is set in every case but expected only with "Tags": the definition used by
        // "Request" has no tags of its own, and then the MAC tag is left out too.
        pTarget->GetProperties()->FindByPath("Device.MACAddress", true)->SetText("M1", RN_ENCODING_UTF8);
        Call call(api, "SLP_Scripted", pTarget);
        call.Run("AttrRqst", c.szList);
        ASSERT_EQ(1u, sent().size()) << c.szVersion;
        EXPECT_EQ(c.szTags, tagList(sent()[0])) << c.szVersion;
        // The version constant only chooses the spelling of the subnet tag, "ip:v4:mask" for 1.1
        // and "ipmask" for 1, 1.0 and the unreadable "x". The protocol version in the first byte
        // stays 2.
        EXPECT_EQ(2, static_cast<unsigned char>(sent()[0][0])) << c.szVersion;
    }
}

// The size example: a URL of 30 bytes, no own tags, subnet items of 44 bytes (45 with their
// comma). A request without items takes 63 bytes: 14 header, 2 "en", 2 previous responders,
// 2 + 30 URL, 2 + 7 scope, 2 tag list length, 2 SPI length. The split is by that exact size,
// so with packet size 150 a request holds one item (63 + 44 + 45 = 152 would not fit), where
// an estimate 6 bytes short would put two items into a request that then cannot be completed.
TEST_F(RNSLPTest, SubnetsAreSplitByTheExactEncodedSize)
{
    struct Case
    {
        int nPacketSize;
        std::vector<size_t> lengths; // of the requests sent
        const char* szError;
    } cases[] = {
        {100, {}, "ERNErrorResultException"},
        {107, {107, 107, 107}, ""},
        {150, {107, 107, 107}, ""},
        {152, {152, 107}, ""},
        {160, {152, 107}, ""},
        {197, {197}, ""},
    };
    for (const Case& c : cases)
    {
        sent().clear();
        // The definitions are built for each case because the packet size is an attribute of the
        // root element. The set is declared before the API object and so is destroyed after it.
        DefineSet set("<SLP PacketSize=\"" + std::to_string(c.nPacketSize) +
                      "\"><AttrRqst name=\"R\" serviceURL=\"service:x-4718-p-nd:abcdefghij\"/>"
                      "<PacketList name=\"Request\"><AttrRqst name=\"R\"/></PacketList></SLP>");
        TestApi api(set.Root());
        api.Controller()->SetConst("useSubnet", "1", nullptr, "SLP_Scripted");
        // All three addresses have 13 characters, so every item has the same size and the expected
        // lengths depend on the packet size alone.
        for (const char* szAddress : {"192.168.10.10", "192.168.10.11", "192.168.10.12"})
            addSubnet(api, szAddress, "255.0.0.0");
        Call call(api, "SLP_Scripted");
        const RNCaught caught = RNCatchOf([&] { call.Run("AttrRqst", "Request"); });
        EXPECT_EQ(c.szError, caught.strClass) << c.nPacketSize;
        std::vector<size_t> lengths;
        for (const std::string& strRequest : sent())
        {
            lengths.push_back(strRequest.size());
            // Every request is complete, within the packet size, and carries the one XID.
            EXPECT_EQ(strRequest.size(), static_cast<size_t>(static_cast<unsigned char>(strRequest[4])));
            EXPECT_LE(strRequest.size(), static_cast<size_t>(c.nPacketSize));
            // The parts of a split request share one XID, so a reply to any of them matches the
            // one send packet that the receive looks at.
            EXPECT_EQ(xidOf(sent()[0]), xidOf(strRequest));
        }
        EXPECT_EQ(c.lengths, lengths) << c.nPacketSize;
        if (!caught.bThrown)
            continue;
        // The split error: nothing sent, nothing received, the result code named.
        EXPECT_NE(std::string::npos, caught.strMessage.find("1001")) << caught.strMessage;
        EXPECT_TRUE(m_scope.wire.reads.empty());
    }
}

TEST_F(RNSLPTest, EachDefinitionTakesTheNextXIDAndOneReceiveFollowsTheLastRequest)
{
    TestApi api;
    // From 0xFFFE the two definitions take 0xFFFF and then 0x0000: the counter wraps within 16
    // bits and zero is used like any other XID.
    api.Module()->SetXIDCounter(0xFFFE);
    Call call(api, "SLP_Scripted", nullptr, {{"timeout", "#20"}});
    const RNCaught caught = RNCatchOf([&] { call.Run("Request", "Several"); });
    EXPECT_EQ("ERNTimeoutException", caught.strClass);
    ASSERT_EQ(2u, sent().size());
    EXPECT_EQ(0xFFFF, xidOf(sent()[0]));
    EXPECT_EQ(0x0000, xidOf(sent()[1]));
    // Both requests go out before anything is read. The send packet then holds the last request,
    // so its XID is the one that a reply must carry.
    EXPECT_EQ(1u, m_scope.wire.reads.size());
    EXPECT_EQ(0, call.SLP()->GetSendPacket()->GetXID());

    // Subnet mode with an empty subnet list sends nothing, yet takes an XID.
    api.Controller()->SetConst("useSubnet", "true", nullptr, "SLP_Scripted");
    sent().clear();
    call.Run("AttrRqst", "Request");
    EXPECT_TRUE(sent().empty());
    // The two requests took 0xFFFF and 0, and the run that sent nothing took 1, so the next number
    // is 2.
    EXPECT_EQ(2, api.Module()->NextXID());
}

TEST_F(RNSLPTest, WhatACallRunsAndWhatItRefuses)
{
    TestApi api;
    // An empty list name still sends with "Request" but does nothing with "AttrRqst". An unknown
    // list ends quietly even for the unknown method "Probe"; the method is refused once a list is
    // found. Method names are case-sensitive, so "attrrqst" is refused. The row with "SLP_NoChild"
    // runs without sending and without an error.
    struct Case
    {
        const char* szFunction;
        const char* szMethod;
        const char* szList;
        size_t nSent;
        const char* szError;
    } cases[] = {
        {"SLP_Scripted", "Request", "", 1, "ERNTimeoutException"},
        {"SLP_Scripted", "Probe", "NoSuchList", 0, ""},
        {"SLP_Scripted", "Probe", "Request", 0, "ERNUnsupportedException"},
        {"SLP_Scripted", "AttrRqst", "", 0, ""},
        {"SLP_Scripted", "attrrqst", "Request", 0, "ERNUnsupportedException"},
        {"SLP_Scripted", "AttrRqst", "German", 1, ""},
        {"SLP_NoChild", "Request", "Request", 0, ""},
    };
    for (const Case& c : cases)
    {
        sent().clear();
        Call call(api, c.szFunction, nullptr, {{"timeout", "#10"}});
        const RNCaught caught = RNCatchOf([&] { call.Run(c.szMethod, c.szList); });
        EXPECT_EQ(c.szError, caught.strClass) << c.szMethod << " " << c.szList;
        EXPECT_EQ(c.nSent, sent().size()) << c.szMethod << " " << c.szList;
        if (caught.strClass == "ERNUnsupportedException")
        {
            // The message must name the refused method as the caller wrote it.
            EXPECT_NE(std::string::npos, caught.strMessage.find(c.szMethod)) << caught.strMessage;
        }
    }
    sent().clear();
    Call german(api, "SLP_Scripted");
    german.Run("AttrRqst", "German");
    // The language tag follows the 14-byte header, so its two letters are at offset 14.
    EXPECT_EQ("de", sent()[0].substr(14, 2));
}

TEST_F(RNSLPTest, SettingsComeFromConstantsThenParameters)
{
    // Unreadable text has two outcomes: in a constant "abc" leaves the default retry of 1, while
    // in a parameter it counts as 0 and replaces the constant's 3. The defaults are one retry and
    // 10000 for the time-out.
    struct Case
    {
        const char* szRetryConst;
        const char* szRetryParam; // null: none
        const char* szTimeoutConst;
        int nRetry;
        int nTimeout;
    } cases[] = {
        {nullptr, nullptr, nullptr, 1, 10000},
        {"abc", nullptr, "xyz", 1, 10000},
        {"3", nullptr, "250", 3, 250},
        {"3", "abc", nullptr, 0, 10000},
        {"3", "#2", "250", 2, 250},
    };
    for (const Case& c : cases)
    {
        TestApi api;
        // Retry is set for the module and timeout for the function, so the table covers both
        // levels at which a constant can be given.
        if (c.szRetryConst != nullptr)
            api.Controller()->SetConst("retry", c.szRetryConst, "RNMDSLP", nullptr);
        if (c.szTimeoutConst != nullptr)
            api.Controller()->SetConst("timeout", c.szTimeoutConst, nullptr, "SLP_Scripted");
        Call::Params params;
        if (c.szRetryParam != nullptr)
            params.push_back({"retry", c.szRetryParam});
        Call call(api, "SLP_Scripted", nullptr, params);
        call.Run("AttrRqst", "Request");
        EXPECT_EQ(c.nRetry, call.SLP()->GetRetry());
        EXPECT_EQ(c.nTimeout, call.SLP()->GetTimeout());
        EXPECT_FALSE(call.SLP()->IsUseSubnet());
        EXPECT_DOUBLE_EQ(1.0, call.SLP()->GetVersion());
    }
}

TEST_F(RNSLPTest, ARequestAndItsReplyOnOneInstanceAsTheProbeRunsThem)
{
    TestApi api;
    CRNTarget* pTarget = api.NewTarget();
    // Both methods run on one call, because the reply is compared with the XID that the first
    // method left in the send packet.
    Call call(api, "SLP_Scripted", pTarget, {{"timeout", "#1000"}});
    call.Run("AttrRqst", "GetDeviceInfo");
    const int nXID = xidOf(sent()[0]);
    // A reply with the reply's bytes written out: XID, "en", error 0, the list, no auth blocks.
    const std::string strList = "(printer-make-and-model=KORVA MX-4200),(x-4718-p-nd:rnpc-version=56)";
    char szHead[64];
    // The list has 68 bytes, so the length is 14 + 2 + 4 + 68 + 1 = 89, written as 000059, and the
    // list length is 0044. The text takes 50 characters and fits the buffer with its terminator.
    snprintf(szHead, sizeof(szHead), "02 07 %06X 00 00 000000 %04X 0002 656E 0000 %04X",
             static_cast<unsigned>(14 + 2 + 4 + strList.size() + 1), static_cast<unsigned>(nXID),
             static_cast<unsigned>(strList.size()));
    // The zero byte is added as a counted string, because a plain "\0" literal would add nothing.
    // The reply is scripted only now since it needs the XID of the request already sent.
    m_scope.wire.replies.push_back(Bytes(szHead) + strList + std::string(1, '\0'));
    call.Run("AttrRply", "GetDeviceInfo");
    EXPECT_EQ(std::string("KORVA MX-4200"),
              pTarget->GetProperties()->FindByPath("Device.ModelName", false)->GetString().GetBuffer());
    EXPECT_EQ(56, pTarget->GetProperties()->FindByPath("Device.RNPCVersion", false)->GetLong());
    EXPECT_EQ(1u, sent().size());
}

TEST_F(RNSLPTest, StopLeavesTheInstanceAsItIs)
{
    TestApi api;
    Call call(api, "SLP_Scripted");
    call.Run("AttrRqst", "Request");
    call.Instance()->Stop();
    EXPECT_EQ(1u, sent().size());
    // Stopping does not undo the request already sent, but the next run throws before anything
    // reaches the socket; the count stays at one.
    EXPECT_EQ("ERNStopFunctionException", RNCatchOf([&] { call.Run("AttrRqst", "Request"); }).strClass);
    EXPECT_EQ(1u, sent().size());
}

#ifndef _WIN32
namespace
{
// A capture file (raw IPv4 link type) with one UDP datagram to port 427 per request.
void writeCapture(const std::string& strPath, const std::vector<std::string>& datagrams)
{
    std::string out;
    // These write numbers in the byte order of the machine. That suits the capture format, whose
    // readers learn the order from the magic number written first, but not the network headers
    // below.
    auto u32 = [&](uint32_t n) { out.append(reinterpret_cast<const char*>(&n), 4); };
    auto u16 = [&](uint16_t n) { out.append(reinterpret_cast<const char*>(&n), 2); };
    u32(0xA1B2C3D4);
    // The file header goes on with format version 2.4, zeros for time zone and accuracy, the
    // largest packet length kept and the link type.
    u16(2);
    u16(4);
    u32(0);
    u32(0);
    u32(65535);
    u32(101);
    for (const std::string& strDatagram : datagrams)
    {
        // The UDP length counts its own 8 header bytes and the IP length another 20. Both are
        // stored high byte first, which is why they are written byte by byte below. A request of
        // 52 bytes gives 60 and 80.
        const size_t nUdp = 8 + strDatagram.size();
        const size_t nIp = 20 + nUdp;
        // 45 means IPv4 with a header of five 32-bit words and 11 is the protocol number of UDP.
        // The destination port 01AB is 427, by which the dissector for SLP is chosen.
        std::string ip = Bytes("45 00") + static_cast<char>(nIp >> 8) + static_cast<char>(nIp) +
                         Bytes("0000 0000 40 11 0000 7F000001 7F000002 C350 01AB") + static_cast<char>(nUdp >> 8) +
                         static_cast<char>(nUdp) + Bytes("0000") + strDatagram;
        // The record header has a zero time stamp, then the captured and the original length. They
        // are equal because no packet is cut.
        u32(0);
        u32(0);
        u32(static_cast<uint32_t>(ip.size()));
        u32(static_cast<uint32_t>(ip.size()));
        out += ip;
    }
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // another program opens it.
    std::ofstream(strPath, std::ios::binary) << out;
}
} // namespace

// tshark's own SLP dissector reads what the module sends.
TEST_F(RNSLPTest, TsharkDecodesTheRequests)
{
    if (std::system("command -v tshark >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "tshark is not installed";
    TestApi api;
    // The two requests take 0x0A01 and 0x0A02, which tshark prints in decimal as 2561 and 2562.
    api.Module()->SetXIDCounter(0x0A00);
    CRNTarget* pTarget = api.NewTarget();
    pTarget->GetProperties()->FindByPath("Device.MACAddress", true)->SetText("0026AB010203", RN_ENCODING_UTF8);
    Call call(api, "SLP_Scripted", pTarget);
    call.Run("AttrRqst", "GetDeviceInfo");
    call.Run("AttrRqst", "German");
    ASSERT_EQ(2u, sent().size());

    RNTestFolder folder;
    writeCapture(folder.Path("requests.pcap"), sent());
    // The order here is the order of the columns in the output, so the expected rows must be
    // changed together with it. The last field stays empty unless tshark finds a packet malformed.
    const std::vector<std::string> fields = {
        "srvloc.version",           "srvloc.function",         "srvloc.pktlen",           "srvloc.flags_v2",
        "srvloc.nextextoff",        "srvloc.xid",              "srvloc.langtaglen",       "srvloc.langtag",
        "srvloc.attrreq.prlistlen", "srvloc.attrreq.urllen",   "srvloc.attrreq.url",      "srvloc.attrreq.scopelistlen",
        "srvloc.attrreq.scopelist", "srvloc.attrreq.taglistlen", "srvloc.attrreq.taglist", "srvloc.attrreq.slpspilen",
        "_ws.malformed"};
    std::string strCommand = "tshark -r " + RNShellQuote(folder.Path("requests.pcap")) + " -T fields -E separator=/t";
    for (const std::string& strField : fields)
        strCommand += " -e " + strField;
    strCommand += " > " + RNShellQuote(folder.Path("decoded.txt")) + " 2>/dev/null";
    // The output file is only worth reading if tshark itself ended with 0.
    ASSERT_EQ(0, std::system(strCommand.c_str()));
    std::ifstream in(folder.Path("decoded.txt"));
    std::vector<std::string> rows;
    for (std::string strLine; std::getline(in, strLine);)
        rows.push_back(strLine);
    ASSERT_EQ(2u, rows.size());
    const std::string strTags = "{x-4718-p-nd:mac|0026AB010203},printer-make-and-model,x-4718-p-nd:password-set,"
                                "x-4718-p-nd:rnpc-version,x-4718-p-nd:device-id,x-4718-p-nd:ip:v4";
    // The sum follows the encoding: header, "en", the empty responder list, the URL of 19 bytes
    // with its length, the scope of 7 with its length, the tag list with its length and the empty
    // SPI.
    const std::string strLength = std::to_string(14 + 2 + 2 + 2 + 19 + 2 + 7 + 2 + strTags.size() + 2);
    // The row ends in a tab because the malformed column after it must be empty.
    EXPECT_EQ("2\t6\t" + strLength + "\t0x2000\t0\t2561\t2\ten\t0\t19\tservice:x-4718-p-nd\t7\tDEFAULT\t" +
                  std::to_string(strTags.size()) + "\t" + strTags + "\t0\t",
              rows[0]);
    // The second definition has no tags, so the target's MAC is not sent either and the request is
    // back at 52 bytes, with nothing between the two tabs of the tag list.
    EXPECT_EQ("2\t6\t52\t0x2000\t0\t2562\t2\tde\t0\t19\tservice:x-4718-p-nd\t7\tDEFAULT\t0\t\t0\t", rows[1]);
}
#endif
