// CRNSLP through the socket module against the SLP responder: unicast on loopback, receive windows, wrong answers, and broadcast and multicast in a namespace.
// ctest-labels: network
// ctest-timeout: 120
#include "RNSLP.h"

#include "RNMDSLP.h"
#include "RNModuleController.h"
#include "RNProperty.h"
#include "RNSLPResponder.h"
#include "RNSLPTestSupport.h"
#include "RNStopWatch.h"
#include "RNSubnetInfoList.h"
#include "RNTarget.h"
#include "RNTestCaught.h"
#include "RNTestNetns.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace rnslptest;

namespace
{
// Runs whole SLP calls through real sockets against a responder process and checks both ends: the
// properties that the reply put into the target, and the record the responder kept of each
// request. The loopback tests share one responder, whose devices and records are reset before each
// test. The namespace tests start their own responder behind a veth interface, where broadcast and
// multicast can be used. A call can end before the devices have recorded its request, so the tests
// wait for the records before they count them.
std::string text(CRNTarget* pTarget, const char* szPath)
{
    CRNProperty* pProperty = pTarget->GetProperties()->FindByPath(szPath, false);
    return pProperty == nullptr ? "(none)" : pProperty->AsString().GetBuffer();
}

std::string sentHex(Call& call)
{
    // Useful only after Run(), when the send packet holds the request. The hex form matches the
    // one in the responder's records.
    CRNSLPPacket* pPacket = call.SLP()->GetSendPacket();
    return Hex(std::string(reinterpret_cast<const char*>(pPacket->GetPtr(0, -1)), static_cast<size_t>(pPacket->GetLength())));
}

void setMac(CRNTarget* pTarget, const char* szMac)
{
    // A fresh target may not have this property yet, so the lookup passes true and relies on
    // getting one back, unlike text(), which passes false and checks for null.
    pTarget->GetProperties()->FindByPath("Device.MACAddress", true)->SetText(szMac, RN_ENCODING_UTF8);
}

// One responder on loopback for the suite: mfp, printer and scanner on 127.0.0.2-4.
class RNSLPResponderTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_pResponder = new Responder();
        // The failure is only stored here; SetUp() turns it into a failure of each test, with the
        // reason.
        if (!s_pResponder->Start("slp-devices.json", {"--group", ""}))
            s_strError = s_pResponder->Error();
    }
    static void TearDownTestSuite()
    {
        delete s_pResponder;
        s_pResponder = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_strError.empty()) << s_strError;
        // Knobs set by one test would otherwise change the answers in the next, because the
        // responder outlives both.
        for (const char* szDevice : {"mfp", "printer", "scanner"})
            ASSERT_NE(std::string::npos, responder().Command(std::string("{\"cmd\": \"reset\", \"device\": \"") +
                                                             szDevice + "\"}").find("\"ok\": true"));
        // The tests count matches in the records, so those of earlier requests must be gone.
        responder().Command("{\"cmd\": \"clear\"}");
    }
    Responder& responder() { return *s_pResponder; }
    Call::Params unicast(const char* szAddress, int nTimeout, int nRetry = 1)
    {
        // Numbers are passed with a leading #, the address without one.
        return {{"toAddress", szAddress},
                {"toPort", "#" + std::to_string(responder().Port())},
                {"timeout", "#" + std::to_string(nTimeout)},
                {"retry", "#" + std::to_string(nRetry)}};
    }
    void knobs(const std::string& strKnobs)
    {
        // "replace" drops the knobs of the case before, so that each case runs with its own alone.
        // A failed ASSERT in this helper leaves only the helper; the calling test goes on.
        ASSERT_NE(std::string::npos,
                  responder().Command("{\"cmd\": \"knobs\", \"device\": \"mfp\", \"replace\": true, \"set\": " + strKnobs + "}")
                      .find("\"ok\": true"))
            << strKnobs;
    }

    static Responder* s_pResponder;
    static std::string s_strError;
    TestApi m_api;
    // Must stay below m_api: members are initialized in the order of their declaration, and this
    // one uses it.
    CRNTarget* m_pTarget = m_api.NewTarget();
};

