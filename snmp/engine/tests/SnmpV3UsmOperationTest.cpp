// Tests of the SNMPv3 USM builder and parser: flags, HMAC, privacy, time window, reports
// and the security level of answers.
#include <gtest/gtest.h>

#include <algorithm>

#include "SnmpV3UsmOperation.h"
#include "VorlLib.h"
#include "VorlTestHost.h"
#include "VorlTestSupport.h"

using namespace vorltest;

namespace
{
const fake::Bytes kEngine = fake::fromHex("80001F8880E9630000D61FF449");
const char* const kReportOid = "1.3.6.1.6.3.15.1.1.";

class SnmpV3UsmOperationTest : public ::testing::Test
{
protected:
    SnmpV3UsmOperationTest() : m_host(m_manager)
    {
        VorlBytes engine = bytes(kEngine);
        m_peer.Usm().SetEngineId(&engine);
        m_peer.Usm().SetBootsTimeStamp(7, 5000, m_host.m_nCalendar);
        std::string strAddress = "agent";
        m_peer.SetAddress(&strAddress);
    }

    // Builds a Get of sysDescr.0 with message id 31 and request id 41, as the agent sees it,
    // and prepares the record that waits for its answer.
    fake::Request send(CVorlSessionParam param, int32_t nOperation = VORL_OP_GET)
    {
        m_list = CVorlMibObjCollection();
        addOids(m_list, {"1.3.6.1.2.1.1.1.0"});
        Asn1 varbinds = CVorlLib::varbindList(m_list, 0, 1, false);
        Asn1 out;
        EXPECT_EQ(VORL_OK, CSnmpV3UsmOperation(&m_manager, 1400).Get(41, 31, &m_peer, &param, &varbinds, &out));
        Binary message = out.GetValue();
        fake::Request request;
        EXPECT_TRUE(fake::decodeRequest(fake::Bytes(message.GetData(), message.GetData() + message.GetLength()),
                                        request));
        prepare(m_list, nOperation, 41, 31, param);
        m_list.SetPeer(&m_peer);
        return request;
    }

    fake::V3Answer answerTo(const fake::Request& request, const fake::Bytes& pduBytes)
    {
        fake::V3Answer a = fake::v3AnswerTo(request, kEngine, pduBytes);
        a.nBoots = 7;
        a.nTime = 5000;
        a.authKey = raw(m_list.GetSession()->GetLocalizedAuthKey());
        a.bAuthenticate = (a.cFlags & 1) != 0;
        return a;
    }

    fake::Bytes response(int32_t nRequestId = 41)
    {
        return fake::pdu(0xA2, nRequestId, 0, 0, {{"1.3.6.1.2.1.1.1.0", fake::octets("box")}});
    }

    fake::Bytes report(int nCounter)
    {
        return fake::pdu(0xA8, 0, 0, 0, {{kReportOid + std::to_string(nCounter) + ".0", fake::unsignedValue(0x41, 3)}});
    }

    VorlResult expand(const fake::Bytes& message)
    {
        Asn1 decoded(Binary(message.data(), static_cast<int32_t>(message.size())));
        Asn1 out;
        return CSnmpV3UsmOperation(&m_manager, 1400).ExpandResponse(&m_list, &decoded, &out);
    }

    CVorlSessionParam sha(int32_t nLevel = 2)
    {
        return usm("alice", VORL_AUTH_HMAC_SHA, "secretpass", VORL_PRIV_AES, "privpass1", nLevel);
    }

    uint32_t counter(int32_t nGroup, int32_t nNumber) { return m_manager.GetStatistics().Get(nGroup, nNumber); }

    CVorlSnmpManager m_manager;
    VorlTestHost m_host;
    CSnmpAgentImp m_peer;
    CVorlMibObjCollection m_list;
};
}

