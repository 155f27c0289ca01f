// Tests of CVorlSnmpSyncManager with scripted SNMPv3 agents: discovery, time
// synchronisation, reports, the Any operations, and that no secret is ever logged.
#include <gtest/gtest.h>

#include <algorithm>

#include "VorlLib.h"
#include "VorlSnmpSyncManager.h"
#include "VorlTestHost.h"
#include "VorlTestSupport.h"

using namespace vorltest;

namespace
{
// Runs the synchronous manager against an agent simulated in the send callback of the test host. A
// message the manager sends is decoded, recorded in m_requests and handed to m_script, or to
// agent() when no script is set; a non-empty result goes back as a reply from kAgent. Tests then
// compare the result code, the recorded messages, the clock and engine ID kept in m_peer, and the
// value left in m_list. State carries over between calls within a test, so many tests first make
// one good exchange to learn the engine ID and clock, then install a script for the case at hand.
const std::string kAgent = "127.0.0.1:161";
const fake::Bytes kEngine = fake::fromHex("80001F888012345678");
// Counters of the user-based security model. The agent names one of them in a Report, and the
// manager has to tell from this OID whether the engine ID or the clock was wrong.
const char* const kUnknownEngine = "1.3.6.1.6.3.15.1.1.4.0";
const char* const kNotInTime = "1.3.6.1.6.3.15.1.1.2.0";

// Holds one open session, one peer and one variable list for a test. The default user has neither
// authentication nor privacy; tests that need keys replace m_param before their first exchange.
class VorlSnmpSyncManagerTest : public ::testing::Test
{
protected:
    // m_host is built on m_manager, so m_manager must stay declared before it. The body wires the
    // agent into the host before a test can send anything.
    VorlSnmpSyncManagerTest() : m_host(m_manager), m_param(usm("bob", VORL_AUTH_NONE, "", VORL_PRIV_NONE, "", 1))
    {
        m_nSession = m_host.Open(100, 1);
        // The request is recorded before the script or agent sees it, so inside a script
        // m_requests.size() is the number of the current message, starting at 1. Messages that do
        // not decode are neither recorded nor answered.
        m_host.m_onSend = [this](const VorlTestHost::Packet& packet) {
            fake::Request request;
            if (!fake::decodeRequest(packet.bytes, request))
                return;
            m_requests.push_back(request);
            if (m_bSilent)
                return;
            // An empty result means no reply from here. Scripts use this to send several answers,
            // or answers from other addresses, through m_host.Reply themselves.
            fake::Bytes answer = m_script ? m_script(request) : agent(request);
            if (!answer.empty())
                m_host.Reply(kAgent, answer);
        };
        addOids(m_list, {"1.3.6.1.2.1.1.5.0"});
    }

    // Builds a Report (PDU tag 0xA8) with the request's own ID, the given counter at 1, and the
    // agent's fixed clock of boots 3, time 777. The authenticated form is signed with the key
    // localized in m_param, so it needs an m_param whose key has already been made for this engine
    // ID.
    fake::Bytes report(const fake::Request& request, const char* szOid, bool bAuthenticated)
    {
        fake::V3Answer a = fake::v3AnswerTo(request, kEngine,
                                            fake::pdu(0xA8, request.nRequestId, 0, 0,
                                                      {{szOid, fake::unsignedValue(0x41, 1)}}));
        a.cFlags = bAuthenticated ? 1 : 0;
        a.bAuthenticate = bAuthenticated;
        a.authKey = raw(m_param.GetLocalizedAuthKey());
        a.nBoots = 3;
        a.nTime = 777;
        return fake::v3Message(a);
    }

    // An agent of RFC 3414: discovery answered with its engine ID, a request with wrong
    // time with its clock, anything else with the value of sysName.0.
    fake::Bytes agent(const fake::Request& request)
    {
        if (request.engineId.empty())
            return report(request, kUnknownEngine, false);
        bool bAuthenticated = (request.cFlags & 1) != 0;
        // The clock matters for authenticated requests only. Boots 3 with time 777 passes, while
        // boots 0 gets the report; a time of 700 or more passes with no upper limit, so a manager
        // running ahead is still answered.
        if (bAuthenticated && (request.nBoots != 3 || request.nTime < 700))
            return report(request, kNotInTime, true);
        fake::V3Answer a = fake::v3AnswerTo(request, kEngine,
                                            fake::pdu(0xA2, request.nRequestId, 0, 0,
                                                      {{"1.3.6.1.2.1.1.5.0", fake::octets("printer")}}));
        a.bAuthenticate = bAuthenticated;
        a.authKey = raw(m_param.GetLocalizedAuthKey());
        a.nBoots = 3;
        a.nTime = 777;
        return fake::v3Message(a);
    }

    // Passes no retry parameter, which leaves the manager's own defaults in force: with a silent
    // agent the message goes out twice before the timeout.
    VorlResult get()
    {
        return m_manager.Get(m_nSession, &kAgent, &m_peer, &m_param, &m_list, 0, 1, nullptr);
    }

    // Reads the first variable of m_list as text. The list keeps its content between calls, so a
    // test that must prove a fresh answer replaces m_list before the request.
    std::string value()
    {
        VorlBytes out;
        m_list.GetVariable(0)->GetOctets(&out);
        std::string text;
        out.ToString(&text);
        return text;
    }