Responder* RNSLPResponderTest::s_pResponder = nullptr;
std::string RNSLPResponderTest::s_strError;
} // namespace

TEST_F(RNSLPResponderTest, AUnicastRequestFillsTheTargetFromTheReply)
{
    // This is the MAC address of mfp. It goes out in the tag list of the request, as the last
    // check shows, and a device with another address refuses.
    setMac(m_pTarget, "00:26:AB:01:02:03");
    Call call(m_api, "SLP_Unicast", m_pTarget, unicast("127.0.0.2", RNTestEventTimeout()));
    call.Run("Request", "GetDeviceInfo");
    EXPECT_EQ("KORVA MX-4200", text(m_pTarget, "Device.ModelName"));
    EXPECT_EQ("127.0.0.2", text(m_pTarget, "Device.IPAddress"));
    EXPECT_EQ(56, m_pTarget->GetProperties()->FindByPath("Device.RNPCVersion", false)->GetLong());
    EXPECT_TRUE(m_pTarget->GetProperties()->FindByPath("Device.PasswordSet", false)->GetBool());
    CRNProperty* pId = m_pTarget->GetProperties()->FindByPath("Device.DeviceId", false);
    ASSERT_EQ(3, pId->GetSize());
    // The device id is binary, so its three bytes are compared as hex.
    EXPECT_EQ("0102A0", Hex(std::string(reinterpret_cast<const char*>(pId->GetBinary()), 3)));
    // The responder took exactly the bytes the module built, and answered them.
    const std::string strRecord = responder().Records("mfp");
    // Finding the sent bytes exactly once shows both that they arrived unchanged and that nothing
    // was sent twice.
    EXPECT_EQ(1, Count(strRecord, "\"hex\": \"" + sentHex(call) + "\""));
    EXPECT_EQ(1, Count(strRecord, "\"action\": \"answered\""));
    EXPECT_EQ(1, Count(strRecord, "\"tags\": \"{x-4718-p-nd:mac|00:26:AB:01:02:03},printer-make-and-model,"));
}

TEST_F(RNSLPResponderTest, ReceiveWindowsWaitWithoutSendingAgain)
{
    // Each window is 200 ms long. A reply 300 ms late is taken in the windows that follow, as
    // many as a busy machine may make it take; one 2 s late misses a single window, however
    // late a busy machine makes that window end.
    struct Case
    {
        // The last case allows as many 200 ms windows as fit into the general event timeout: with
        // a timeout of 10000 ms that would be 50.
        int nRetry;
        int nDelay;
        bool bAccepted;
    } cases[] = {{0, 2000, false}, {1, 2000, false}, {RNTestEventTimeout() / 200, 300, true}};
    for (const Case& c : cases)
    {
        // Called again for every case, as the count below expects one request only.
        SetUp();
        m_pTarget->GetProperties()->RemoveAllChildren();
        knobs("{\"delayMs\": " + std::to_string(c.nDelay) + "}");
        Call call(m_api, "SLP_Unicast", m_pTarget, unicast("127.0.0.2", 200, c.nRetry));
        CRNStopWatch watch(100000);
        watch.Start();
        // The exception is caught and kept, so that the time can be taken and both outcomes go
        // through the same checks.
        const RNCaught caught = RNCatchOf([&] { call.Run("Request", "Request"); });
        watch.Lap();
        EXPECT_EQ(c.bAccepted ? "" : "ERNTimeoutException", caught.strClass) << c.nRetry;
        EXPECT_EQ(c.bAccepted ? "KORVA MX-4200" : "(none)", text(m_pTarget, "Device.ModelName")) << c.nRetry;
        if (!c.bAccepted)
        {
            // A timeout must not come before the window is over. The bound is 10 ms below the
            // window's 200, which leaves room for clock inaccuracy.
            EXPECT_LE(190, watch.GetElapsed()) << c.nRetry;
        }
        ASSERT_TRUE(responder().Wait("mfp", 1)) << c.nRetry;
        // Each recorded request has one hex entry, so a count of 1 proves that a further window
        // does not send the request again.
        EXPECT_EQ(1, Count(responder().Records("mfp"), "\"hex\": ")) << c.nRetry;
    }
}