TEST_F(SnmpV3UsmOperationTest, WithoutAuthenticationEverythingIsPlain)
{
    fake::Request request = send(usm("bob", VORL_AUTH_NONE, "", VORL_PRIV_NONE, "", 1));
    EXPECT_EQ(3, request.nVersion);
    EXPECT_EQ(31, request.nMessageId);
    EXPECT_EQ(1400, request.nMaxSize);
    EXPECT_EQ(0x04, request.cFlags);
    EXPECT_TRUE(request.authParams.empty());
    EXPECT_TRUE(request.privParams.empty());
    EXPECT_FALSE(request.bEncrypted);
    EXPECT_EQ(kEngine, request.engineId);
    EXPECT_EQ(kEngine, request.contextEngineId);
    EXPECT_EQ("bob", request.strUser);
    EXPECT_EQ(0xA0, request.cPduTag);
    EXPECT_EQ(41, request.nRequestId);
    EXPECT_EQ(7, request.nBoots);
    EXPECT_EQ(5000, request.nTime);
    EXPECT_EQ(0, m_host.m_nHmacs);
    // The agent's time moves on with the engine's clock.
    m_host.m_nCalendar += 30;
    EXPECT_EQ(5030, send(usm("bob", VORL_AUTH_NONE, "", VORL_PRIV_NONE, "", 1)).nTime);
    // The answer comes back into the record.
    EXPECT_EQ(VORL_OK, expand(fake::v3Message(answerTo(request, response()))));
    EXPECT_EQ(0, m_list.GetVariable(0)->GetStatus());
}

TEST_F(SnmpV3UsmOperationTest, AuthenticationParametersAreTheHmacOverTheZeroedMessage)
{
    fake::Request request = send(usm("alice", VORL_AUTH_HMAC_MD5, "secretpass", VORL_PRIV_NONE, "", 2));
    EXPECT_EQ(0x05, request.cFlags);
    ASSERT_EQ(12u, request.authParams.size());
    EXPECT_TRUE(request.privParams.empty());
    fake::Bytes zeroed = request.raw;
    auto at = std::search(zeroed.begin(), zeroed.end(), request.authParams.begin(), request.authParams.end());
    ASSERT_NE(zeroed.end(), at);
    std::fill(at, at + 12, 0);
    fake::Bytes hmac = fake::testHmac(raw(m_list.GetSession()->GetLocalizedAuthKey()), zeroed);
    EXPECT_EQ(fake::Bytes(hmac.begin(), hmac.begin() + 12), request.authParams);
    EXPECT_EQ(16 + 4, m_list.GetSession()->GetLocalizedAuthKey().GetLength());
}

TEST_F(SnmpV3UsmOperationTest, PrivacyEncryptsTheScopedPduWithASaltThatNeverRepeats)
{
    for (int32_t nPriv : {VORL_PRIV_AES, VORL_PRIV_DES})
    {
        CVorlSessionParam param = usm("alice", VORL_AUTH_HMAC_SHA, "secretpass", nPriv, "privpass1", 3);
        fake::Request first = send(param);
        fake::Request second = send(param);
        EXPECT_EQ(0x07, first.cFlags);
        ASSERT_TRUE(first.bEncrypted);
        ASSERT_EQ(8u, first.privParams.size());
        EXPECT_NE(first.privParams, second.privParams);
        // The agent decrypts with the vector of the privacy protocol.
        fake::Bytes key = raw(m_list.GetSession()->GetLocalizedPrivKey());
        fake::Bytes iv;
        if (nPriv == VORL_PRIV_AES)
            iv = fake::cat({{0, 0, 0, 7, 0, 0, 0x13, 0x88}, first.privParams});
        else
            for (int i = 0; i < 8; ++i)
                iv.push_back(static_cast<uint8_t>(key[8 + i] ^ first.privParams[i]));
        fake::Node message;
        ASSERT_TRUE(fake::parse(first.raw, message));
        fake::Bytes plain = testCipher(key, iv, message.children[3].contents);
        fake::Node scoped;
        ASSERT_TRUE(fake::parse(plain, scoped));
        EXPECT_EQ(kEngine, scoped.children[0].contents);
        EXPECT_EQ(0xA0, scoped.children[2].cTag);
    }
}

