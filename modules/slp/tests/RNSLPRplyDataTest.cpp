// CRNSLPRplyData: the reply checks, the attribute-list grammar, the value conversions and the receive windows.
#include "RNSLPRplyData.h"

#include "RNMDSLP.h"
#include "RNProperty.h"
#include "RNSLP.h"
#include "RNSLPTestSupport.h"
#include "RNTarget.h"
#include "RNTestCaught.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

using namespace rnslptest;

namespace
{
// An Attribute Reply as RFC 2608 lays it out; auth -1 leaves out the count of
// authentication blocks.
std::string reply(int nXID, const std::string& strList, const std::string& strLanguage = "en", int nError = 0,
                  int nAuth = 0)
{
    // The body is a two-byte error code, a two-byte list length and the list, high byte first.
    // Each cast keeps the low eight bits, so shifting by 8 first selects the high byte.
    std::string body;
    body += static_cast<char>(nError >> 8);
    body += static_cast<char>(nError);
    body += static_cast<char>(strList.size() >> 8);
    body += static_cast<char>(strList.size());
    body += strList;
    if (nAuth >= 0)
        body += static_cast<char>(nAuth);
    // The 14 counts the fixed header: version, function, three length bytes, five zero bytes, the
    // XID and the language length. For "en" and "(x-le=1)" the body is 2 + 2 + 8 + 1 = 13 bytes,
    // so the length is 14 + 2 + 13 = 29, or 0x1D.
    const size_t nLength = 14 + strLanguage.size() + body.size();
    std::string out;
    out += '\x02';
    out += '\x07';
    out += static_cast<char>(nLength >> 16);
    out += static_cast<char>(nLength >> 8);
    out += static_cast<char>(nLength);
    // Offsets 5 and 6 hold the flags and 7 to 9 the next extension offset. The rejection cases
    // patch single bytes in here, so this layout must not shift.
    out += std::string(5, '\0');
    out += static_cast<char>(nXID >> 8);
    out += static_cast<char>(nXID);
    out += static_cast<char>(strLanguage.size() >> 8);
    out += static_cast<char>(strLanguage.size());
    return out + strLanguage + body;
}

// Works on a copy, so one good datagram can serve many cases and calls can be nested to patch two
// bytes. The offset must lie inside the string, as the index is not checked.
std::string withByte(std::string strBytes, size_t nOffset, int nValue)
{
    strBytes[nOffset] = static_cast<char>(nValue);
    return strBytes;
}

// Puts type and value into one string, so a table row fails on the right number in the wrong type.
// "missing" means that there is no node and "empty" that the node exists without a value; several
// cases depend on that difference.
std::string describe(CRNProperty* pProperty)
{
    if (pProperty == nullptr)
        return "missing";
    switch (pProperty->GetType())
    {
    case RN_VARIANT_EMPTY:
        return "empty";
    case RN_VARIANT_BOOL:
        return pProperty->GetBool() ? "bool:true" : "bool:false";
    case RN_VARIANT_LONG:
        return "long:" + std::to_string(pProperty->GetLong());
    case RN_VARIANT_ULONG:
        return "ulong:" + std::to_string(pProperty->GetULong());
    case RN_VARIANT_STRING:
        return std::string("string:") + pProperty->GetString().GetBuffer();
    case RN_VARIANT_BINARY:
        // The size is passed along because binary values may hold zero bytes: "\ff\00" has to show
        // as "binary:00" and not as an empty value.
        return "binary:" + Hex(std::string(reinterpret_cast<const char*>(pProperty->GetBinary()),
                                           static_cast<size_t>(pProperty->GetSize())));
    default:
        return "type " + std::to_string(pProperty->GetType());
    }
}

// The false keeps the lookup from creating the node, otherwise "missing" could not be observed.
std::string property(CRNTarget* pTarget, const char* szPath)
{
    return describe(pTarget->GetProperties()->FindByPath(szPath, false));
}

// A module instance over the scripted socket whose send packet holds one request.
class RNSLPRplyDataTest : public ::testing::Test
{
protected:
    // Sends one request before each test, because checkReply compares a reply with the request
    // held in the send packet. The tests build their replies with the XID kept here.
    void SetUp() override
    {
        m_pCall = new Call(m_api, "SLP_Scripted", m_pTarget);
        m_pCall->Run("AttrRqst", "Request");
        m_nXID = m_pCall->SLP()->GetSendPacket()->GetXID();
    }
    // Members are destroyed after TearDown, so the call goes away while the API object and the
    // scripted socket still exist.
    void TearDown() override { delete m_pCall; }