TEST_F(RNSLPResponderTest, WrongAnswersAreDroppedAndTheRightOnesTaken)
{
    struct Case
    {
        // The damage case flips the lowest bit of byte 1, the function ID, which turns the
        // attribute reply 7 into the request 6. Of the flag values, 128 is 0x80, the overflow bit,
        // and 64 is 0x40, the fresh bit, which does no harm.
        const char* szKnobs;
        bool bAccepted;
    } cases[] = {
        {"{}", true},
        {"{\"xid\": \"wrong\"}", false},
        {"{\"language\": \"de\"}", false},
        {"{\"language\": \"EN\"}", true},
        {"{\"truncate\": 3}", false},
        {"{\"truncate\": 15}", false},
        {"{\"damage\": [{\"offset\": 1, \"xor\": 1}]}", false},
        {"{\"flags\": 128}", false},
        {"{\"flags\": 64}", true},
        {"{\"authCount\": 1}", false},
        {"{\"noAuthCount\": true}", true},
        {"{\"errorCode\": 5}", false},
        {"{\"lengthField\": 999}", false},
        {"{\"nextExtOffset\": 4000}", false},
        {"{\"attrList\": \"(printer-make-and-model=X),\"}", false},
        {"{\"attrList\": \"(printer-make-and-model=X),duplex,(a=1)\"}", true},
        // A reply from another port than the request went to does not count; the real one does.
        {"{\"foreign\": true}", false},
        {"{\"foreign\": {\"alsoReal\": true}}", true},
    };
    for (const Case& c : cases)
    {
        knobs(c.szKnobs);
        // A model name left by an accepted answer would make the next dropped one look taken.
        m_pTarget->GetProperties()->RemoveAllChildren();
        // The right answers take as long as they take; 250 ms show that the wrong ones are dropped.
        Call call(m_api, "SLP_Unicast", m_pTarget,
                  unicast("127.0.0.2", c.bAccepted ? RNTestEventTimeout() : 250));
        const RNCaught caught = RNCatchOf([&] { call.Run("Request", "Request"); });
        EXPECT_EQ(c.bAccepted ? "" : "ERNTimeoutException", caught.strClass) << c.szKnobs;
        // A timeout alone is not enough: a dropped answer must not have written to the target
        // either.
        EXPECT_EQ(c.bAccepted, text(m_pTarget, "Device.ModelName") != "(none)") << c.szKnobs;
    }
}

TEST_F(RNSLPResponderTest, RequestsThatTheDeviceRefusesEndInTheTimeout)
{
    // Each case names the request list, the MAC address put into the target and the text by which
    // the responder records its refusal.
    struct Case
    {
        const char* szList;
        const char* szMac;
        const char* szReason;
    } cases[] = {
        // The responder answers error 1 in German, which the module does not take.
        {"German", "", "language de"},
        {"GetDeviceInfo", "00:26:AB:0A:0B:0C", "asked for MAC address"},
    };
    for (const Case& c : cases)
    {
        // Clears the records, so that the reason found below belongs to this case.
        SetUp();
        setMac(m_pTarget, c.szMac);
        Call call(m_api, "SLP_Unicast", m_pTarget, unicast("127.0.0.2", 250));
        // The caller sees no reason, only the timeout; why the device refused stands in the
        // responder's record alone.
        EXPECT_EQ("ERNTimeoutException", RNCatchOf([&] { call.Run("Request", c.szList); }).strClass) << c.szList;
        ASSERT_TRUE(responder().Wait("mfp", 1)) << c.szList;
        EXPECT_EQ(1, Count(responder().Records("mfp"), c.szReason)) << c.szList << responder().Records("mfp");
    }
}