TEST_F(SnmpV3UsmOperationTest, LaterBootsOrTimeAreTakenEarlierOnesRefused)
{
    // The notion of the agent: boots 7 and time 5000, learnt just now. Later boots, or a
    // later time with the same boots, become the notion (RFC 3414 3.2 step 7b); lower boots,
    // boots that can count no further, or a time more than 150 s earlier are refused.
    const struct
    {
        int32_t nNotionBoots;
        int32_t nBoots;
        int32_t nTime;
        VorlResult nResult;
        int32_t nNewBoots;
        int32_t nNewTime;
    } cases[] = {
        {7, 7, 5000, VORL_OK, 7, 5000},
        {7, 7, 5150, VORL_OK, 7, 5150},
        {7, 7, 5151, VORL_OK, 7, 5151},
        {7, 7, 90000, VORL_OK, 7, 90000},
        {7, 8, 3, VORL_OK, 8, 3},
        {7, 7, 4850, VORL_OK, 7, 5000},
        {7, 7, 4849, VORL_OUT_OF_WINDOW, 7, 5000},
        {7, 6, 5000, VORL_OUT_OF_WINDOW, 7, 5000},
        {7, 2147483647, 5000, VORL_OUT_OF_WINDOW, 2147483647, 5000},
        {2147483647, 2147483647, 5000, VORL_OUT_OF_WINDOW, 2147483647, 5000},
    };
    send(sha());
    const CVorlSessionParam keyed(*m_list.GetSession());
    for (const auto& c : cases)
    {
        m_peer.Usm().SetBootsTimeStamp(c.nNotionBoots, 5000, m_host.m_nCalendar);
        fake::Request request = send(keyed);
        fake::V3Answer answer = answerTo(request, response());
        answer.nBoots = c.nBoots;
        answer.nTime = c.nTime;
        uint32_t nCounted = counter(1, 34);
        EXPECT_EQ(c.nResult, expand(fake::v3Message(answer))) << c.nBoots << " " << c.nTime;
        EXPECT_EQ(c.nResult == VORL_OK ? 0u : 1u, counter(1, 34) - nCounted) << c.nBoots << " " << c.nTime;
        EXPECT_EQ(c.nNewBoots, m_list.GetPeer()->GetBoots()) << c.nBoots << " " << c.nTime;
        EXPECT_EQ(c.nNewTime, m_list.GetPeer()->GetTime()) << c.nBoots << " " << c.nTime;
        EXPECT_EQ(m_host.m_nCalendar, m_list.GetPeer()->GetTimeStamp());
        EXPECT_EQ(c.nResult == VORL_OK ? 0 : -1, m_list.GetVariable(0)->GetStatus()) << c.nBoots << " " << c.nTime;
    }
    // The notion moves on with the engine's clock: 30 s later the same answer is 30 s early.
    m_peer.Usm().SetBootsTimeStamp(7, 5000, m_host.m_nCalendar);
    fake::Request request = send(keyed);
    m_host.m_nCalendar += 30;
    fake::V3Answer early = answerTo(request, response());
    early.nTime = 4879;
    EXPECT_EQ(VORL_OUT_OF_WINDOW, expand(fake::v3Message(early)));
    early.nTime = 4880;
    EXPECT_EQ(VORL_OK, expand(fake::v3Message(early)));
}

TEST_F(SnmpV3UsmOperationTest, TheTimeIsCheckedAfterAuthentication)
{
    fake::Request request = send(sha());
    fake::V3Answer inWindow = answerTo(request, response());
    // A forged answer is refused for its digest, whatever its time says, and moves nothing.
    fake::V3Answer forged = answerTo(request, response());
    forged.nBoots = 9;
    forged.authKey = fake::Bytes(20, 1);
    EXPECT_EQ(VORL_AUTHENTICATION_FAILED, expand(fake::v3Message(forged)));
    EXPECT_EQ(7, m_list.GetPeer()->GetBoots());
    forged.nBoots = 6;
    EXPECT_EQ(VORL_AUTHENTICATION_FAILED, expand(fake::v3Message(forged)));
    EXPECT_EQ(0u, counter(1, 34));
    EXPECT_EQ(2u, counter(1, 37));
    fake::V3Answer shortParams = answerTo(request, response());
    shortParams.bAuthenticate = false;
    shortParams.authParams = fake::Bytes(11, 0);
    EXPECT_EQ(VORL_AUTHENTICATION_FAILED, expand(fake::v3Message(shortParams)));
    m_host.m_nHmacResult = -1;
    EXPECT_EQ(VORL_AUTHENTICATION_FAILED, expand(fake::v3Message(inWindow)));
}

TEST_F(SnmpV3UsmOperationTest, AnswersMustComeAtTheRequestsSecurityLevel)
{
    fake::Request request = send(sha());
    fake::V3Answer plain = answerTo(request, response());
    plain.cFlags = 0;
    plain.bAuthenticate = false;
    EXPECT_EQ(VORL_ILLEGAL_MESSAGE, expand(fake::v3Message(plain)));
    EXPECT_EQ(-1, m_list.GetVariable(0)->GetStatus());
    fake::V3Answer privacy = answerTo(request, response());
    privacy.cFlags = 3;
    EXPECT_EQ(VORL_ILLEGAL_MESSAGE, expand(fake::v3Message(privacy)));
    fake::V3Answer noAuthPriv = answerTo(request, response());
    noAuthPriv.cFlags = 2;
    EXPECT_EQ(VORL_ILLEGAL_MESSAGE, expand(fake::v3Message(noAuthPriv)));
    EXPECT_TRUE(m_host.Logged("Illegal message. :flags."));
    EXPECT_EQ(VORL_OK, expand(fake::v3Message(answerTo(request, response()))));
}