    bool check(const std::string& strDatagram)
    {
        // A test may call this many times on one receive packet. Append adds to what is there, so
        // without Clear a datagram would follow the bytes of the previous one.
        CRNSLPPacket* pPacket = m_pCall->SLP()->GetRecvPacket();
        pPacket->Clear();
        pPacket->Append(strDatagram.data(), static_cast<RN_SIZE_T>(strDatagram.size()));
        return m_reader.checkReply(m_pCall->SLP(), pPacket, m_pTarget);
    }

    // The order of these members matters: the scripted socket is set up first and removed last,
    // and m_pTarget is initialised from m_api, which must be constructed before it.
    FakeWireScope m_scope;
    TestApi m_api;
    CRNTarget* m_pTarget = m_api.NewTarget();
    Call* m_pCall = nullptr;
    int m_nXID = 0;
    CRNSLPRplyData m_reader;
};
} // namespace

TEST_F(RNSLPRplyDataTest, OnlyAWellFormedReplyToTheLastRequestIsAccepted)
{
    // The base datagram has 29 bytes, and most cases change one thing in it. A next extension
    // offset of 29 is accepted and 30 is not; a list length of 40 fails because the list starts at
    // offset 20 and would end at 60. In the short cases the length field is patched to the cut
    // size, so that the later field checks are reached: with 15 bytes, a two-byte tag at offset 14
    // would end at 16.
    const std::string good = reply(m_nXID, "(x-le=1)");
    struct Case
    {
        const char* szName;
        std::string datagram;
        bool bAccepted;
    } cases[] = {
        {"good", good, true},
        {"language in upper case", reply(m_nXID, "(x-le=1)", "EN"), true},
        {"no count of authentication blocks", reply(m_nXID, "(x-le=1)", "en", 0, -1), true},
        {"no defined attribute", reply(m_nXID, "(other=1)"), true},
        {"version 1", withByte(good, 0, 1), false},
        {"function 8", withByte(good, 1, 8), false},
        {"length one more", withByte(good, 4, good[4] + 1), false},
        {"length one less", withByte(good, 4, good[4] - 1), false},
        {"overflow", withByte(good, 5, 0x80), false},
        {"reserved flag bit", withByte(good, 5, 0x01), false},
        {"reserved byte", withByte(good, 6, 0x01), false},
        {"next extension past the end", withByte(good, 9, static_cast<int>(good.size()) + 1), false},
        {"next extension at the end", withByte(good, 9, static_cast<int>(good.size())), true},
        {"other XID", reply(m_nXID ^ 0x0101, "(x-le=1)"), false},
        {"language en-US", reply(m_nXID, "(x-le=1)", "en-US"), false},
        {"language de", reply(m_nXID, "(x-le=1)", "de"), false},
        {"no language tag", reply(m_nXID, "(x-le=1)", ""), false},
        {"error code", reply(m_nXID, "(x-le=1)", "en", 1), false},
        {"one authentication block", reply(m_nXID, "(x-le=1)", "en", 0, 1), false},
        {"two bytes after the list", good + std::string(1, '\0'), false},
        {"list without grammar", reply(m_nXID, "(x-le=1),"), false},
        {"list length past the end", withByte(good, 19, 40), false},
        // Datagrams that reads past their end would have ended the whole receive.
        {"three bytes", std::string("\x02\x07\x00", 3), false},
        {"empty", std::string(), false},
        {"header only", good.substr(0, 14), false},
        {"tag longer than the datagram", withByte(withByte(good.substr(0, 15), 4, 15), 13, 2), false},
        {"tag length beyond everything", withByte(withByte(good, 12, 0x7F), 13, 0xFF), false},
        {"body too short for its fields", withByte(good.substr(0, 18), 4, 18), false},
    };
    for (const Case& c : cases)
    {
        RNCaught caught;
        bool bAccepted = false;
        // Refusing and throwing are different results here: a bad datagram must give false, since
        // an exception would end the whole receive instead of just this datagram.
        caught = RNCatchOf([&] { bAccepted = check(c.datagram); });
        EXPECT_FALSE(caught.bThrown) << c.szName << ": " << caught.strClass;
        EXPECT_EQ(c.bAccepted, bAccepted) << c.szName;
    }
}