#ifndef _WIN32
namespace
{
// An address of the namespace without a device: the noisy neighbour's.
const char kNeighbour[] = "10.202.0.9";

// The three devices on a veth interface of a namespace, with the responder and the module
// inside it: broadcasts and multicasts stay in the namespace.
class RNSLPNamespaceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The addresses .2 to .4 become the devices, .9 the neighbour; .1 has no device.
        m_pNetns.reset(new RNTestNetns(
            {"10.202.0.1/24", "10.202.0.2/24", "10.202.0.3/24", "10.202.0.4/24", std::string(kNeighbour) + "/24"}));
        // A machine on which no namespace can be made skips these tests instead of failing them.
        // TearDown() still runs then, with a null responder.
        if (!m_pNetns->IsReady())
            GTEST_SKIP() << m_pNetns->Problem();
        m_pResponder.reset(new Responder());
        ASSERT_TRUE(m_pResponder->Start("slp-devices.json", {"--address", "mfp=10.202.0.2", "--address",
                                                             "printer=10.202.0.3", "--address", "scanner=10.202.0.4"}))
            << m_pResponder->Error();
    }
    void TearDown() override
    {
        // The responder goes first, since it runs inside the namespace and its shutdown command
        // has to reach it there.
        m_pResponder.reset();
        m_pNetns.reset();
    }
    Call::Params to(const char* szAddress)
    {
        return {{"toAddress", szAddress},
                {"toPort", "#" + std::to_string(m_pResponder->Port())},
                {"timeout", "#" + std::to_string(RNTestEventTimeout())}};
    }

    std::unique_ptr<RNTestNetns> m_pNetns;
    // Declared after the namespace, so that plain destruction ends the responder first as well.
    std::unique_ptr<Responder> m_pResponder;
};
} // namespace

TEST_F(RNSLPNamespaceTest, ABroadcastSplitOverTheSubnetsReachesOnlyTheDevicesInThem)
{
    TestApi api;
    CRNTarget* pTarget = api.NewTarget();
    // 39 subnets without a device, then one with mfp and printer (10.202.0.2-3): the
    // subnet items need two requests of one XID, and only the second selects devices.
    for (int i = 0; i < 39; ++i)
    {
        CRNSubnetInfo* pSubnet = api.Controller()->GetSubnetInfoList()->AddNew();
        pSubnet->SetSubnetAddress(("10.99." + std::to_string(i) + ".0").c_str());
        pSubnet->SetSubnetMask("255.255.255.0");
    }
    CRNSubnetInfo* pSubnet = api.Controller()->GetSubnetInfoList()->AddNew();
    pSubnet->SetSubnetAddress("10.202.0.2");
    pSubnet->SetSubnetMask("255.255.255.254");
    Call call(api, "SLP_Broadcast", pTarget, to("10.202.0.255"));
    call.Run("Request", "Request");
    const std::string strModel = text(pTarget, "Device.ModelName");
    // Both devices in the subnet answer, and whichever reply comes first fills the target.
    EXPECT_TRUE(strModel == "KORVA MX-4200" || strModel == "KORVA LP-110") << strModel;
    // The first answer ends the call; the other devices may still be taking theirs in.
    for (const char* szDevice : {"mfp", "printer", "scanner"})
        ASSERT_TRUE(m_pResponder->Wait(szDevice, 2)) << szDevice;
    const std::string strAll = m_pResponder->Records();
    // Three devices each receive both requests, which makes 6.
    EXPECT_EQ(6, Count(strAll, "\"cast\": \"broadcast\"")) << strAll;
    // Both parts carry the XID that the send packet still holds after the call.
    EXPECT_EQ(2, Count(m_pResponder->Records("mfp"), "\"xid\": " + std::to_string(call.SLP()->GetSendPacket()->GetXID())));
    // Of its two requests mfp answers one, the one that lists its subnet. The scanner below is in
    // neither and refuses twice.
    EXPECT_EQ(1, Count(m_pResponder->Records("mfp"), "\"action\": \"answered\""));
    EXPECT_EQ(1, Count(m_pResponder->Records("printer"), "\"action\": \"answered\""));
    EXPECT_EQ(2, Count(m_pResponder->Records("scanner"), "not in the subnets asked for"));
}

