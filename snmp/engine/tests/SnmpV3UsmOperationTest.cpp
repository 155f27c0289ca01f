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
// The engine ID of the agent these tests play. They run both ends of one exchange: send() builds a
// request with the engine and sets up the waiting record in m_list, answerTo() makes the agent's
// answer, a test may spoil it, and expand() feeds it back to the engine. send() must come first,
// because answerTo() takes the key from the session of that record.
const fake::Bytes kEngine = fake::fromHex("80001F8880E9630000D61FF449");
// The usmStats counters of the Reports; report() adds the counter's number and the instance .0.
const char* const kReportOid = "1.3.6.1.6.3.15.1.1.";

// Holds the engine, its host, the peer that requests are built from and the record of the latest
// request. Googletest makes a new fixture for each test, so statistics and clock start afresh in
// each.
class SnmpV3UsmOperationTest : public ::testing::Test
{
protected:
    // m_host is built on m_manager, so the manager must stay declared before it.
    SnmpV3UsmOperationTest() : m_host(m_manager)
    {
        VorlBytes engine = bytes(kEngine);
        m_peer.Usm().SetEngineId(&engine);
        // The stamp ties time 5000 to the host's clock of now; moving m_nCalendar on by 30 makes
        // the engine count 5030.
        m_peer.Usm().SetBootsTimeStamp(7, 5000, m_host.m_nCalendar);
        std::string strAddress = "agent";
        m_peer.SetAddress(&strAddress);
    }

    // Builds a Get of sysDescr.0 with message id 31 and request id 41, as the agent sees it,
    // and prepares the record that waits for its answer.
    fake::Request send(CVorlSessionParam param, int32_t nOperation = VORL_OP_GET)
    {
        // A new list drops the last answer, session and peer. A test that wants to keep the
        // session's keys must copy the session before it sends again.
        m_list = CVorlMibObjCollection();
        addOids(m_list, {"1.3.6.1.2.1.1.1.0"});
        Asn1 varbinds = CVorlLib::varbindList(m_list, 0, 1, false);
        Asn1 out;
        // The first two numbers are request id 41 and message id 31; response() and the answers
        // must match them.
        EXPECT_EQ(VORL_OK, CSnmpV3UsmOperation(&m_manager, 1400).Get(41, 31, &m_peer, &param, &varbinds, &out));
        Binary message = out.GetValue();
        fake::Request request;
        EXPECT_TRUE(fake::decodeRequest(fake::Bytes(message.GetData(), message.GetData() + message.GetLength()),
                                        request));
        prepare(m_list, nOperation, 41, 31, param);
        // What an answer teaches about the agent is read back from the record's peer. m_peer is
        // what the next request starts from.
        m_list.SetPeer(&m_peer);
        return request;
    }

    fake::V3Answer answerTo(const fake::Request& request, const fake::Bytes& pduBytes)
    {
        // Gives an answer that the engine accepts as it stands: right ids, user and contexts, and
        // the agent's boots and time as the fixture set them. Tests change one thing from there.
        fake::V3Answer a = fake::v3AnswerTo(request, kEngine, pduBytes);
        a.nBoots = 7;
        a.nTime = 5000;
        a.authKey = raw(m_list.GetSession()->GetLocalizedAuthKey());
        // Set from the flags as they are here. A test that clears the flag later must clear
        // bAuthenticate too, or the message still carries a digest.
        a.bAuthenticate = (a.cFlags & 1) != 0;
        return a;
    }

    fake::Bytes response(int32_t nRequestId = 41)
    {
        // A Response to the Get of send(); another request id makes it the answer to a different
        // request.
        return fake::pdu(0xA2, nRequestId, 0, 0, {{"1.3.6.1.2.1.1.1.0", fake::octets("box")}});
    }

    fake::Bytes report(int nCounter)
    {
        // The request id is 0, not 41: the engine takes a Report by its message id, as the report
        // tests show.
        return fake::pdu(0xA8, 0, 0, 0, {{kReportOid + std::to_string(nCounter) + ".0", fake::unsignedValue(0x41, 3)}});
    }