    CVorlSnmpSyncManager m_manager;
    VorlTestHost m_host;
    CVorlSessionParam m_param;
    // What the manager has learnt of the agent: engine ID, boots, time and the moment they were
    // taken. Assigning a new object makes the next version 3 request start with discovery again.
    CSnmpAgentImp m_peer;
    CVorlMibObjCollection m_list;
    std::vector<fake::Request> m_requests;
    // Takes the place of agent() while set. Scripts that capture locals by reference are valid
    // only as long as those locals live, so the loops below install a new one in each round.
    std::function<fake::Bytes(const fake::Request&)> m_script;
    // Requests are still recorded while this is set, but get no answer.
    bool m_bSilent = false;
    int32_t m_nSession = 0;
};
}

TEST_F(VorlSnmpSyncManagerTest, DiscoveryMessageByteForByte)
{
    // The counters are raised before use: 8 gives request ID 9 and 6 gives message ID 7, the two
    // numbers expected in the bytes below.
    m_manager.setIdCounters(8, 6);
    m_bSilent = true;
    CVorlMibObjCollection list;
    ASSERT_EQ(VORL_OK, m_manager.SendEngineSearch(m_nSession, &kAgent, &m_peer, &m_param, &list, nullptr));
    // In order: version 3; message ID 7, maximum size 1400, flags 4 (reportable, no authentication
    // or privacy) and security model 3; security parameters with empty engine ID, zero clock and
    // empty user; a scoped PDU holding a GetRequest without variables. The user name "bob" must
    // not appear, since discovery goes out without a user.
    fake::Bytes expected = fake::seq(
        {fake::integer(3), fake::seq({fake::integer(7), fake::integer(1400), fake::octets(fake::Bytes{4}), fake::integer(3)}),
         fake::octets(fake::seq({fake::octets(""), fake::integer(0), fake::integer(0), fake::octets(""), fake::octets(""),
                                 fake::octets("")})),
         fake::seq({fake::octets(""), fake::octets(""),
                    fake::tlv(0xA0, fake::cat({fake::integer(9), fake::integer(0), fake::integer(0),
                                               fake::tlv(0x30, {})}))})});
    ASSERT_EQ(1u, m_host.m_sent.size());
    EXPECT_EQ(fake::toHex(expected), fake::toHex(m_host.m_sent[0].bytes));
    EXPECT_EQ(VORL_OP_ENGINE_SEARCH, list.Descriptor().nOperation);
    // The list has one entry even though the message carries no variables, and that entry keeps
    // the request ID by which an answer can be matched.
    EXPECT_EQ(1, list.GetCount());
    EXPECT_EQ(9, list.RequestIdAt(0));
}

TEST_F(VorlSnmpSyncManagerTest, WithoutAuthenticationDiscoveryThenTheRequest)
{
    ASSERT_EQ(VORL_OK, get()) << m_host.LogText();
    ASSERT_EQ(2u, m_requests.size());
    EXPECT_TRUE(m_requests[0].engineId.empty());
    EXPECT_EQ(kEngine, m_requests[1].engineId);
    // Only the reportable flag is set, as the user has no authentication.
    EXPECT_EQ(0x04, m_requests[1].cFlags);
    // The answer carried boots 3 and time 777, but it was not authenticated, so the clock must
    // stay at zero.
    EXPECT_EQ(0, m_peer.GetBoots());
    EXPECT_EQ(0, m_peer.GetTime());
    EXPECT_EQ("printer", value());
    // A peer that is known sends only the request.
    m_requests.clear();
    ASSERT_EQ(VORL_OK, get());
    EXPECT_EQ(1u, m_requests.size());
    // The host's own order of calls, discovery and time synchronisation before every
    // request, sends no time synchronisation at this level.
    m_requests.clear();
    ASSERT_EQ(VORL_OK, m_manager.EngineSearch(m_nSession, &kAgent, &m_peer, &m_param, nullptr));
    ASSERT_EQ(VORL_OK, m_manager.TimeStampSyncronize(m_nSession, &kAgent, &m_peer, &m_param, nullptr));
    // The single message is the discovery, which EngineSearch sends again although the peer is
    // known. TimeStampSyncronize still returns success and leaves a time stamp in the peer.
    EXPECT_EQ(1u, m_requests.size());
    EXPECT_NE(0, m_peer.GetTimeStamp());
}

TEST_F(VorlSnmpSyncManagerTest, WithAuthenticationDiscoveryTimeThenTheRequest)
{
    m_param = usm("alice", VORL_AUTH_HMAC_SHA, "secretpass", VORL_PRIV_NONE, "", 2);
    ASSERT_EQ(VORL_OK, get()) << m_host.LogText();
    ASSERT_EQ(3u, m_requests.size());
    // Flags 5 are authentication plus reportable. This message goes out with boots 0 because the
    // clock is not known yet; the agent answers it with its signed report, and the third message
    // then carries 3 and 777.
    EXPECT_EQ(0x05, m_requests[1].cFlags);
    EXPECT_EQ(0, m_requests[1].nBoots);
    EXPECT_EQ(3, m_requests[2].nBoots);
    EXPECT_EQ(777, m_requests[2].nTime);
    EXPECT_EQ(3, m_peer.GetBoots());
    // The peer notes the host's calendar time at which the clock was learnt.
    EXPECT_EQ(m_host.m_nCalendar, m_peer.GetTimeStamp());
    EXPECT_EQ("printer", value());
}