TEST_F(RNSLPRplyDataTest, TheLengthRuleAllowsOneTrailingZeroByteOnly)
{
    // Hand-made bytes: header with XID, "en", error 0, list "(x-be=2)" of 8 bytes, then one byte.
    char szXID[5];
    // Four digits with leading zeros keep the XID at two bytes, so 10 becomes "000A". The buffer
    // has room for those four and the terminator.
    snprintf(szXID, sizeof(szXID), "%04X", m_nXID);
    // The length 1D is 29: 14 for the header, 2 for "en", 2 for the error code, 2 for the list
    // length, 8 for the list and 1 for the byte that each check appends.
    const std::string strHead = std::string("02 07 00 00 1D 00 00 00 00 00 ") + szXID + " 00 02 65 6E 00 00 00 08 " +
                                "28 78 2D 62 65 3D 32 29";
    EXPECT_TRUE(check(Bytes(strHead + " 00")));
    // A lone digit becomes the first byte and the missing ones count as zero, so big-endian "2"
    // reads as 0x02000000, which is 33554432.
    EXPECT_EQ("ulong:33554432", property(m_pTarget, "Test.BE"));
    EXPECT_FALSE(check(Bytes(strHead + " 01")));
}

TEST_F(RNSLPRplyDataTest, WithNoRequestOutstandingEveryReplyIsRejected)
{
    // This call has not run a request, so its send packet offers nothing to match. The reply
    // carries XID 0, which must not pass as a match with an unused packet.
    Call fresh(m_api, "SLP_Scripted", m_pTarget);
    CRNSLPPacket* pPacket = fresh.SLP()->GetRecvPacket();
    const std::string datagram = reply(0, "(x-le=1)");
    pPacket->Append(datagram.data(), static_cast<RN_SIZE_T>(datagram.size()));
    // Starts as true so that the final check can succeed only if checkReply really returned false.
    bool bAccepted = true;
    EXPECT_FALSE(RNCatchOf([&] { bAccepted = m_reader.checkReply(fresh.SLP(), pPacket, m_pTarget); }).bThrown);
    EXPECT_FALSE(bAccepted);
}

TEST_F(RNSLPRplyDataTest, TheAttributeListGrammar)
{
    struct Case
    {
        const char* szList;
        bool bParses;
        const char* szMap; // tag=values;... of the map
    } cases[] = {
        {"(a=1),(b=xyz)", true, "a=1;b=xyz;"},
        {"(a=1,2,3)", true, "a=1,2,3;"},
        {"(a=1),(a=2)", true, "a=1,2;"},
        {"(a=1),kw,(b=2)", true, "a=1;b=2;"},
        {"(a=,1)", true, "a=,1;"},
        {"(a=b=c)", true, "a=b=c;"},
        {"( a =1)", true, " a =1;"},
        {"(a=1),kw", false, ""},
        {"(a=1),", false, ""},
        {"(a=)", false, ""},
        {"(a=1,)", false, ""},
        {"(a_b=1)", false, ""},
        {"(a*=1)", false, ""},
        {"(a!b=1)", false, ""},
        {"(a\tb=1)", false, ""},
        {"(a=1", false, ""},
        {"(a)", false, ""},
        {"kw", false, ""},
        {"", false, ""},
        {"(\xC3\xA9=1)", true, "\xC3\xA9=1;"},
    };
    for (const Case& c : cases)
    {
        // The same reader parses every row, so a parse must also drop the attributes of the one
        // before: "(a=1,2,3)" expects no "b" left over from the first row.
        EXPECT_EQ(c.bParses, m_reader.parseAttrList(CRNString(c.szList))) << c.szList;
        if (!c.bParses)
            continue;
        std::string strMap;
        // Writes the map back as text to show how values are collected. A repeated tag gathers its
        // values under one entry, "(a=1),(a=2)" giving "a=1,2;", while a keyword between two
        // attributes leaves no entry. An empty first value is kept, as in "a=,1;".
        for (const auto& entry : m_reader.GetAttributes())
        {
            strMap += std::string(entry.first.GetBuffer()) + "=";
            for (size_t i = 0; i < entry.second.size(); ++i)
                strMap += std::string(i > 0 ? "," : "") + entry.second[i].GetBuffer();
            strMap += ";";
        }
        EXPECT_EQ(c.szMap, strMap) << c.szList;
    }
}