    // Expands a message given as its element, with the datagram it came in when there is one.
    VorlResult expand(const fake::Bytes& message, const fake::Bytes* pReceived = nullptr)
    {
        Asn1 decoded(Binary(message.data(), static_cast<int32_t>(message.size())));
        Asn1 out;
        CSnmpV3UsmOperation operation(&m_manager, 1400);
        // With a datagram the engine can check the digest over the octets received; without one it
        // has just the decoded element.
        if (pReceived != nullptr)
            operation.SetReceived(pReceived->data(), static_cast<int32_t>(pReceived->size()));
        return operation.ExpandResponse(&m_list, &decoded, &out);
    }

    CVorlSessionParam sha(int32_t nLevel = 2)
    {
        // The level decides what is used, not the protocols named: at the default 2 the message is
        // authenticated and in clear although AES is set, and at 3 it is encrypted as well.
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
    // The reportable bit alone, without authentication and privacy.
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
    // This send() renews the record with the same ids, so the answer to the first request still
    // fits it below.
    EXPECT_EQ(5030, send(usm("bob", VORL_AUTH_NONE, "", VORL_PRIV_NONE, "", 1)).nTime);
    // The answer comes back into the record.
    EXPECT_EQ(VORL_OK, expand(fake::v3Message(answerTo(request, response()))));
    EXPECT_EQ(0, m_list.GetVariable(0)->GetStatus());
}

TEST_F(SnmpV3UsmOperationTest, AuthenticationParametersAreTheHmacOverTheZeroedMessage)
{
    fake::Request request = send(usm("alice", VORL_AUTH_HMAC_MD5, "secretpass", VORL_PRIV_NONE, "", 2));
    // Reportable plus authentication: 4 + 1.
    EXPECT_EQ(0x05, request.cFlags);
    ASSERT_EQ(12u, request.authParams.size());
    EXPECT_TRUE(request.privParams.empty());
    fake::Bytes zeroed = request.raw;
    // Finds where the 12 octets lie in the message, since the digest was computed with zeros in
    // just that place.
    auto at = std::search(zeroed.begin(), zeroed.end(), request.authParams.begin(), request.authParams.end());
    ASSERT_NE(zeroed.end(), at);
    std::fill(at, at + 12, 0);
    // The agent's own computation: the test hash over the zeroed message, of which the first 12
    // octets are sent.
    fake::Bytes hmac = fake::testHmac(raw(m_list.GetSession()->GetLocalizedAuthKey()), zeroed);
    EXPECT_EQ(fake::Bytes(hmac.begin(), hmac.begin() + 12), request.authParams);
    EXPECT_EQ(16 + 4, m_list.GetSession()->GetLocalizedAuthKey().GetLength());
}

TEST_F(SnmpV3UsmOperationTest, PrivacyEncryptsTheScopedPduWithASaltThatNeverRepeats)
{
    // Both protocols, because they use the salt in different ways to make their vectors.
    for (int32_t nPriv : {VORL_PRIV_AES, VORL_PRIV_DES})
    {
        CVorlSessionParam param = usm("alice", VORL_AUTH_HMAC_SHA, "secretpass", nPriv, "privpass1", 3);
        fake::Request first = send(param);
        // The same session and the same clock, so nothing but the salt can make the parameters
        // differ.
        fake::Request second = send(param);
        EXPECT_EQ(0x07, first.cFlags);
        ASSERT_TRUE(first.bEncrypted);
        ASSERT_EQ(8u, first.privParams.size());
        EXPECT_NE(first.privParams, second.privParams);
        // The agent decrypts with the vector of the privacy protocol.
        fake::Bytes key = raw(m_list.GetSession()->GetLocalizedPrivKey());
        fake::Bytes iv;
        // AES: boots 7 and time 5000 (0x1388) in four octets each, then the salt. DES: octets 8 to
        // 15 of the privacy key, each XORed with the salt's octet of the same place.
        if (nPriv == VORL_PRIV_AES)
            iv = fake::cat({{0, 0, 0, 7, 0, 0, 0x13, 0x88}, first.privParams});
        else
            for (int i = 0; i < 8; ++i)
                iv.push_back(static_cast<uint8_t>(key[8 + i] ^ first.privParams[i]));
        fake::Node message;
        ASSERT_TRUE(fake::parse(first.raw, message));
        // Element 3 of the message is msgData. The call that decrypts here also encrypts the
        // answers of the identifier test.
        fake::Bytes plain = testCipher(key, iv, message.children[3].contents);
        fake::Node scoped;
        ASSERT_TRUE(fake::parse(plain, scoped));
        // A right key and vector show in the plain text: the context engine ID comes first and the
        // GetRequest PDU third.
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
        // The boots the engine believes before the answer; its time is 5000 in each row.
        int32_t nNotionBoots;
        int32_t nBoots;
        int32_t nTime;
        VorlResult nResult;
        // What the engine believes afterwards. An answer at 4850 is accepted, being exactly 150 s
        // early, but does not turn the time back from 5000. Boots 2147483647 are taken over as
        // later than 7, and the message is refused all the same.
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
    // The first request makes the localised keys. The copy of its session below serves the rows,
    // so that they need not be made again.
    send(sha());
    const CVorlSessionParam keyed(*m_list.GetSession());
    for (const auto& c : cases)
    {
        // Puts the row's starting point back into m_peer before send() gives it to the new record.
        m_peer.Usm().SetBootsTimeStamp(c.nNotionBoots, 5000, m_host.m_nCalendar);
        fake::Request request = send(keyed);
        fake::V3Answer answer = answerTo(request, response());
        answer.nBoots = c.nBoots;
        answer.nTime = c.nTime;
        // The statistics go on counting over the rows, so each row looks at the difference.
        uint32_t nCounted = counter(1, 34);
        EXPECT_EQ(c.nResult, expand(fake::v3Message(answer))) << c.nBoots << " " << c.nTime;
        EXPECT_EQ(c.nResult == VORL_OK ? 0u : 1u, counter(1, 34) - nCounted) << c.nBoots << " " << c.nTime;
        EXPECT_EQ(c.nNewBoots, m_list.GetPeer()->GetBoots()) << c.nBoots << " " << c.nTime;
        EXPECT_EQ(c.nNewTime, m_list.GetPeer()->GetTime()) << c.nBoots << " " << c.nTime;
        // The clock stands still in this loop, so the stamp is the same whether or not the
        // answer's time was taken.
        EXPECT_EQ(m_host.m_nCalendar, m_list.GetPeer()->GetTimeStamp());
        // A refused answer leaves the variable at -1, still waiting.
        EXPECT_EQ(c.nResult == VORL_OK ? 0 : -1, m_list.GetVariable(0)->GetStatus()) << c.nBoots << " " << c.nTime;
    }
    // The notion moves on with the engine's clock: 30 s later the same answer is 30 s early.
    m_peer.Usm().SetBootsTimeStamp(7, 5000, m_host.m_nCalendar);
    fake::Request request = send(keyed);
    m_host.m_nCalendar += 30;
    fake::V3Answer early = answerTo(request, response());
    // The engine now counts 5030, so the earliest time it takes is 5030 - 150 = 4880, and 4879 is
    // one second too early. The refusal leaves the record waiting, so the second answer can still
    // fill it.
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
    // Boots 9 would be taken as later if the time were looked at first; boots 6, further down,
    // would be counted as outside the window.
    forged.nBoots = 9;
    // A key of the right length but with other octets, so the digest is well formed and wrong.
    forged.authKey = fake::Bytes(20, 1);
    EXPECT_EQ(VORL_AUTHENTICATION_FAILED, expand(fake::v3Message(forged)));
    EXPECT_EQ(7, m_list.GetPeer()->GetBoots());
    forged.nBoots = 6;
    EXPECT_EQ(VORL_AUTHENTICATION_FAILED, expand(fake::v3Message(forged)));
    // Neither forgery reached the time check; both were counted as wrong digests.
    EXPECT_EQ(0u, counter(1, 34));
    EXPECT_EQ(2u, counter(1, 37));
    fake::V3Answer shortParams = answerTo(request, response());
    shortParams.bAuthenticate = false;
    // One octet short of the 12 that the parameters must have.
    shortParams.authParams = fake::Bytes(11, 0);
    EXPECT_EQ(VORL_AUTHENTICATION_FAILED, expand(fake::v3Message(shortParams)));
    // The HMAC callback now fails. The answer, right in itself, must be refused, because its
    // digest cannot be checked.
    m_host.m_nHmacResult = -1;
    EXPECT_EQ(VORL_AUTHENTICATION_FAILED, expand(fake::v3Message(inWindow)));
}

TEST_F(SnmpV3UsmOperationTest, TheDigestCoversTheOctetsAsTheyCame)
{
    fake::Request request = send(sha());
    // The agent wrote the message's length in two octets where one would do.
    fake::V3Answer long82 = answerTo(request, response());
    // The length is written as 82 and two octets. The digest is computed over that form, so a
    // check over the shortest form would not match it.
    long82.form = {fake::kMessage, 2};
    fake::Bytes datagram = fake::v3Message(long82);
    // Octet 0 is the SEQUENCE tag and octet 1 the start of its length; this proves that the long
    // form was sent.
    ASSERT_EQ(0x82, datagram[1]);
    EXPECT_EQ(VORL_OK, expand(datagram, &datagram));
    EXPECT_EQ(0, m_list.GetVariable(0)->GetStatus());
    // Octets that are not those of the message authenticate nothing: a message of another
    // value with the digest of the first is refused, whatever octets come with it.
    fake::V3Answer other = answerTo(request, fake::pdu(0xA2, 41, 0, 0, {{"1.3.6.1.2.1.1.1.0", fake::octets("bot")}}));
    // The same form and a value of the same length, "bot" for "box", so the two messages differ in
    // the value and not in their layout.
    other.form = long82.form;
    other.bAuthenticate = false;
    fake::Node genuine;
    fake::Node usm;
    // Element 2 is msgSecurityParameters, an OCTET STRING whose contents are parsed again as the
    // USM SEQUENCE; element 4 of that holds the authentication parameters.
    ASSERT_TRUE(fake::parse(datagram, genuine));
    ASSERT_TRUE(fake::parse(genuine.children[2].contents, usm));
    other.authParams = usm.children[4].contents;
    uint32_t nCounted = counter(1, 37);
    // The datagram passed is the genuine one and its digest is right, so the engine has to notice
    // that the element was not decoded from it.
    EXPECT_EQ(VORL_AUTHENTICATION_FAILED, expand(fake::v3Message(other), &datagram));
    EXPECT_EQ(nCounted + 1, counter(1, 37));
}

TEST_F(SnmpV3UsmOperationTest, AnswersMustComeAtTheRequestsSecurityLevel)
{
    fake::Request request = send(sha());
    fake::V3Answer plain = answerTo(request, response());
    // Both are cleared, so this is a well-formed message of a lower level and not one with a
    // missing digest.
    plain.cFlags = 0;
    plain.bAuthenticate = false;
    EXPECT_EQ(VORL_ILLEGAL_MESSAGE, expand(fake::v3Message(plain)));
    EXPECT_EQ(-1, m_list.GetVariable(0)->GetStatus());
    fake::V3Answer privacy = answerTo(request, response());
    // The digest is computed after this change and still fits; the privacy flag, which the request
    // did not have, is what gets the answer refused.
    privacy.cFlags = 3;
    EXPECT_EQ(VORL_ILLEGAL_MESSAGE, expand(fake::v3Message(privacy)));
    fake::V3Answer noAuthPriv = answerTo(request, response());
    // Privacy without authentication is no level of SNMPv3.
    noAuthPriv.cFlags = 2;
    EXPECT_EQ(VORL_ILLEGAL_MESSAGE, expand(fake::v3Message(noAuthPriv)));
    EXPECT_TRUE(m_host.Logged("Illegal message. :flags."));
    // After three refusals the record still takes the right answer.
    EXPECT_EQ(VORL_OK, expand(fake::v3Message(answerTo(request, response()))));
}

TEST_F(SnmpV3UsmOperationTest, ReportsAndWhatTheyMayChange)
{
    fake::Request request = send(usm("bob", VORL_AUTH_NONE, "", VORL_PRIV_NONE, "", 1), VORL_OP_ENGINE_SEARCH);
    fake::V3Answer unknownEngine = answerTo(request, report(4));
    unknownEngine.engineId = fake::fromHex("8000000001020304");
    // The record must not know an engine ID yet, as in a real search, so that the one in the
    // report can be learnt.
    m_list.GetPeer()->Usm().SetEngineId(nullptr);
    EXPECT_EQ(VORL_UNKNOWN_ENGINE_ID, expand(fake::v3Message(unknownEngine)));
    EXPECT_TRUE(m_list.GetPeer()->GetEngineId().Equals(bytes(fake::fromHex("8000000001020304"))));
    // The report ends the search: the record counts as answered although the result is an error
    // code.
    EXPECT_EQ(1, m_list.AllAnswered());

    const struct
    {
        // These reports come in clear to an authenticated request and still give their own result,
        // unlike a Response, which must have the request's level. Number 9 is none of the counters
        // the engine knows, so it is an illegal message.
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
    // Boots 99 would be later than 7 and would be taken if the engine believed a report without a
    // digest.
    fake::V3Answer forgedTime = answerTo(request, report(2));
    forgedTime.cFlags = 0;
    forgedTime.bAuthenticate = false;
    forgedTime.nBoots = 99;
    EXPECT_EQ(VORL_ILLEGAL_MESSAGE, expand(fake::v3Message(forgedTime)));
    EXPECT_EQ(7, m_list.GetPeer()->GetBoots());
    // Moves the clock, so that the new stamp can be told from the one the record started with.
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
        // Applied before v3Message() computes the digest, so the message authenticates and the
        // changed field alone is the reason for the refusal.
        void (*change)(fake::V3Answer&);
    } rows[] = {
        {"Illegal message. :Unknown MsgID", [](fake::V3Answer& a) { a.nMessageId = 32; }},
        {"Illegal message. :msgUser", [](fake::V3Answer& a) { a.strUser = "mallory"; }},
        {"Illegal message. :contextEngineID", [](fake::V3Answer& a) { a.contextEngineId = fake::Bytes{1}; }},
        {"Illegal message. :contextName", [](fake::V3Answer& a) { a.strContextName = "other"; }},
    };
    // Five messages are counted from here: the four rows and the answer with request id 42.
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
    // A GetNextRequest PDU where an answer belongs. It goes to another counter, 41, and so is kept
    // out of the sum above.
    EXPECT_EQ(VORL_ILLEGAL_MESSAGE,
              expand(fake::v3Message(answerTo(request, fake::pdu(0xA1, 41, 0, 0, {{"1.3.6", fake::null()}})))));
    EXPECT_EQ(1u, counter(1, 41));
}

namespace
{
// The identifier octets of an SNMPv3 answer, element by element; the defaults are those
// SNMP writes. With privacy, data is the OCTET STRING that holds the encrypted scoped PDU.
struct Identifiers
{
    // One member for each element, so that a case can name the octet it changes by a pointer to
    // member and leave the others right.
    uint8_t message = 0x30, version = 0x02, global = 0x30, messageId = 0x02, maxSize = 0x02, flags = 0x04,
            model = 0x02, security = 0x04, usm = 0x30, engineId = 0x04, boots = 0x02, time = 0x02,
            user = 0x04, authParams = 0x04, privParams = 0x04, data = 0x04, scoped = 0x30,
            contextEngineId = 0x04, contextName = 0x04, pdu = 0xA2, requestId = 0x02, errorStatus = 0x02,
            errorIndex = 0x02, list = 0x30, binding = 0x30, name = 0x06, value = 0x04;
};
} // namespace

// RFC 3417 8 for every part of an SNMPv3 message, in clear and encrypted: an element of
// another class or form is a parse error (snmpInASNParseErrs) whatever its tag number.
TEST_F(SnmpV3UsmOperationTest, ElementsOfAnotherClassOrFormAreParseErrors)
{
    // The agent chooses its own salt. It is sent as the privacy parameters and also ends the
    // vector, so both uses must have the same octets.
    const fake::Bytes kSalt = {1, 2, 3, 4, 5, 6, 7, 8};
    // The answer to the request of send(): a Response, or an unknownUserNames Report (a
    // PDU of tag number 8), at the request's level, authenticated and encrypted with privacy.
    auto answer = [&](const Identifiers& t, bool bPrivate)
    {
        // Looks at the tag number alone, so a Report whose class or form bits were flipped is
        // still built as a Report: 0xA8 with 0xA0 flipped is 0x08, and the number is 8 both times.
        bool bReport = (t.pdu & 0x1F) == 8;
        fake::Bytes binding =
            bReport
                ? retagged(t.binding, fake::seq({retagged(t.name, fake::oid(std::string(kReportOid) + "3.0")),
                                                 retagged(t.value, fake::unsignedValue(0x41, 3))}))
                : retagged(t.binding, fake::seq({retagged(t.name, fake::oid("1.3.6.1.2.1.1.1.0")),
                                                 retagged(t.value, fake::octets("box"))}));
        // The request id is 41 for the Response, and 0 for the Report as in report().
        fake::Bytes pdu =
            retagged(t.pdu, fake::tlv(0xA2, fake::cat({retagged(t.requestId, fake::integer(bReport ? 0 : 41)),
                                                       retagged(t.errorStatus, fake::integer(0)),
                                                       retagged(t.errorIndex, fake::integer(0)),
                                                       retagged(t.list, fake::seq({binding}))})));
        fake::Bytes scoped = retagged(t.scoped, fake::seq({retagged(t.contextEngineId, fake::octets(kEngine)),
                                                           retagged(t.contextName, fake::octets("")), pdu}));
        fake::Bytes data = scoped;
        if (bPrivate)
        {
            fake::Bytes iv = fake::cat({{0, 0, 0, 7, 0, 0, 0x13, 0x88}, kSalt});
            // The scoped PDU is retagged before it is encrypted, so a wrong octet inside comes to
            // light after decryption, while that of data is on the OCTET STRING outside.
            data = retagged(t.data, fake::octets(testCipher(raw(m_list.GetSession()->GetLocalizedPrivKey()),
                                                            iv, scoped)));
        }
        // Called twice for an encrypted answer: with 12 zeros to compute the digest, then with the
        // digest in their place. Both have 12 octets, so no length changes in between.
        auto message = [&](const fake::Bytes& authParams)
        {
            fake::Bytes usmBytes = retagged(
                t.usm, fake::seq({retagged(t.engineId, fake::octets(kEngine)),
                                  retagged(t.boots, fake::integer(7)), retagged(t.time, fake::integer(5000)),
                                  retagged(t.user, fake::octets(bPrivate ? "alice" : "bob")),
                                  retagged(t.authParams, fake::octets(authParams)),
                                  retagged(t.privParams, fake::octets(bPrivate ? kSalt : fake::Bytes()))}));
            fake::Bytes global = retagged(
                t.global,
                fake::seq({retagged(t.messageId, fake::integer(31)), retagged(t.maxSize, fake::integer(1400)),
                           retagged(t.flags, fake::octets(fake::Bytes{bPrivate ? uint8_t(3) : uint8_t(0)})),
                           retagged(t.model, fake::integer(3))}));
            return retagged(t.message, fake::seq({retagged(t.version, fake::integer(3)), global,
                                                  retagged(t.security, fake::octets(usmBytes)), data}));
        };
        if (!bPrivate)
            return message(fake::Bytes());
        // The digest is computed over the wrong identifier as well, so it still fits and the
        // identifier is the one thing amiss.
        fake::Bytes hmac =
            fake::testHmac(raw(m_list.GetSession()->GetLocalizedAuthKey()), message(fake::Bytes(12, 0)));
        return message(fake::Bytes(hmac.begin(), hmac.begin() + 12));
    };
    // Each case changes one identifier octet by flipping its class or constructed bits;
    // the Report cases change the Report's, the private ones those of an encrypted answer.
    enum
    {
        // Single bits, so that a case can name several kinds of answer in one number.
        kPlain = 1,
        kPrivate = 2,
        kReport = 4
    };
    // The mask is flipped in the right octet: 0x30 with 0x20 becomes 0x10, a primitive SEQUENCE,
    // and 0x02 with 0x40 becomes 0x42. The tag number stays. The value has two rows because it is
    // an OCTET STRING in a Response and a Counter32 in a Report.
    const IdentifierCase<Identifiers> cases[] = {
        {"message a primitive SEQUENCE", &Identifiers::message, 0x20, kPlain},
        {"msgVersion constructed", &Identifiers::version, 0x20, kPlain},
        {"msgGlobalData a primitive SEQUENCE", &Identifiers::global, 0x20, kPlain},
        {"msgID of the application class", &Identifiers::messageId, 0x40, kPlain},
        {"msgMaxSize constructed", &Identifiers::maxSize, 0x20, kPlain},
        {"msgFlags constructed", &Identifiers::flags, 0x20, kPlain | kPrivate},
        {"msgSecurityModel of the context class", &Identifiers::model, 0x80, kPlain},
        {"msgSecurityParameters constructed", &Identifiers::security, 0x20, kPlain | kPrivate},
        {"USM parameters a primitive SEQUENCE", &Identifiers::usm, 0x20, kPlain},
        {"msgAuthoritativeEngineID constructed", &Identifiers::engineId, 0x20, kPlain},
        {"msgAuthoritativeEngineBoots constructed", &Identifiers::boots, 0x20, kPrivate},
        {"msgAuthoritativeEngineTime of the application class", &Identifiers::time, 0x40, kPrivate},
        {"msgUserName constructed", &Identifiers::user, 0x20, kPlain},
        {"msgAuthenticationParameters constructed", &Identifiers::authParams, 0x20, kPrivate},
        {"msgPrivacyParameters constructed", &Identifiers::privParams, 0x20, kPrivate},
        {"encrypted scoped PDU constructed", &Identifiers::data, 0x20, kPrivate},
        {"scoped PDU a primitive SEQUENCE", &Identifiers::scoped, 0x20, kPlain | kPrivate},
        {"contextEngineID constructed", &Identifiers::contextEngineId, 0x20, kPlain | kPrivate},
        {"contextName of the context class", &Identifiers::contextName, 0x80, kPlain},
        {"PDU universal and primitive", &Identifiers::pdu, 0xA0, kPlain | kPrivate | kReport},
        {"PDU primitive", &Identifiers::pdu, 0x20, kPlain | kReport},
        {"request-id constructed", &Identifiers::requestId, 0x20, kPlain | kPrivate | kReport},
        {"error-status of the application class", &Identifiers::errorStatus, 0x40, kPlain},
        {"error-index constructed", &Identifiers::errorIndex, 0x20, kPlain | kReport},
        {"bindings a primitive SEQUENCE", &Identifiers::list, 0x20, kPlain | kReport},
        {"binding of the context class", &Identifiers::binding, 0x80, kPlain | kReport},
        {"name constructed", &Identifiers::name, 0x20, kPlain | kPrivate | kReport},
        {"value a constructed OCTET STRING", &Identifiers::value, 0x20, kPlain | kPrivate},
        {"value a constructed Counter32", &Identifiers::value, 0x20, kReport},
    };
    const struct
    {
        const char* szKind;
        int nKind;
        // The result of the unchanged answer; for the Report that is the error it stands for.
        VorlResult nTaken;
    } kinds[] = {{"in clear", kPlain, VORL_OK},
                 {"encrypted", kPrivate, VORL_OK},
                 {"Report", kReport, VORL_UNKNOWN_USER_NAME}};
    for (const auto& kind : kinds)
    {
        bool bPrivate = kind.nKind == kPrivate;
        Identifiers right;
        if (kind.nKind == kReport)
            right.pdu = 0xA8;
        // Only the encrypted kind needs keys; the others go as user "bob" at level 1.
        CVorlSessionParam param = bPrivate ? sha(3) : usm("bob", VORL_AUTH_NONE, "", VORL_PRIV_NONE, "", 1);
        send(param);
        // Later requests reuse the keys made for the first.
        param = *m_list.GetSession();
        // The right message is tried first. Without this, a mistake in the builder above would
        // refuse every case and look like success.
        EXPECT_EQ(kind.nTaken, expand(answer(right, bPrivate))) << kind.szKind;
        EXPECT_EQ(1, m_list.AllAnswered()) << kind.szKind;
        for (const auto& c : cases)
        {
            if ((c.nKinds & kind.nKind) == 0)
                continue;
            // A new record for each case, with the same ids, so that no case sees what an earlier
            // one left.
            send(param);
            Identifiers wrong = c.Applied(right);
            uint32_t nParseErrors = counter(1, 6);
            EXPECT_EQ(VORL_ILLEGAL_MESSAGE, expand(answer(wrong, bPrivate)))
                << kind.szKind << ": " << c.szCase;
            // Exactly one more: the result code is shared with other refusals, and the counter
            // shows that this one was a parse error.
            EXPECT_EQ(nParseErrors + 1, counter(1, 6)) << kind.szKind << ": " << c.szCase;
            EXPECT_EQ(0, m_list.AnsweredAt(0)) << kind.szKind << ": " << c.szCase;
            // Nothing of the refused answer reached the variable, even when the wrong octet stood
            // behind parts already read.
            EXPECT_EQ(0, m_list.GetVariable(0)->GetValue().ValueRef().GetLength())
                << kind.szKind << ": " << c.szCase;
        }
    }
}