TEST_F(VorlSnmpSyncManagerTest, UnansweredDiscoverySendsNoRequest)
{
    m_bSilent = true;
    EXPECT_EQ(VORL_TIMEOUT, get());
    // Both messages are the discovery and its retry. The request itself is never sent without an
    // engine ID, and the peer keeps an empty one.
    EXPECT_EQ(2u, m_requests.size());
    for (const auto& r : m_requests)
        EXPECT_TRUE(r.engineId.empty());
    EXPECT_EQ(0, m_peer.GetEngineId().GetLength());
}

TEST_F(VorlSnmpSyncManagerTest, ReportsGiveOneResendPerWait)
{
    ASSERT_EQ(VORL_OK, get());
    m_requests.clear();
    // The agent forgot the engine ID it gave: every request is answered with the report.
    m_script = [this](const fake::Request& r) { return report(r, kUnknownEngine, false); };
    EXPECT_EQ(VORL_UNKNOWN_ENGINE_ID, get());
    EXPECT_EQ(2u, m_requests.size());
    // The resend is a new message for the same request: the message ID changes while the request
    // ID stays. After the second report the call ends with the reason given in the report instead
    // of going on resending.
    EXPECT_NE(m_requests[0].nMessageId, m_requests[1].nMessageId);
    EXPECT_EQ(m_requests[0].nRequestId, m_requests[1].nRequestId);
}

TEST_F(VorlSnmpSyncManagerTest, AMessageThatFailsAuthenticationIsDroppedAndTheRequestWaitsOn)
{
    m_param = usm("alice", VORL_AUTH_HMAC_SHA, "secretpass", VORL_PRIV_NONE, "", 2);
    ASSERT_EQ(VORL_OK, get()) << m_host.LogText();
    // What comes for each message of the request, in order: a Response or a Report
    // flagged authenticated whose authentication parameters are not the agent's HMAC
    // (the report would set boots 9 and time 99999), or the agent's genuine answer.
    enum Answer
    {
        kForgedResponse,
        kForgedReport,
        kGenuine
    };
    // Each inner list is what arrives for one send, so with one retry there are two lists. In the
    // fifth row the first send gets only a forged report and runs out its wait; the second gets a
    // forged response and then the genuine one, giving VORL_OK after 2 sends. When nothing but
    // forgeries arrive the result is VORL_AUTHENTICATION_FAILED, while silence gives VORL_TIMEOUT.
    const struct
    {
        int32_t nRetries;
        std::vector<std::vector<Answer>> answers;
        VorlResult nResult;
        size_t nSends;
    } cases[] = {
        {0, {{kForgedResponse, kGenuine}}, VORL_OK, 1},
        {0, {{kForgedReport, kGenuine}}, VORL_OK, 1},
        {0, {{kForgedResponse, kForgedReport}}, VORL_AUTHENTICATION_FAILED, 1},
        {1, {{}, {kForgedResponse, kGenuine}}, VORL_OK, 2},
        {1, {{kForgedReport}, {kForgedResponse, kGenuine}}, VORL_OK, 2},
        {1, {{kForgedResponse}, {kForgedReport}}, VORL_AUTHENTICATION_FAILED, 2},
        {1, {{}, {}}, VORL_TIMEOUT, 2},
    };
    for (size_t c = 0; c < sizeof(cases) / sizeof(cases[0]); ++c)
    {
        const auto& k = cases[c];
        size_t nSends = 0;
        int nForged = 0;
        m_script = [&](const fake::Request& r) {
            // Sends beyond the listed ones get no answer, so an unexpected extra send shows up in
            // nSends instead of reading past the list.
            if (nSends < k.answers.size())
                for (Answer a : k.answers[nSends])
                {
                    if (a == kGenuine)
                    {
                        m_host.Reply(kAgent, agent(r));
                        continue;
                    }
                    ++nForged;
                    fake::V3Answer forged =
                        a == kForgedResponse
                            ? fake::v3AnswerTo(r, kEngine,
                                               fake::pdu(0xA2, r.nRequestId, 0, 0,
                                                         {{"1.3.6.1.2.1.1.5.0", fake::octets("forged")}}))
                            : fake::v3AnswerTo(
                                  r, kEngine, fake::pdu(0xA8, r.nRequestId, 0, 0, {{kNotInTime, fake::integer(1)}}));
                    forged.cFlags = 1;
                    forged.nBoots = a == kForgedResponse ? 3 : 9;
                    forged.nTime = a == kForgedResponse ? 777 : 99999;
                    // Twelve octets is the length of a truncated HMAC-SHA digest, so the message
                    // is well formed and fails on the digest's value, not on its length.
                    forged.authParams = fake::Bytes(12, 0x5A);
                    m_host.Reply(kAgent, fake::v3Message(forged));
                }
            ++nSends;
            return fake::Bytes();
        };
        // A fresh list keeps the "printer" of an earlier case from passing for an answer to this
        // one.
        m_list = CVorlMibObjCollection();
        addOids(m_list, {"1.3.6.1.2.1.1.5.0"});
        uint32_t nCounted = m_manager.GetStatistics().Get(1, 37);
        VorlRetryParam retry(100, k.nRetries);
        EXPECT_EQ(k.nResult, m_manager.Get(m_nSession, &kAgent, &m_peer, &m_param, &m_list, 0, 1, &retry)) << c;
        EXPECT_EQ(k.nSends, nSends) << c;
        // The statistics run on through the whole test, so the difference is compared: each forged
        // message must be counted exactly once.
        EXPECT_EQ(static_cast<uint32_t>(nForged), m_manager.GetStatistics().Get(1, 37) - nCounted) << c;
        if (k.nResult == VORL_OK)
        {
            EXPECT_EQ("printer", value()) << c;
        }
        // A forged report carrying boots 9 and time 99999 must leave the learnt clock untouched,
        // whatever the call returns.
        EXPECT_EQ(3, m_peer.GetBoots()) << c;
        EXPECT_EQ(777, m_peer.GetTime()) << c;
    }
}