TEST_F(RNSLPRplyDataTest, ValuesAreConvertedByTheirDefinitionsType)
{
    // The numeric rows show the byte order. "0102" is the bytes 01 and 02: little-endian that is
    // 0x0201 = 513, big-endian 0x01020000 = 16908288. Reading stops at the first character that is
    // no hex digit, and a fifth byte is ignored, so "0102030405" gives 0x04030201 = 67305985. A
    // binary value needs a leading \FF, which is not part of the result.
    struct Case
    {
        const char* szList;
        const char* szPath;
        const char* szExpected;
    } cases[] = {
        {"(x-4718-p-nd:password-set=TRUE)", "Device.PasswordSet", "bool:true"},
        {"(x-4718-p-nd:password-set=yes)", "Device.PasswordSet", "bool:false"},
        {"(x-4718-p-nd:rnpc-version=56)", "Device.RNPCVersion", "long:56"},
        {"(x-4718-p-nd:rnpc-version=-7)", "Device.RNPCVersion", "long:-7"},
        {"(x-4718-p-nd:rnpc-version=abc)", "Device.RNPCVersion", "long:0"},
        {"(printer-make-and-model=a\\2Cb)", "Device.ModelName", "string:a,b"},
        {"(printer-make-and-model=2nd floor\\2C room \\2812\\29)", "Device.ModelName", "string:2nd floor, room (12)"},
        {"(printer-make-and-model=x\\00y)", "Device.ModelName", "string:xy"},
        {"(printer-make-and-model=a\\2)", "Device.ModelName", "empty"},
        {"(printer-make-and-model=a\\2G)", "Device.ModelName", "empty"},
        {"(printer-make-and-model=1,2)", "Device.ModelName", "string:1"},
        {"(printer-make-and-model=1),(printer-make-and-model=2)", "Device.ModelName", "string:1"},
        {"(x-4718-p-nd:device-id=\\FF\\01\\02)", "Device.DeviceId", "binary:0102"},
        {"(x-4718-p-nd:device-id=\\ff\\00)", "Device.DeviceId", "binary:00"},
        {"(x-4718-p-nd:device-id=\\FF)", "Device.DeviceId", "binary:"},
        {"(x-4718-p-nd:device-id=\\FE\\01)", "Device.DeviceId", "empty"},
        {"(x-4718-p-nd:device-id=\\FF01)", "Device.DeviceId", "empty"},
        {"(x-4718-p-nd:device-id=\\F)", "Device.DeviceId", "empty"},
        {"(x-be=0x0102)", "Test.BE", "ulong:16908288"},
        {"(x-le=0102)", "Test.LE", "ulong:513"},
        {"(x-le=1)", "Test.LE", "ulong:1"},
        {"(x-le=0102zz)", "Test.LE", "ulong:513"},
        {"(x-le=010203z)", "Test.LE", "ulong:197121"},
        {"(x-le=0102030405)", "Test.LE", "ulong:67305985"},
        // A type that is none of the six: the node is made, its value stays.
        {"(x-float=1.5)", "Test.Float", "empty"},
        // Tags match their definitions exactly.
        {"(X-LE=1)", "Test.LE", "missing"},
    };
    for (const Case& c : cases)
    {
        // Values from the row before must go, because a value that fails to decode leaves its node
        // unchanged and "empty" would then show the old content.
        m_pTarget->Clear();
        m_pTarget->GetProperties()->RemoveAllChildren();
        // The reply is accepted in every row, also where the value cannot be converted: a bad
        // value does not make the reply invalid.
        ASSERT_TRUE(check(reply(m_nXID, c.szList))) << c.szList;
        EXPECT_EQ(c.szExpected, property(m_pTarget, c.szPath)) << c.szList;
    }
}

TEST_F(RNSLPRplyDataTest, AValueThatDoesNotDecodeLeavesTheOldValue)
{
    // Gives the node a value first, which the table above cannot show, as it starts each row with
    // no nodes.
    m_pTarget->GetProperties()->FindByPath("Device.ModelName", true)->SetText("old", RN_ENCODING_UTF8);
    EXPECT_TRUE(check(reply(m_nXID, "(printer-make-and-model=bad\\2)")));
    EXPECT_EQ("string:old", property(m_pTarget, "Device.ModelName"));
}