TEST_F(RNSLPNamespaceTest, AMulticastWithTheMacTagIsAnsweredByThatDeviceAlone)
{
    TestApi api;
    CRNTarget* pTarget = api.NewTarget();
    // The scanner's address: all three devices get the multicast, but only this one may answer.
    setMac(pTarget, "00:26:AB:33:44:55");
    // The multicast group that SLP version 2 uses.
    Call call(api, "SLP_Multicast", pTarget, to("239.255.255.253"));
    call.Run("Request", "GetDeviceInfo");
    EXPECT_EQ("KORVA DS-70", text(pTarget, "Device.ModelName"));
    EXPECT_EQ("10.202.0.4", text(pTarget, "Device.IPAddress"));
    for (const char* szDevice : {"mfp", "printer", "scanner"})
        ASSERT_TRUE(m_pResponder->Wait(szDevice, 1)) << szDevice;
    // One request, received once by each of the three devices.
    EXPECT_EQ(3, Count(m_pResponder->Records(), "\"cast\": \"multicast\""));
    EXPECT_EQ(1, Count(m_pResponder->Records("scanner"), "\"action\": \"answered\""));
    EXPECT_EQ(1, Count(m_pResponder->Records("mfp"), "asked for MAC address"));
}

TEST_F(RNSLPNamespaceTest, NoDatagramOfAnotherHostEndsARequest)
{
    // The neighbour answers every request at once with every kind of junk; the device
    // answers a moment later.
    RNTestSimulator neighbour;
    // Started after the responder, because it needs the port on which to watch for requests.
    ASSERT_TRUE(neighbour.Start("noisy_neighbour.py",
                                {"--address", kNeighbour, "--watch", std::to_string(m_pResponder->Port())}))
        << neighbour.Error();
    // The 100 ms let the junk arrive before the real answer. No "replace" is needed, as this
    // responder is new and has no knobs set.
    ASSERT_NE(std::string::npos,
              m_pResponder->Command("{\"cmd\": \"knobs\", \"device\": \"mfp\", \"set\": {\"delayMs\": 100}}").find("\"ok\": true"));
    // Once to the device alone and once to the whole subnet, since the two go through different
    // calls.
    for (const char* szAddress : {"10.202.0.2", "10.202.0.255"})
    {
        SCOPED_TRACE(szAddress);
        // New for each address, so that the model name checked below cannot come from the first
        // pass.
        TestApi api;
        CRNTarget* pTarget = api.NewTarget();
        setMac(pTarget, "00:26:AB:01:02:03");
        CRNSubnetInfo* pSubnet = api.Controller()->GetSubnetInfoList()->AddNew();
        // Covers the whole 10.202.0.x range, so that mfp counts as asked in the broadcast.
        pSubnet->SetSubnetAddress("10.202.0.0");
        pSubnet->SetSubnetMask("255.255.255.0");
        Call call(api, std::string(szAddress) == "10.202.0.255" ? "SLP_Broadcast" : "SLP_Unicast", pTarget, to(szAddress));
        const RNCaught caught = RNCatchOf([&] { call.Run("Request", "GetDeviceInfo"); });
        EXPECT_FALSE(caught.bThrown) << caught.strClass << " " << caught.strMessage;
        EXPECT_EQ("KORVA MX-4200", text(pTarget, "Device.ModelName"));
    }
    // Shows that the neighbour really took part, with at least one answered request per pass. With
    // a silent neighbour the checks above would pass and prove nothing.
    EXPECT_GE(neighbour.Control("{\"cmd\": \"stats\"}")["answered"].Int(), 2);
}
#endif