TEST_F(VorlSnmpSyncManagerTest, AnAuthenticAnswerOutsideTheTimeWindowIsDroppedAndTheRequestWaitsOn)
{
    m_param = usm("alice", VORL_AUTH_HMAC_SHA, "secretpass", VORL_PRIV_NONE, "", 2);
    ASSERT_EQ(VORL_OK, get()) << m_host.LogText();
    // The agent at boots 3 and time 5000 as the engine knows it. What comes for each message
    // of the request, in order (the last row for every message after): a correctly signed copy
    // of the Response with boots one lower or the time 1000 s earlier (RFC 3414 3.2 step 7b
    // discards it), or the agent's answer.
    enum Answer
    {
        kLowerBoots,
        kEarlierTime,
        kGenuine
    };
    // The third row shows that a stale message does not use up the wait: the genuine answer right
    // behind it ends the request after 1 send although a retry was allowed. With stale answers
    // alone the result is VORL_OUT_OF_WINDOW, not a plain timeout.
    const struct
    {
        int32_t nRetries;
        std::vector<std::vector<Answer>> answers;
        VorlResult nResult;
        size_t nSends;
    } cases[] = {
        {0, {{kLowerBoots, kGenuine}}, VORL_OK, 1},
        {0, {{kEarlierTime, kGenuine}}, VORL_OK, 1},
        {1, {{kLowerBoots, kGenuine}}, VORL_OK, 1},
        {1, {{kEarlierTime}, {kLowerBoots, kGenuine}}, VORL_OK, 2},
        {0, {{kLowerBoots, kEarlierTime}}, VORL_OUT_OF_WINDOW, 1},
        {1, {{kEarlierTime}, {kLowerBoots}}, VORL_OUT_OF_WINDOW, 2},
    };
    for (size_t c = 0; c < sizeof(cases) / sizeof(cases[0]); ++c)
    {
        const auto& k = cases[c];
        // Sets the clock anew for each case, stamped with the host's present calendar time.
        // Against 5000, a message at 4000 is 1000 seconds old, well beyond the 150 second window.
        m_peer.Usm().SetBootsTimeStamp(3, 5000, m_host.m_nCalendar);
        size_t nSends = 0;
        int nStale = 0;
        m_script = [&](const fake::Request& r) {
            // The index stops at the last row: with one row, a second send would get the same
            // answers as the first.
            for (Answer a : k.answers[std::min(nSends, k.answers.size() - 1)])
            {
                fake::V3Answer answer = fake::v3AnswerTo(
                    r, kEngine,
                    fake::pdu(0xA2, r.nRequestId, 0, 0,
                              {{"1.3.6.1.2.1.1.5.0", fake::octets(a == kGenuine ? "printer" : "stale")}}));
                answer.bAuthenticate = true;
                // Stale answers carry a valid digest, so the clock is the only ground for dropping
                // them.
                answer.authKey = raw(m_param.GetLocalizedAuthKey());
                answer.nBoots = a == kLowerBoots ? 2 : 3;
                answer.nTime = a == kEarlierTime ? 4000 : 5000;
                nStale += a == kGenuine ? 0 : 1;
                m_host.Reply(kAgent, fake::v3Message(answer));
            }
            ++nSends;
            return fake::Bytes();
        };
        m_list = CVorlMibObjCollection();
        addOids(m_list, {"1.3.6.1.2.1.1.5.0"});
        uint32_t nCounted = m_manager.GetStatistics().Get(1, 34);
        VorlRetryParam retry(100, k.nRetries);
        EXPECT_EQ(k.nResult, m_manager.Get(m_nSession, &kAgent, &m_peer, &m_param, &m_list, 0, 1, &retry)) << c;
        EXPECT_EQ(k.nSends, nSends) << c;
        EXPECT_EQ(static_cast<uint32_t>(nStale), m_manager.GetStatistics().Get(1, 34) - nCounted) << c;
        // On failure the list must still be empty of text; "stale" here would mean that a dropped
        // message had been stored.
        EXPECT_EQ(k.nResult == VORL_OK ? "printer" : "", value()) << c;
        EXPECT_EQ(3, m_peer.GetBoots()) << c;
        EXPECT_EQ(5000, m_peer.GetTime()) << c;
    }
    // The agent's authenticated notInTimeWindows report still sets the clock, also backwards.
    m_script = [this](const fake::Request& r) {
        // The request at time 5000 gets the signed report with 777. The resend at 777 no longer
        // meets the condition and goes to agent(), which accepts it because 777 is not below 700.
        return r.nBoots == 3 && r.nTime >= 5000 ? report(r, kNotInTime, true) : agent(r);
    };
    m_list = CVorlMibObjCollection();
    addOids(m_list, {"1.3.6.1.2.1.1.5.0"});
    EXPECT_EQ(VORL_OK, get()) << m_host.LogText();
    EXPECT_EQ("printer", value());
    EXPECT_EQ(3, m_peer.GetBoots());
    EXPECT_EQ(777, m_peer.GetTime());
}