TEST_F(RNSLPRplyDataTest, EachWindowReadsWithRetryOneAndTheWindowsTimeout)
{
    struct Case
    {
        const char* szRetry;
        size_t nWindows;
    } cases[] = {{"#0", 1}, {"#1", 1}, {"#3", 3}, {"abc", 1}};
    // The retry setting becomes the number of receive windows, with at least one: "#0" and the
    // unreadable "abc" still wait once, "#3" waits three times.
    for (const Case& c : cases)
    {
        m_scope.wire.reads.clear();
        Call call(m_api, "SLP_Scripted", m_pTarget, {{"retry", c.szRetry}, {"timeout", "#40"}});
        // The request must come first, since the receive matches replies against its XID. No reply
        // is scripted, so every window runs out.
        call.Run("AttrRqst", "Request");
        const RNCaught caught = RNCatchOf([&] { call.Run("AttrRply", "Request"); });
        EXPECT_EQ("ERNTimeoutException", caught.strClass) << c.szRetry;
        ASSERT_EQ(c.nWindows, m_scope.wire.reads.size()) << c.szRetry;
        for (const FakeWire::Read& read : m_scope.wire.reads)
        {
            // The retries are already spent as windows. Passing the setting on to the read as well
            // would multiply the waiting time.
            EXPECT_EQ(1, read.nRetry);
            EXPECT_EQ(40, read.nTimeout);
        }
    }
}

TEST_F(RNSLPRplyDataTest, RejectedDatagramsOfAnyLengthKeepTheWindowOpen)
{
    Call call(m_api, "SLP_Scripted", m_pTarget, {{"timeout", "#5000"}});
    call.Run("AttrRqst", "Request");
    const int nXID = call.SLP()->GetSendPacket()->GetXID();
    // One window gets a datagram that is too short, an empty one, one with a foreign XID and then
    // the right one. The foreign reply carries 9 and the right one 7, so the value shows which was
    // used.
    m_scope.wire.replies = {std::string("\x02\x07\x00", 3), std::string(), reply(nXID + 1, "(x-le=9)"),
                            reply(nXID, "(x-le=7)")};
    call.Run("AttrRply", "Request");
    EXPECT_EQ("ulong:7", property(m_pTarget, "Test.LE"));
    // One read per datagram: the receive goes on after each rejection and stops at the accepted
    // reply.
    ASSERT_EQ(4u, m_scope.wire.reads.size());
    // Each read may wait only for what is left of the window.
    for (size_t i = 1; i < m_scope.wire.reads.size(); ++i)
        EXPECT_LE(m_scope.wire.reads[i].nTimeout, m_scope.wire.reads[i - 1].nTimeout);
}

TEST_F(RNSLPRplyDataTest, AWindowEndsWhenItsTimeIsUpAlthoughReadsReturn)
{
    // A multi-path socket answers 0 bytes at its own time-out; the window's clock ends the wait.
    m_scope.wire.bZeroWhenEmpty = true;
    Call call(m_api, "SLP_Scripted", m_pTarget, {{"timeout", "#30"}, {"retry", "#2"}});
    call.Run("AttrRqst", "Request");
    // Here the reads return without throwing, so a loop that waited for an exception from the
    // socket would not end.
    const RNCaught caught = RNCatchOf([&] { call.Run("AttrRply", "Request"); });
    EXPECT_EQ("ERNTimeoutException", caught.strClass);
    EXPECT_EQ("RNMDSLP", caught.strModule);
    EXPECT_EQ("RNSLPRplyData", caught.strFile);
    // The time left is passed to the read, so it must not have become negative by the last one.
    EXPECT_LE(0, m_scope.wire.reads.back().nTimeout);
}

TEST_F(RNSLPRplyDataTest, AReplyForACallWithoutATargetIsAcceptedAndWritesNothing)
{
    CRNSLPPacket* pPacket = m_pCall->SLP()->GetRecvPacket();
    const std::string datagram = reply(m_nXID, "(x-le=1)");
    pPacket->Clear();
    pPacket->Append(datagram.data(), static_cast<RN_SIZE_T>(datagram.size()));
    // The null target is passed to checkReply itself; the reply is still judged in full. The
    // fixture's target is looked at afterwards to show that nothing was written to it instead.
    EXPECT_TRUE(m_reader.checkReply(m_pCall->SLP(), pPacket, nullptr));
    EXPECT_EQ("missing", property(m_pTarget, "Test.LE"));
}