TEST_F(SnmpV3UsmOperationTest, ReportsAndWhatTheyMayChange)
{
    fake::Request request = send(usm("bob", VORL_AUTH_NONE, "", VORL_PRIV_NONE, "", 1), VORL_OP_ENGINE_SEARCH);
    fake::V3Answer unknownEngine = answerTo(request, report(4));
    unknownEngine.engineId = fake::fromHex("8000000001020304");
    m_list.GetPeer()->Usm().SetEngineId(nullptr);
    EXPECT_EQ(VORL_UNKNOWN_ENGINE_ID, expand(fake::v3Message(unknownEngine)));
    EXPECT_TRUE(m_list.GetPeer()->GetEngineId().Equals(bytes(fake::fromHex("8000000001020304"))));
    EXPECT_EQ(1, m_list.AllAnswered());

    const struct
    {
        int nCounter;
        VorlResult nResult;
    } plainRows[] = {{1, VORL_UNSUPPORTED_SEC_LEVEL}, {3, VORL_UNKNOWN_USER_NAME}, {5, VORL_WRONG_DIGESTS},
                     {6, VORL_DECRYPTION_ERRORS},     {9, VORL_ILLEGAL_MESSAGE}};
    for (const auto& row : plainRows)
    {
        request = send(sha());
        fake::V3Answer a = answerTo(request, report(row.nCounter));
        a.cFlags = 0;
        a.bAuthenticate = false;
        EXPECT_EQ(row.nResult, expand(fake::v3Message(a))) << row.nCounter;
    }

    // The time of an authenticated report is taken, stamped with the engine's clock;
    // an unauthenticated one changes nothing.
    request = send(sha());
    fake::V3Answer forgedTime = answerTo(request, report(2));
    forgedTime.cFlags = 0;
    forgedTime.bAuthenticate = false;
    forgedTime.nBoots = 99;
    EXPECT_EQ(VORL_ILLEGAL_MESSAGE, expand(fake::v3Message(forgedTime)));
    EXPECT_EQ(7, m_list.GetPeer()->GetBoots());
    m_host.m_nCalendar += 5;
    fake::V3Answer realTime = answerTo(request, report(2));
    realTime.nBoots = 8;
    realTime.nTime = 12;
    EXPECT_EQ(VORL_NOT_IN_TIME_WINDOWS, expand(fake::v3Message(realTime)));
    EXPECT_EQ(8, m_list.GetPeer()->GetBoots());
    EXPECT_EQ(12, m_list.GetPeer()->GetTime());
    EXPECT_EQ(m_host.m_nCalendar, m_list.GetPeer()->GetTimeStamp());
}

TEST_F(SnmpV3UsmOperationTest, IllegalFieldsOfAnAnswer)
{
    fake::Request request = send(sha());
    const struct
    {
        const char* szText;
        void (*change)(fake::V3Answer&);
    } rows[] = {
        {"Illegal message. :Unknown MsgID", [](fake::V3Answer& a) { a.nMessageId = 32; }},
        {"Illegal message. :msgUser", [](fake::V3Answer& a) { a.strUser = "mallory"; }},
        {"Illegal message. :contextEngineID", [](fake::V3Answer& a) { a.contextEngineId = fake::Bytes{1}; }},
        {"Illegal message. :contextName", [](fake::V3Answer& a) { a.strContextName = "other"; }},
    };
    uint32_t nBefore = counter(1, 40);
    for (const auto& row : rows)
    {
        fake::V3Answer a = answerTo(request, response());
        row.change(a);
        EXPECT_EQ(VORL_ILLEGAL_MESSAGE, expand(fake::v3Message(a))) << row.szText;
        EXPECT_TRUE(m_host.Logged(row.szText)) << row.szText;
    }
    EXPECT_EQ(VORL_ILLEGAL_MESSAGE, expand(fake::v3Message(answerTo(request, response(42)))));
    EXPECT_EQ(nBefore + 5, counter(1, 40));
    EXPECT_EQ(VORL_ILLEGAL_MESSAGE,
              expand(fake::v3Message(answerTo(request, fake::pdu(0xA1, 41, 0, 0, {{"1.3.6", fake::null()}})))));
    EXPECT_EQ(1u, counter(1, 41));
}