TEST_F(VorlSnmpSyncManagerTest, LengthsInLongerFormsAreReadAtEveryLevel)
{
    // Every answer of an exchange, the reports of discovery and time synchronisation too, with
    // the lengths of one level in 81, 82, 84 or 85 form, as a sender may write them (X.690
    // 8.1.3.5); the digest covers the message as it came.
    const std::vector<fake::Level> communityLevels = fake::communityLevels();
    const std::vector<fake::Level> v3Levels = fake::v3Levels();
    const std::vector<fake::Level> privLevels = fake::privLevels();
    const struct
    {
        const char* szKind;
        CVorlSessionParam param;
        std::vector<fake::Level> levels;
    } kinds[] = {
        {"SNMPv1", community(VORL_VERSION_1, "public"), communityLevels},
        {"SNMPv2c", community(VORL_VERSION_2C, "public"), communityLevels},
        {"authNoPriv", usm("alice", VORL_AUTH_HMAC_SHA, "secretpass", VORL_PRIV_NONE, "", 2), v3Levels},
        {"authPriv", usm("alice", VORL_AUTH_HMAC_SHA, "secretpass", VORL_PRIV_AES, "privpass1", 3), privLevels},
    };
    // Captured by reference in the script and changed before each exchange, so a single script
    // serves all the combinations.
    fake::Form form;
    // The agent's cipher, with the vector of RFC 3826: boots, time and the salt.
    auto cipher = [this](int32_t nBoots, int32_t nTime, const fake::Bytes& salt) {
        // Boots and time as four octets each, high octet first, then the eight octets of salt.
        // Boots 3 and time 777 give 00000003 00000309, followed by the salt, 16 octets in all.
        fake::Bytes iv;
        for (int32_t n : {nBoots, nTime})
            for (int nShift = 24; nShift >= 0; nShift -= 8)
                iv.push_back(static_cast<uint8_t>(static_cast<uint32_t>(n) >> nShift));
        iv.insert(iv.end(), salt.begin(), salt.end());
        fake::Bytes key = raw(m_param.GetLocalizedPrivKey());
        // The same function decrypts requests and encrypts answers, so testCipher has to give back
        // its input when applied twice. Key and vector are copied into it, as it outlives this
        // call.
        return [key, iv](const fake::Bytes& input) { return testCipher(key, iv, input); };
    };
    m_script = [&](const fake::Request& asked) {
        // Works on a copy because the PDU fields of an encrypted request, among them the request
        // ID the answer must repeat, can be filled in only after decryption.
        fake::Request r = asked;
        if (r.bEncrypted)
        {
            fake::Node message;
            EXPECT_TRUE(fake::parse(r.raw, message));
            // The fourth element of the message is the encrypted scoped PDU. Its vector comes from
            // the clock and salt the request itself carried.
            EXPECT_TRUE(fake::readScopedPdu(cipher(r.nBoots, r.nTime, r.privParams)(message.children[3].contents), r));
        }
        const fake::Bindings value = {{"1.3.6.1.2.1.1.5.0", fake::octets("printer")}};
        if (r.nVersion != 3)
            return fake::communityMessage(r.nVersion, r.strCommunity, fake::pdu(0xA2, r.nRequestId, 0, 0, value, form),
                                          form);
        // Discovery and the request for the clock get their reports, the request its answer.
        bool bDiscovery = r.engineId.empty();
        // Drives the exchange: an empty engine ID gets the discovery report, boots other than 3
        // the clock report, and what remains the value.
        const char* szReport = bDiscovery ? kUnknownEngine : r.nBoots != 3 ? kNotInTime : nullptr;
        fake::V3Answer a = fake::v3AnswerTo(
            r, kEngine,
            szReport != nullptr ? fake::pdu(0xA8, r.nRequestId, 0, 0, {{szReport, fake::unsignedValue(0x41, 1)}}, form)
                                : fake::pdu(0xA2, r.nRequestId, 0, 0, value, form));
        a.form = form;
        a.nBoots = 3;
        a.nTime = 777;
        // Discovery is answered in the clear and the clock report only signed. The answer takes
        // the request's level without the reportable flag, so 7 becomes 3 and 5 becomes 1.
        a.cFlags = static_cast<uint8_t>(bDiscovery ? 0 : szReport != nullptr ? 1 : r.cFlags & 3);
        a.bAuthenticate = (a.cFlags & 1) != 0;
        a.authKey = raw(m_param.GetLocalizedAuthKey());
        if (a.cFlags == 3)
        {
            a.privParams = fake::fromHex("0102030405060708");
            a.encrypt = cipher(a.nBoots, a.nTime, a.privParams);
        }
        return fake::v3Message(a);
    };
    for (const auto& kind : kinds)
    {
        // The keys made at the first exchange serve the others: the agent keeps its engine ID.
        m_param = kind.param;
        for (fake::Level level : kind.levels)
            for (int nOctets : {1, 2, 4, 5})
            {
                // The last part is printed in decimal: 129 stands for form 81 and 133 for form 85.
                std::string strCase = std::string(kind.szKind) + ", " + fake::levelName(level) + ", " +
                                      std::to_string(0x80 + nOctets);
                form.level = level;
                form.nOctets = nOctets;
                // Forgetting the peer forces discovery and time synchronisation in each
                // combination, so their reports are read in the long form too.
                m_peer = CSnmpAgentImp();
                m_list = CVorlMibObjCollection();
                addOids(m_list, {"1.3.6.1.2.1.1.5.0"});
                m_requests.clear();
                m_host.m_logs.clear();
                // The sum of both counters must be the same after the exchange; a message dropped
                // and then made good by a resend would otherwise go unnoticed.
                uint32_t nDropped = m_manager.GetStatistics().Get(1, 6) + m_manager.GetStatistics().Get(1, 37);
                ASSERT_EQ(VORL_OK, get()) << strCase << m_host.LogText();
                EXPECT_EQ("printer", value()) << strCase;
                EXPECT_EQ(nDropped, m_manager.GetStatistics().Get(1, 6) + m_manager.GetStatistics().Get(1, 37))
                    << strCase;
                bool bV3 = kind.param.GetVersion() == VORL_VERSION_3;
                // Version 3 takes discovery, the clock report and the request; a community message
                // takes one send.
                EXPECT_EQ(bV3 ? 3u : 1u, m_requests.size()) << strCase;
                if (bV3)
                {
                    EXPECT_TRUE(m_peer.GetEngineId().Equals(bytes(kEngine))) << strCase;
                    EXPECT_EQ(3, m_peer.GetBoots()) << strCase;
                    EXPECT_EQ(777, m_peer.GetTime()) << strCase;
                }
            }
    }
}

TEST_F(VorlSnmpSyncManagerTest, LaterBootsOrTimeOfTheAgentAreTakenForTheNextRequests)
{
    m_param = usm("alice", VORL_AUTH_HMAC_SHA, "secretpass", VORL_PRIV_NONE, "", 2);
    ASSERT_EQ(VORL_OK, get()) << m_host.LogText();
    // The agent rebooted (boots 4) or its clock ran ahead (time 5000), and answers anyway.
    const struct
    {
        int32_t nBoots;
        // From 3 and 777, the first pair lowers the time but raises boots, which counts as later.
        // The second keeps boots at 4 and moves the time from 20 to 5000.
        int32_t nTime;
    } clocks[] = {{4, 20}, {4, 5000}};
    for (const auto& c : clocks)
    {
        m_script = [&](const fake::Request& r) {
            fake::V3Answer a = fake::v3AnswerTo(
                r, kEngine, fake::pdu(0xA2, r.nRequestId, 0, 0, {{"1.3.6.1.2.1.1.5.0", fake::octets("printer")}}));
            a.bAuthenticate = true;
            a.authKey = raw(m_param.GetLocalizedAuthKey());
            a.nBoots = c.nBoots;
            a.nTime = c.nTime;
            return fake::v3Message(a);
        };
        m_requests.clear();
        EXPECT_EQ(VORL_OK, get()) << c.nBoots << " " << c.nTime;
        EXPECT_EQ(c.nBoots, m_peer.GetBoots());
        EXPECT_EQ(c.nTime, m_peer.GetTime());
        EXPECT_EQ(VORL_OK, get()) << c.nBoots << " " << c.nTime;
        ASSERT_EQ(2u, m_requests.size());
        // The first request still went out with the old clock; the second has to carry the one
        // taken from the answer.
        EXPECT_EQ(c.nBoots, m_requests[1].nBoots);
        EXPECT_EQ(c.nTime, m_requests[1].nTime);
    }
}

TEST_F(VorlSnmpSyncManagerTest, ANewEngineIdStartsANewNotionOfTheAgentsTime)
{
    m_param = usm("alice", VORL_AUTH_HMAC_SHA, "secretpass", VORL_PRIV_NONE, "", 2);
    ASSERT_EQ(VORL_OK, get()) << m_host.LogText();
    ASSERT_EQ(3, m_peer.GetBoots());
    // The agent comes back with another engine ID, boots 1 and time 5. It answers as RFC 3414
    // has it (a request for another engine ID with its engine ID, one with boots or time off
    // with its clock), or answers every request for its engine ID.
    const fake::Bytes newEngine = fake::fromHex("80001F8880ABCDEF01");
    VorlBytes password = bytes("secretpass");
    VorlBytes engine = bytes(newEngine);
    VorlBytes key;
    // The agent signs with a key made here from the password and the new engine ID, apart from the
    // one in m_param. The manager can verify its answers only if it localizes its own key again
    // for the new engine ID.
    ASSERT_EQ(VORL_OK, CVorlLib::createLocalKey(&m_manager, VORL_AUTH_HMAC_SHA, &password, &engine, &key));
    // A copy with the old engine ID and clock, so that both rounds start from the same state.
    const CSnmpAgentImp known(m_peer);
    for (bool bLax : {false, true})
    {
        m_peer = known;
        m_script = [&](const fake::Request& r) {
            bool bOtherEngine = r.engineId != newEngine;
            // Boots must be 1 and the time at most 155, which is the agent's 5 plus the window of
            // 150. A request with boots 0 is therefore off, unless the agent is lax.
            bool bClockOff = !bLax && (r.nBoots != 1 || r.nTime < 0 || r.nTime > 155);
            fake::Bytes pduBytes =
                bOtherEngine ? fake::pdu(0xA8, r.nRequestId, 0, 0, {{kUnknownEngine, fake::unsignedValue(0x41, 1)}})
                : bClockOff  ? fake::pdu(0xA8, r.nRequestId, 0, 0, {{kNotInTime, fake::unsignedValue(0x41, 1)}})
                             : fake::pdu(0xA2, r.nRequestId, 0, 0, {{"1.3.6.1.2.1.1.5.0", fake::octets("printer")}});
            fake::V3Answer a = fake::v3AnswerTo(r, newEngine, pduBytes);
            a.cFlags = bOtherEngine ? 0 : 1;
            a.bAuthenticate = !bOtherEngine;
            a.authKey = raw(key);
            a.nBoots = 1;
            a.nTime = 5;
            return fake::v3Message(a);
        };
        m_requests.clear();
        EXPECT_EQ(VORL_OK, get()) << bLax << m_host.LogText();
        EXPECT_EQ("printer", value());
        EXPECT_TRUE(m_peer.GetEngineId().Equals(engine));
        EXPECT_EQ(1, m_peer.GetBoots());
        EXPECT_EQ(5, m_peer.GetTime());
        // The request for the new engine ID goes without the old engine's clock.
        ASSERT_GE(m_requests.size(), 2u);
        EXPECT_EQ(newEngine, m_requests[1].engineId);
        EXPECT_EQ(0, m_requests[1].nBoots);
        EXPECT_EQ(0, m_requests[1].nTime);
        // The strict agent takes three messages: old engine ID, new engine ID with a zero clock,
        // then boots 1 and time 5. The lax agent already answers the second, and its signed answer
        // alone must set the clock.
        EXPECT_EQ(bLax ? 2u : 3u, m_requests.size());
        m_requests.clear();
        EXPECT_EQ(VORL_OK, get()) << bLax;
        EXPECT_EQ(1u, m_requests.size());
    }
}

TEST_F(VorlSnmpSyncManagerTest, UnauthenticatedReportsNeitherLoseNorLowerTheAgentsClock)
{
    m_param = usm("alice", VORL_AUTH_HMAC_SHA, "secretpass", VORL_PRIV_NONE, "", 2);
    ASSERT_EQ(VORL_OK, get()) << m_host.LogText();
    ASSERT_EQ(3, m_peer.GetBoots());
    // Anyone may send unknownEngineID reports: the first names another engine ID, the second
    // the agent's own again. Then comes a copy of an older authenticated answer (boots 2),
    // before the agent's own answer.
    const fake::Bytes otherEngine = fake::fromHex("80001F8880FEEDFACE");
    m_script = [&](const fake::Request& r) {
        // The first request, sent to kEngine, is told otherEngine. The second, sent to
        // otherEngine, is told kEngine again.
        fake::Bytes engine = r.engineId == kEngine && m_requests.size() == 1 ? otherEngine : kEngine;
        if (m_requests.size() <= 2)
        {
            fake::V3Answer a = fake::v3AnswerTo(
                r, engine, fake::pdu(0xA8, r.nRequestId, 0, 0, {{kUnknownEngine, fake::unsignedValue(0x41, 1)}}));
            a.cFlags = 0;
            return fake::v3Message(a);
        }
        fake::V3Answer replay = fake::v3AnswerTo(
            r, kEngine, fake::pdu(0xA2, r.nRequestId, 0, 0, {{"1.3.6.1.2.1.1.5.0", fake::octets("replayed")}}));
        replay.bAuthenticate = true;
        replay.authKey = raw(m_param.GetLocalizedAuthKey());
        // Boots 2 is older than the known 3, so the replay must be dropped despite its valid
        // digest and its large time.
        replay.nBoots = 2;
        replay.nTime = 99999;
        m_host.Reply(kAgent, fake::v3Message(replay));
        return agent(r);
    };
    m_requests.clear();
    m_list = CVorlMibObjCollection();
    addOids(m_list, {"1.3.6.1.2.1.1.5.0"});
    EXPECT_EQ(VORL_OK, get()) << m_host.LogText();
    ASSERT_EQ(3u, m_requests.size());
    EXPECT_EQ(otherEngine, m_requests[1].engineId);
    // Back at its own engine ID, the request goes with the clock known of it.
    EXPECT_EQ(kEngine, m_requests[2].engineId);
    // Had the detour through otherEngine wiped the clock, this request would carry zeros; had the
    // replay been believed, "replayed" would stand in the list below.
    EXPECT_EQ(3, m_requests[2].nBoots);
    EXPECT_EQ(777, m_requests[2].nTime);
    EXPECT_EQ("printer", value());
    EXPECT_TRUE(m_peer.GetEngineId().Equals(bytes(kEngine)));
    EXPECT_EQ(3, m_peer.GetBoots());
    EXPECT_EQ(777, m_peer.GetTime());
}

TEST_F(VorlSnmpSyncManagerTest, ChecksBeforeSending)
{
    CSnmpAgentCollectionT peers;
    CMibObjCollectionSetT set;
    set.AddCopy(&m_list);
    int32_t nTotal = 100;
    // An empty peer collection is refused for SetAny.
    EXPECT_EQ(VORL_NOT_PROVIDED,
              m_manager.SetAny(m_nSession, &kAgent, &peers, &m_param, &set, 0, 1, &nTotal, nullptr));
    EXPECT_EQ(VORL_BAD_PARAMETER,
              m_manager.GetBulk(m_nSession, &kAgent, &m_peer, &m_param, &m_list, 0, -1, 5, nullptr));
    EXPECT_TRUE(m_host.Logged("Bad Value Parameter!"));
    EXPECT_EQ(VORL_BAD_PARAMETER, m_manager.Get(m_nSession, &kAgent, &m_peer, &m_param, &m_list, 0, 0, nullptr));
    // No session was opened under this number, which is reported apart from a bad parameter.
    EXPECT_EQ(VORL_NOT_READY, m_manager.Get(m_nSession + 5, &kAgent, &m_peer, &m_param, &m_list, 0, 1, nullptr));
    // The checks come before discovery as well: the peer is still unknown, yet nothing at all was
    // sent.
    EXPECT_TRUE(m_requests.empty());
}

TEST_F(VorlSnmpSyncManagerTest, AnyAgentAnswersAreCollected)
{
    m_param = community(VORL_VERSION_2C, "public");
    const std::string agents[] = {"10.0.0.5:161", "10.0.0.6:161"};
    m_script = [&](const fake::Request& r) {
        // One broadcast brings an answer from each agent, with its own address as the value, so
        // that the peers and values can be matched below.
        for (const std::string& strAgent : agents)
            m_host.Reply(strAgent, fake::response(r, {{"1.3.6.1.2.1.1.5.0", fake::octets(strAgent)}}));
        return fake::Bytes();
    };
    const std::string strBroadcast = "255.255.255.255:161";
    for (int32_t nMode : {1, 2})
    {
        CSnmpAgentCollectionT peers;
        CMibObjCollectionSetT set;
        set.AddCopy(&m_list);
        int32_t nTotal = 300;
        VorlResult nResult = m_manager.GetAny(m_nSession, &strBroadcast, &peers, &m_param, &set, nMode, 1, &nTotal,
                                              nullptr);
        // Mode 1 returns at the first answer. Mode 2 goes on collecting until the total time is
        // used up, so VORL_TIMEOUT is its normal end here and the set is still filled.
        EXPECT_EQ(nMode == 1 ? VORL_OK : VORL_TIMEOUT, nResult);
        // The set went in with one list. The first answer fills that one and the second adds
        // another, so the counts are 1 and 2 and not one more.
        ASSERT_EQ(nMode == 1 ? 1 : 2, set.GetCount()) << nMode;
        ASSERT_EQ(set.GetCount(), peers.GetCount());
        for (int32_t i = 0; i < set.GetCount(); ++i)
        {
            EXPECT_EQ(agents[i], peers.GetPeer(i)->GetAddress());
            VorlBytes out;
            set.GetAt(i)->GetVariable(0)->GetOctets(&out);
            EXPECT_TRUE(out.Equals(bytes(agents[i])));
        }
    }
}

TEST_F(VorlSnmpSyncManagerTest, NoCommunityOrPasswordIsEverLogged)
{
    m_param = usm("alice", VORL_AUTH_HMAC_MD5, "TopSecretAuth", VORL_PRIV_AES, "TopSecretPriv", 3);
    // Makes the host's encryption fail, to drive the manager into its error path while it holds
    // the passwords.
    m_host.m_nCryptResult = -1;
    EXPECT_NE(VORL_OK, get());
    m_host.m_nCryptResult = 0;
    CVorlSessionParam v2 = community(VORL_VERSION_2C, "TopSecretCommunity");
    m_script = [](const fake::Request& r) {
        // The answer has a community other than the one sent, so it must not be taken and the
        // request times out. This community too must stay out of the log.
        return fake::communityMessage(1, "TopSecretWrong", fake::pdu(0xA2, r.nRequestId, 0, 0, {}));
    };
    EXPECT_EQ(VORL_TIMEOUT, m_manager.Get(m_nSession, &kAgent, &m_peer, &v2, &m_list, 0, 1, nullptr));
    // Without any records the search below would pass without proving anything. Every secret used
    // here contains "TopSecret", so one search covers them all.
    ASSERT_FALSE(m_host.m_logs.empty());
    for (const VorlLogRecord& r : m_host.m_logs)
        for (const std::string* p : {&r.strMessage, &r.strFunction, &r.strFile, &r.strModule})
            EXPECT_EQ(std::string::npos, p->find("TopSecret")) << *p;
}

TEST_F(VorlSnmpSyncManagerTest, AnyAgentOverVersion3DiscoversEachAgentFirst)
{
    const std::string agents[] = {"10.0.0.5:161", "10.0.0.6:161"};
    const std::string strBroadcast = "255.255.255.255:161";
    m_script = [&](const fake::Request& r) {
        // The discovery goes to every agent; the request itself to one agent only.
        if (r.engineId.empty())
            for (const std::string& strAgent : agents)
                m_host.Reply(strAgent, report(r, kUnknownEngine, false));
        else
            m_host.Reply(m_host.m_sent.back().strAddress, agent(r));
        return fake::Bytes();
    };
    for (int32_t nMode : {1, 2})
    {
        m_host.m_sent.clear();
        CSnmpAgentCollectionT peers;
        CMibObjCollectionSetT set;
        set.AddCopy(&m_list);
        int32_t nTotal = 400;
        VorlResult nResult = m_manager.GetAny(m_nSession, &strBroadcast, &peers, &m_param, &set, nMode, 1, &nTotal,
                                              nullptr);
        EXPECT_EQ(nMode == 1 ? VORL_OK : VORL_TIMEOUT, nResult) << nMode;
        ASSERT_EQ(nMode == 1 ? 1 : 2, set.GetCount()) << nMode;
        for (int32_t i = 0; i < set.GetCount(); ++i)
        {
            EXPECT_EQ(agents[i], peers.GetPeer(i)->GetAddress());
            // Both agents report the same engine ID, so they can be told apart by address only,
            // and must still be kept as two peers.
            EXPECT_TRUE(peers.GetPeer(i)->GetEngineId().Equals(bytes(kEngine)));
            VorlBytes out;
            set.GetAt(i)->GetVariable(0)->GetOctets(&out);
            EXPECT_TRUE(out.Equals(bytes("printer")));
        }
        // Each agent got the request at its own address after its discovery answer.
        EXPECT_EQ(strBroadcast, m_host.m_sent[0].strAddress);
        EXPECT_EQ(agents[0], m_host.m_sent[1].strAddress);
    }
}
