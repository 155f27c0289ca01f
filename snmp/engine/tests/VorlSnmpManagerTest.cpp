// Tests of CVorlSnmpManager: callbacks, sessions, ids, sending and the response wait with
// its resends and tooBig splitting, GetBulk continuations and walks, against scripted agents.
#include <gtest/gtest.h>

#include "VorlOid.h"
#include "VorlSnmpManager.h"
#include "VorlTestHost.h"
#include "VorlTestSupport.h"

using namespace vorltest;

namespace
{
const std::string kAgent = "127.0.0.1:161";

// Joins a manager to a scripted host and agent. A send runs the handler at once, so m_requests is
// already filled when Get or Walk returns, and the replies handed to the host are read later, when
// GetResponse waits for them.
class VorlSnmpManagerTest : public ::testing::Test
{
protected:
    VorlSnmpManagerTest() : m_host(m_manager), m_param(community(VORL_VERSION_2C, "public"))
    {
        // A silent fixture neither answers nor records in m_requests, so tests that set m_bSilent
        // look at m_host.m_sent instead.
        m_host.m_onSend = [this](const VorlTestHost::Packet& packet) {
            fake::Request request;
            if (!m_bSilent && fake::decodeRequest(packet.bytes, request))
            {
                m_requests.push_back(request);
                // A script replaces the table agent entirely and may fall back on it by calling
                // m_agent.Answer itself. Empty bytes mean no reply, which the manager sees as a
                // time-out.
                fake::Bytes answer = m_script ? m_script(request) : m_agent.Answer(request);
                if (!answer.empty())
                    m_host.Reply(kAgent, answer);
            }
        };
    }

    // With the default of no retries a request gets one wait, so an answer that is wrongly passed
    // over shows up as a time-out rather than being repaired by a resend.
    int32_t open(int32_t nRetries = 0) { return m_nSession = m_host.Open(100, nRetries); }

    void setVersion(int32_t nVersion) { m_param = community(nVersion, "public"); }

    // A table of n rows under 1.3.6.1.2.1.1 and one row after it.
    void table(int n)
    {
        for (int i = 1; i <= n; ++i)
            m_agent.Add("1.3.6.1.2.1.1." + std::to_string(i) + ".0", fake::integer(i));
        // This row lets a walk see an OID beyond the subtree. Without it the walk would run into
        // the end of the view, which leaves an extra entry with an error status in the list.
        m_agent.Add("1.3.6.1.2.1.2.1.0", fake::integer(999));
    }

    VorlResult walk(const char* szRoot, int32_t nMaxRepetitions = 10)
    {
        // The list is both input and output: it goes in with the root alone and comes back with
        // the rows, so rows of an earlier walk must not remain in it.
        m_list = CVorlMibObjCollection();
        addOids(m_list, {szRoot});
        VorlResult nResult = m_manager.Walk(m_nSession, &kAgent, &m_peer, &m_param, &m_list, nMaxRepetitions);
        if (nResult != VORL_OK)
            return nResult;
        // Walk sends just the first request; GetResponse sends the following ones as answers
        // arrive and returns when the walk has ended.
        return m_manager.GetResponse(m_nSession, &m_list, 0, nullptr);
    }

    std::vector<std::string> oids() const
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < m_list.GetCount(); ++i)
            out.push_back(m_list.GetVariable(i)->GetOid());
        return out;
    }

    // Statistics add up over the manager's life, so a test that runs several cases has to compare
    // with a count taken beforehand.
    uint32_t counter(int32_t nGroup, int32_t nNumber) { return m_manager.GetStatistics().Get(nGroup, nNumber); }

    // Members are built in this order and destroyed in reverse: the host is constructed with the
    // manager, so the manager must come before it and outlive it.
    CVorlSnmpManager m_manager;
    VorlTestHost m_host;
    CVorlSessionParam m_param;
    CSnmpAgentImp m_peer;
    CVorlMibObjCollection m_list;
    fake::TableAgent m_agent;
    // While this is empty, m_agent answers; a test sets it to replace the answers and can assign
    // nullptr to go back.
    std::function<fake::Bytes(const fake::Request&)> m_script;
    std::vector<fake::Request> m_requests;
    bool m_bSilent = false;
    int32_t m_nSession = 0;
};
}

TEST_F(VorlSnmpManagerTest, CallbackSlotsAndConfiguration)
{
    CVorlSnmpManager manager;
    int nContext = 0;
    // Slots run from 0 to 14, so 15 and -1 fall just outside at either end.
    EXPECT_EQ(VORL_BAD_PARAMETER, manager.RegistCallbackFunc(15, [](void*, void*) -> int32_t { return 0; }, &nContext));
    EXPECT_EQ(VORL_BAD_PARAMETER, manager.RegistCallbackFunc(-1, [](void*, void*) -> int32_t { return 0; }, &nContext));
    EXPECT_EQ(VORL_BAD_PARAMETER, manager.RegistCallbackFunc(3, nullptr, nullptr));
    // A null function is accepted when a context comes with it, but the slot then counts as having
    // no callback. With both null, as above, the call is refused.
    EXPECT_EQ(VORL_OK, manager.RegistCallbackFunc(14, nullptr, &nContext));
    EXPECT_FALSE(manager.hasCallback(14));
    VorlConfig config;
    manager.GetConfig(&config);
    EXPECT_EQ(6, config.nSplitThreshold);
    EXPECT_EQ(100, config.nWalkMaxRepetitions);
    EXPECT_EQ(1000, config.nWalkBound);
    config.nReserved = 77;
    EXPECT_EQ(VORL_OK, manager.SetConfig(&config));
    VorlConfig back;
    manager.GetConfig(&back);
    EXPECT_EQ(77, back.nReserved);
    EXPECT_EQ(VORL_BAD_PARAMETER, manager.SetConfig(nullptr));
    // Every operation that traced its start also traced its end.
    EXPECT_GT(m_host.m_nTraceEnter, 0);
    EXPECT_EQ(m_host.m_nTraceEnter, m_host.m_nTraceLeave);
}

TEST_F(VorlSnmpManagerTest, IdsStartAtRandomAndWrapBelow32767)
{
    // The counter is raised before it is returned, so a start of 1 gives 2.
    m_manager.setIdCounters(1, 1);
    EXPECT_EQ(2, m_manager.nextRequestId());
    m_manager.setIdCounters(32765, 32765);
    EXPECT_EQ(32766, m_manager.nextRequestId());
    // After 32766 comes 1: neither 0 nor 32767 is used as an id. Message ids have a counter of
    // their own, which still gives 32766 although the request counter has wrapped.
    EXPECT_EQ(1, m_manager.nextRequestId());
    EXPECT_EQ(32766, m_manager.nextMessageId());
    // Two random starts may be equal by chance, so up to eight more managers are tried before the
    // start is taken to be fixed.
    bool bDiffer = false;
    int32_t nFirst = CVorlSnmpManager().nextRequestId();
    for (int i = 0; i < 8 && !bDiffer; ++i)
        bDiffer = CVorlSnmpManager().nextRequestId() != nFirst;
    EXPECT_TRUE(bDiffer);
}

TEST_F(VorlSnmpManagerTest, SessionsAndTheirHandles)
{
    int nOther = 0;
    VorlRetryParam retry(100, 1);
    EXPECT_EQ(1, m_manager.OpenSession(&m_host, 1400, &retry));
    // One host handle can serve one open session at a time. The second call returns 0, which is no
    // valid session number, and numbering goes on with 2 as if it had not happened.
    EXPECT_EQ(0, m_manager.OpenSession(&m_host, 1400, &retry));
    EXPECT_TRUE(m_host.Logged("Handle is already used."));
    EXPECT_EQ(2, m_manager.OpenSession(&nOther, 500, &retry));
    EXPECT_EQ(0, m_manager.OpenSession(nullptr, 500, &retry));
    m_manager.CloseSession(1);
    // Closing frees the host handle but not the number: the new session is 3, so a stale 1 cannot
    // reach it. The old number then reports size 0 and refuses to send.
    EXPECT_EQ(3, m_manager.OpenSession(&m_host, 1400, &retry));
    EXPECT_EQ(500, m_manager.sessionMaxSize(2));
    EXPECT_EQ(0, m_manager.sessionMaxSize(1));
    m_manager.CloseSession(42);

    VorlBytes packet = bytes("x");
    EXPECT_EQ(VORL_NOT_READY, m_manager.sendTo(1, &kAgent, &packet));
    EXPECT_TRUE(m_host.m_sent.empty());
    EXPECT_EQ(VORL_OK, m_manager.sendTo(3, &kAgent, &packet));
    EXPECT_EQ(1u, counter(1, 2));
    CVorlSnmpManager bare;
    int32_t nSession = bare.OpenSession(&nOther, 1400, &retry);
    // The session is open, but no send callback was registered with this manager, so sending is
    // not ready.
    EXPECT_EQ(VORL_NOT_READY, bare.sendTo(nSession, &kAgent, &packet));

    // The callback is a captureless lambda, and a static variable can be read in it without a
    // capture.
    static int32_t s_nReceive = 0;
    bare.RegistCallbackFunc(VORL_CB_RECV, [](void*, void*) -> int32_t { return s_nReceive; }, &nOther);
    std::string strSource;
    int32_t nWait = 10;
    // The receive callback tells the two outcomes apart by its return value: -2 is a time-out, -1
    // a failure. The counter stands at 1 after both calls, so just one of the two is counted in
    // it.
    s_nReceive = -2;
    EXPECT_EQ(VORL_TIMEOUT, bare.recvFrom(nSession, &strSource, &packet, &nWait));
    s_nReceive = -1;
    EXPECT_EQ(VORL_RECV_FAILED, bare.recvFrom(nSession, &strSource, &packet, &nWait));
    EXPECT_EQ(1u, bare.GetStatistics().Get(2, 1));

    VorlRetryParam two(100, 2);
    EXPECT_FALSE(two.consumeRetry());
    EXPECT_FALSE(two.consumeRetry());
    // With two retries the first two calls use them up and return false. The third returns true,
    // for exhausted, and also restores the count to 2, so the object is ready for the next
    // request.
    EXPECT_TRUE(two.consumeRetry());
    EXPECT_EQ(2, two.GetRetriesLeft());
}

TEST_F(VorlSnmpManagerTest, GetSplitsIntoMessagesAndCollectsTheAnswers)
{
    open();
    table(10);
    CVorlMibObjCollection list;
    for (int i = 1; i <= 10; ++i)
        addOids(list, {("1.3.6.1.2.1.1." + std::to_string(i) + ".0").c_str()});
    // Ten variables in three messages go out as 4, 3 and 3, the remainder falling to the first.
    // The second message therefore begins at index 4, which is row 5.
    ASSERT_EQ(VORL_OK, m_manager.Get(m_nSession, &kAgent, &m_peer, &m_param, &list, 3));
    ASSERT_EQ(3u, m_requests.size());
    EXPECT_EQ(4u, m_requests[0].oids.size());
    EXPECT_EQ(3u, m_requests[1].oids.size());
    EXPECT_EQ("1.3.6.1.2.1.1.5.0", m_requests[1].oids[0]);
    EXPECT_NE(m_requests[0].nRequestId, m_requests[1].nRequestId);
    // The list remembers for each variable the id of the message that carried it, which is how an
    // answer finds its place in the list.
    EXPECT_EQ(m_requests[1].nRequestId, list.RequestIdAt(4));
    ASSERT_EQ(VORL_OK, m_manager.GetResponse(m_nSession, &list, 0, nullptr));
    for (int32_t i = 0; i < 10; ++i)
    {
        int32_t nValue = 0;
        EXPECT_EQ(VORL_OK, list.GetVariable(i)->GetInteger(&nValue));
        EXPECT_EQ(i + 1, nValue);
    }
    EXPECT_EQ(kAgent, m_peer.GetAddress());
    m_requests.clear();
    // A message count of -1 leaves the split to the manager, and here ten variables fit into one
    // message. The count 0 below is refused, not read as a default.
    EXPECT_EQ(VORL_OK, m_manager.Get(m_nSession, &kAgent, &m_peer, &m_param, &list, -1));
    EXPECT_EQ(1u, m_requests.size());
    EXPECT_EQ(VORL_BAD_PARAMETER, m_manager.Get(m_nSession, &kAgent, &m_peer, &m_param, &list, 0));
    CVorlMibObjCollection empty;
    EXPECT_EQ(VORL_BAD_PARAMETER, m_manager.Get(m_nSession, &kAgent, &m_peer, &m_param, &empty, 1));
    EXPECT_EQ(VORL_BAD_PARAMETER, m_manager.Get(m_nSession, nullptr, &m_peer, &m_param, &list, 1));
    EXPECT_EQ(VORL_NOT_READY, m_manager.Get(m_nSession + 1, &kAgent, &m_peer, &m_param, &list, 1));
    EXPECT_EQ(1u, m_requests.size());
    // Three messages of the first Get and one of the second make 4; the refused calls in between
    // sent nothing and counted nothing.
    EXPECT_EQ(4u, counter(1, 25));
}

TEST_F(VorlSnmpManagerTest, GetBulkAddsRoomForTheRepetitions)
{
    open();
    // Without answers the list shows what GetBulk itself prepared.
    m_bSilent = true;
    CVorlMibObjCollection list;
    addOids(list, {"1.3.6.1.2.1.1.1", "1.3.6.1.2.1.2", "1.3.6.1.2.1.3"});
    ASSERT_EQ(VORL_OK, m_manager.GetBulk(m_nSession, &kAgent, &m_peer, &m_param, &list, 1, 5));
    // One non-repeater and two repeaters with five repetitions need 1 + 2 * 5 = 11 places. Three
    // exist already, so 2 * (5 - 1) = 8 are added.
    EXPECT_EQ(3 + 8, list.GetCount());
    EXPECT_EQ(1, m_host.m_sent.size());
    setVersion(VORL_VERSION_1);
    CVorlMibObjCollection v1;
    addOids(v1, {"1.3.6.1.2.1.1.1", "1.3.6.1.2.1.2", "1.3.6.1.2.1.3"});
    ASSERT_EQ(VORL_OK, m_manager.GetBulk(m_nSession, &kAgent, &m_peer, &m_param, &v1, 1, 5));
    // SNMPv1 has no GetBulk, so no room is reserved ahead; the further rows are added while
    // GetResponse continues with GetNext.
    EXPECT_EQ(3, v1.GetCount());
    setVersion(VORL_VERSION_2C);
    m_bSilent = false;
    CVorlMibObjCollection two;
    addOids(two, {"1.3.6.1.2.1.1.1", "1.3.6.1.2.1.2"});
    ASSERT_EQ(VORL_OK, m_manager.GetBulk(m_nSession, &kAgent, &m_peer, &m_param, &two, 5, 10));
    // Five non-repeaters are cut to the two variables present. Nothing is then left to repeat, so
    // the repetitions go out as 0 instead of 10.
    EXPECT_EQ(2, m_requests.back().nFirst);
    EXPECT_EQ(0, m_requests.back().nSecond);
    EXPECT_EQ(VORL_BAD_PARAMETER, m_manager.GetBulk(m_nSession, &kAgent, &m_peer, &m_param, &two, -1, 10));
}

TEST_F(VorlSnmpManagerTest, AnswersFromAnotherAddressAreDumped)
{
    open(0);
    table(3);
    m_script = [this](const fake::Request& request) {
        // The same answer from another port first: it must not count.
        m_host.Reply("127.0.0.1:1161", m_agent.Answer(request));
        return m_agent.Answer(request);
    };
    CVorlMibObjCollection list;
    addOids(list, {"1.3.6.1.2.1.1.1.0"});
    ASSERT_EQ(VORL_OK, m_manager.Get(m_nSession, &kAgent, &m_peer, &m_param, &list, 1));
    ASSERT_EQ(VORL_OK, m_manager.GetResponse(m_nSession, &list, 0, nullptr));
    EXPECT_TRUE(m_host.Logged("Packet dumped. : "));
    // The first datagram was read and thrown away, the second accepted in the same wait, since the
    // session has no retries. The content was identical, so the source address alone made the
    // difference.
    EXPECT_EQ(2, m_host.m_nReceives);
    EXPECT_EQ(0, list.GetVariable(0)->GetStatus());
}

TEST_F(VorlSnmpManagerTest, AnswersOfAnotherClassOrFormAreDroppedAndTheWaitGoesOn)
{
    open(0);
    table(1);
    m_script = [this](const fake::Request& request)
    {
        // A Response-PDU tagged as a universal INTEGER, and a value tagged as a constructed
        // OID, come before the agent's answer: both are parse errors and take nothing.
        fake::Bytes pdu = fake::pdu(0xA2, request.nRequestId, 0, 0, {{request.oids[0], fake::integer(666)}});
        // Just the tag octet changes; length and contents stay well formed, so nothing but the tag
        // check can refuse the message. Had it been accepted, the value 666 would show up below.
        pdu[0] = 0x02;
        m_host.Reply(kAgent, fake::communityMessage(request.nVersion, request.strCommunity, pdu));
        fake::Bytes value = fake::oid("1.3.6.1.4.1.9999");
        // 0x26 is the OID tag 0x06 with the constructed bit 0x20 set, a form that an OID may not
        // have.
        value[0] = 0x26;
        m_host.Reply(kAgent, fake::response(request, {{request.oids[0], value}}));
        return m_agent.Answer(request);
    };
    CVorlMibObjCollection list;
    addOids(list, {"1.3.6.1.2.1.1.1.0"});
    ASSERT_EQ(VORL_OK, m_manager.Get(m_nSession, &kAgent, &m_peer, &m_param, &list, 1));
    ASSERT_EQ(VORL_OK, m_manager.GetResponse(m_nSession, &list, 0, nullptr));
    // Two refused datagrams and the good one make three reads within a single wait; each refused
    // one adds a parse error.
    EXPECT_EQ(3, m_host.m_nReceives);
    EXPECT_EQ(2u, counter(1, 6));
    EXPECT_TRUE(m_host.Logged("Packet dumped. : "));
    int32_t nValue = 0;
    EXPECT_EQ(VORL_OK, list.GetVariable(0)->GetInteger(&nValue));
    EXPECT_EQ(1, nValue);
    EXPECT_EQ(0, list.GetVariable(0)->GetStatus());
}

TEST_F(VorlSnmpManagerTest, AnswersWhoseNamesAreNoOidAreDroppedAndTheWaitGoesOn)
{
    // A Response with the request's id whose variable has no name, an empty one, one cut in
    // its last sub-identifier or one with an arc above 32 bits: none is an answer, and none
    // ends the request that the agent's answer after it, or its time-out, ends.
    const char* const names[] = {"", "06 00", "06 02 2B 86", "06 07 2B 90 80 80 80 00 01"};
    table(1);
    for (int32_t nVersion : {VORL_VERSION_1, VORL_VERSION_2C})
        for (int32_t nOperation : {VORL_OP_GET, VORL_OP_GETNEXT})
            for (const char* szName : names)
                for (bool bAnswered : {true, false})
                {
                    std::string strCase = std::to_string(nVersion) + " " + std::to_string(nOperation) + " [" +
                                          szName + "] " + (bAnswered ? "answered" : "alone");
                    open(0);
                    setVersion(nVersion);
                    m_script = [&](const fake::Request& request) {
                        // The message is put together by hand because the name has to be
                        // malformed. In 2B 86 the last octet still has its continuation bit set,
                        // so the sub-identifier is cut; 90 80 80 80 00 is 16 * 2^28 = 4294967296,
                        // one more than 32 bits hold.
                        fake::Bytes pdu =
                            fake::tlv(0xA2, fake::cat({fake::integer(request.nRequestId), fake::integer(0),
                                                       fake::integer(0),
                                                       fake::seq({fake::seq({fake::fromHex(szName), fake::integer(7)})})}));
                        m_host.Reply(kAgent, fake::communityMessage(request.nVersion, request.strCommunity, pdu));
                        return bAnswered ? m_agent.Answer(request) : fake::Bytes();
                    };
                    CVorlMibObjCollection list;
                    // Get names the row itself and GetNext its parent, so the agent's answer is
                    // row 1 with the value 1 either way.
                    addOids(list, {nOperation == VORL_OP_GET ? "1.3.6.1.2.1.1.1.0" : "1.3.6.1.2.1.1"});
                    uint32_t nParseErrors = counter(1, 6);
                    ASSERT_EQ(VORL_OK, nOperation == VORL_OP_GET
                                           ? m_manager.Get(m_nSession, &kAgent, &m_peer, &m_param, &list, 1)
                                           : m_manager.GetNext(m_nSession, &kAgent, &m_peer, &m_param, &list, 1));
                    EXPECT_EQ(bAnswered ? VORL_OK : VORL_TIMEOUT, m_manager.GetResponse(m_nSession, &list, 0, nullptr))
                        << strCase;
                    EXPECT_EQ(nParseErrors + 1, counter(1, 6)) << strCase;
                    // Nothing of the datagram was taken: the agent's value, or none and the
                    // status of a variable that only illegal messages answered.
                    int32_t nValue = 0;
                    // The refused datagram carries the value 7, so 7 in place of 1 or 0 would show
                    // that it was taken. On failure GetInteger leaves nValue at its initial 0.
                    EXPECT_EQ(bAnswered ? VORL_OK : VORL_NOT_READY, list.GetVariable(0)->GetInteger(&nValue))
                        << strCase;
                    EXPECT_EQ(bAnswered ? 1 : 0, nValue) << strCase;
                    EXPECT_EQ(bAnswered ? 0 : 202, list.GetVariable(0)->GetStatus()) << strCase;
                    // Every case opens a session of its own, and a handle still in use by an open
                    // session would be refused.
                    m_manager.CloseSession(m_nSession);
                }
}

namespace
{
// What a variable holds: its type and value, as text.
std::string held(const CVorlMibObj& v)
{
    int32_t nValue = 0;
    uint32_t nUnsigned = 0;
    uint64_t nBig = 0;
    std::string strOid;
    VorlBytes octets;
    // Each getter succeeds for its own types alone, so the first that returns OK tells the type.
    // The result names the type as well as the value, so a right number held under a wrong type
    // still fails a comparison.
    if (v.GetInteger(&nValue) == VORL_OK)
        return "INTEGER " + std::to_string(nValue);
    if (v.GetUnsigned(&nUnsigned) == VORL_OK)
        return "unsigned " + std::to_string(nUnsigned);
    if (v.GetCounter64(&nBig) == VORL_OK)
        return "Counter64 " + std::to_string(nBig);
    if (v.GetOidValue(&strOid) == VORL_OK)
        return "OID " + strOid;
    if (v.GetOctets(&octets) == VORL_OK)
        return "octets " + fake::toHex(raw(octets));
    return v.GetType() == VORL_TYPE_NULL ? "NULL" : "type " + std::to_string(v.GetType());
}
} // namespace

TEST_F(VorlSnmpManagerTest, AValueItsTypeCannotHoldIsNoValue)
{
    open();
    // The script holds this by reference, so a change before the next get() changes the next
    // answer.
    std::string strValue;
    // The value asked for in the middle, between two good ones.
    m_script = [&](const fake::Request& r)
    {
        return fake::response(r, {{r.oids[0], fake::octets("left")},
                                  {r.oids[1], fake::fromHex(strValue)},
                                  {r.oids[2], fake::integer(-7)}});
    };
    // Sends one request for three variables and waits for its answer. The list must come in empty,
    // because the names are appended and the script answers exactly three.
    auto get = [&](int32_t nVersion, CVorlMibObjCollection& list)
    {
        setVersion(nVersion);
        addOids(list, {"1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.2.0", "1.3.6.1.2.1.1.3.0"});
        VorlResult nResult = m_manager.Get(m_nSession, &kAgent, &m_peer, &m_param, &list, 1);
        return nResult != VORL_OK ? nResult : m_manager.GetResponse(m_nSession, &list, 0, nullptr);
    };
    // Each would read as a number or text the agent did not send: out of its type's range
    // (RFC 3416: Integer32, the unsigned 32-bit types, Counter64), with no contents, an
    // address of another length, an OID sub-identifier that is cut or wider than 32 bits.
    const char* refused[] = {"02 05 00 80 00 00 00",
                             "02 05 00 FF FF FF FF",
                             "02 05 FF 7F FF FF FF",
                             "02 05 01 00 00 00 05",
                             "02 09 01 00 00 00 00 00 00 00 05",
                             "02 00",
                             "41 05 01 00 00 00 00",
                             "43 06 00 01 00 00 00 00",
                             "41 00",
                             "42 00",
                             "43 00",
                             "46 09 01 00 00 00 00 00 00 00 00",
                             "46 00",
                             "40 03 0A 01 02",
                             "40 00",
                             "40 05 0A 01 02 03 04",
                             "06 06 2B 90 80 80 80 00",
                             "06 07 2B 80 80 80 80 80 01",
                             "06 03 2B 06 81",
                             "06 00"};
    for (int32_t nVersion : {VORL_VERSION_1, VORL_VERSION_2C})
    {
        for (const char* szValue : refused)
        {
            // Cutting such values to 32 bits would give plausible numbers: 02 05 01 00 00 00 05
            // would read as 5 and 41 05 01 00 00 00 00 as 0. The first row is 2147483648, one
            // above the Integer32 range, and FF 7F FF FF FF is -2147483649, one below it.
            strValue = szValue;
            CVorlMibObjCollection list;
            ASSERT_EQ(VORL_OK, get(nVersion, list)) << szValue;
            // A bad value costs its own variable alone: it gets status 201 and stays NULL, while
            // the response as a whole succeeds and both neighbours keep their values.
            EXPECT_EQ(201, list.GetVariable(1)->GetStatus()) << szValue;
            EXPECT_EQ("NULL", held(*list.GetVariable(1))) << szValue;
            EXPECT_EQ(0, list.GetVariable(0)->GetStatus()) << szValue;
            EXPECT_EQ("octets 6C 65 66 74", held(*list.GetVariable(0))) << szValue;
            EXPECT_EQ(0, list.GetVariable(2)->GetStatus()) << szValue;
            EXPECT_EQ("INTEGER -7", held(*list.GetVariable(2))) << szValue;
        }
    }
    // The values at the ends of each range, also with a leading octet that only repeats
    // the sign, and the obsolete types, which are kept as NULL.
    const struct
    {
        // The complete encoding of a value in hex: tag, length and contents.
        const char* szValue;
        // The text that held() gives for the variable afterwards.
        const char* szHeld;
    } accepted[] = {{"02 04 7F FF FF FF", "INTEGER 2147483647"},
                    {"02 04 80 00 00 00", "INTEGER -2147483648"},
                    {"02 05 00 7F FF FF FF", "INTEGER 2147483647"},
                    {"02 05 FF 80 00 00 00", "INTEGER -2147483648"},
                    {"02 09 FF FF FF FF FF FF FF FF FF", "INTEGER -1"},
                    {"02 01 00", "INTEGER 0"},
                    {"41 05 00 FF FF FF FF", "unsigned 4294967295"},
                    {"41 04 7F FF FF FF", "unsigned 2147483647"},
                    {"42 05 00 80 00 00 00", "unsigned 2147483648"},
                    {"43 07 00 00 00 FF FF FF FF", "unsigned 4294967295"},
                    {"43 01 00", "unsigned 0"},
                    {"46 09 00 FF FF FF FF FF FF FF FF", "Counter64 18446744073709551615"},
                    {"46 08 7F FF FF FF FF FF FF FF", "Counter64 9223372036854775807"},
                    {"46 01 00", "Counter64 0"},
                    // Unsigned octets without the 00 before a set top bit, as many agents send.
                    {"41 04 FF FF FF FF", "unsigned 4294967295"},
                    {"42 01 80", "unsigned 128"},
                    {"46 08 FF FF FF FF FF FF FF FF", "Counter64 18446744073709551615"},
                    {"40 04 0A 01 02 03", "octets 0A 01 02 03"},
                    {"04 00", "octets "},
                    {"44 00", "octets "},
                    {"06 01 2B", "OID 1.3"},
                    {"06 06 2B 8F FF FF FF 7F", "OID 1.3.4294967295"},
                    {"06 02 88 37", "OID 2.999"},
                    {"05 00", "NULL"},
                    {"03 02 00 FF", "NULL"},
                    {"45 01 00", "NULL"},
                    {"47 01 05", "NULL"}};
    for (const auto& row : accepted)
    {
        // In 06 02 88 37 the sub-identifier is 8 * 128 + 55 = 1079; less 80 for root 2 this is
        // 2.999. In 42 01 80 the set top bit is no sign, as the type is unsigned, so it is 128.
        strValue = row.szValue;
        CVorlMibObjCollection list;
        ASSERT_EQ(VORL_OK, get(VORL_VERSION_2C, list)) << row.szValue;
        EXPECT_EQ(0, list.GetVariable(1)->GetStatus()) << row.szValue;
        EXPECT_EQ(row.szHeld, held(*list.GetVariable(1))) << row.szValue;
    }
}

TEST_F(VorlSnmpManagerTest, ResendsAfterTimeoutsThenGivesUp)
{
    // Two retries allow three sends in all: the request and two resends.
    open(2);
    m_bSilent = true;
    CVorlMibObjCollection list;
    addOids(list, {"1.3.6.1.2.1.1.1.0"});
    ASSERT_EQ(VORL_OK, m_manager.Get(m_nSession, &kAgent, &m_peer, &m_param, &list, 1));
    EXPECT_EQ(VORL_TIMEOUT, m_manager.GetResponse(m_nSession, &list, 0, nullptr));
    ASSERT_EQ(3u, m_host.m_sent.size());
    // A resend repeats the same bytes, request id included, so a late answer to an earlier send
    // would still match.
    EXPECT_EQ(m_host.m_sent[0].bytes, m_host.m_sent[2].bytes);
    EXPECT_TRUE(m_host.Logged("Packet lost."));
    EXPECT_EQ(2u, counter(2, 2));
    // The abort flag ends the next wait before anything is received.
    int nReceives = m_host.m_nReceives;
    // The flag is set before the wait begins and must not be lost: GetResponse has to look at it
    // before its first receive.
    m_manager.Abort();
    EXPECT_EQ(VORL_ABORTED, m_manager.GetResponse(m_nSession, &list, 0, nullptr));
    EXPECT_EQ(nReceives, m_host.m_nReceives);
}

TEST_F(VorlSnmpManagerTest, TooBigAnswersSplitTheRequest)
{
    open();
    table(8);
    // Messages of more than two variables are too big; a message of one variable is too
    // big when it asks for the fifth.
    m_script = [this](const fake::Request& request) {
        // The answer is an error-status of 1, tooBig, with no variables in it.
        bool bTooBig = request.oids.size() > 2 || (request.oids.size() == 1 && request.oids[0] == "1.3.6.1.2.1.1.5.0");
        return bTooBig ? fake::response(request, {}, 1, 0) : m_agent.Answer(request);
    };
    CVorlMibObjCollection list;
    for (int i = 1; i <= 8; ++i)
        addOids(list, {("1.3.6.1.2.1.1." + std::to_string(i) + ".0").c_str()});
    ASSERT_EQ(VORL_OK, m_manager.Get(m_nSession, &kAgent, &m_peer, &m_param, &list, 1));
    // A message of one variable cannot be split further, so the fifth ends in tooBig and that
    // becomes the overall result. The other variables are still fetched, as the value of the
    // eighth shows.
    EXPECT_EQ(VORL_TOO_BIG, m_manager.GetResponse(m_nSession, &list, 0, nullptr));
    std::vector<size_t> sizes;
    for (const auto& r : m_requests)
        sizes.push_back(r.oids.size());
    // 8, then 4 + 4, then each 4 into four messages of one (split a second time).
    EXPECT_EQ((std::vector<size_t>{8, 4, 4, 1, 1, 1, 1, 1, 1, 1, 1}), sizes);
    EXPECT_EQ(1, list.GetVariable(4)->GetStatus());
    int32_t nValue = 0;
    EXPECT_EQ(VORL_OK, list.GetVariable(7)->GetInteger(&nValue));
    EXPECT_EQ(8, nValue);
    // Three messages were split: the one of 8 and the two of 4. The refused message of one
    // variable does not count here.
    EXPECT_EQ(3u, counter(2, 4));
}

TEST_F(VorlSnmpManagerTest, SetPacksVariablesByTheMaximumSize)
{
    // Messages may take 90 bytes at most, so the six variables below do not fit into one.
    m_nSession = m_host.Open(100, 0, 90);
    CVorlMibObjCollection list;
    for (int i = 1; i <= 6; ++i)
    {
        CVorlMibObj v;
        v.SetOid(("1.3.6.1.4.1.9999.1." + std::to_string(i)).c_str());
        VorlBytes value = bytes("value-" + std::to_string(i));
        v.SetOctets(VORL_TYPE_OCTETS, &value);
        // v ends with this pass of the loop while the list is used later, so the list must hold a
        // copy.
        list.AddCopy(&v);
    }
    m_bSilent = true;
    // With -1 the size decides how many variables go into a message, not a given number of
    // messages.
    ASSERT_EQ(VORL_OK, m_manager.Set(m_nSession, &kAgent, &m_peer, &m_param, &list, -1));
    ASSERT_GT(m_host.m_sent.size(), 1u);
    size_t nVariables = 0;
    for (const auto& packet : m_host.m_sent)
    {
        EXPECT_LE(packet.bytes.size(), 90u);
        fake::Request request;
        ASSERT_TRUE(fake::decodeRequest(packet.bytes, request));
        EXPECT_EQ(0xA3, request.cPduTag);
        // The sum over the messages shows that packing neither drops a variable nor sends one
        // twice in place of another.
        nVariables += request.oids.size();
    }
    EXPECT_EQ(6u, nVariables);
    EXPECT_EQ(static_cast<int32_t>(m_host.m_sent.size()), list.Descriptor().nMessageCount);
    // A variable that alone exceeds the size fails without sending empty messages.
    CVorlMibObj huge;
    huge.SetOid("1.3.6.1.4.1.9999.2");
    VorlBytes value = bytes(std::string(200, 'x'));
    huge.SetOctets(VORL_TYPE_OCTETS, &value);
    CVorlMibObjCollection big;
    big.AddCopy(&huge);
    size_t nSent = m_host.m_sent.size();
    // The value alone has 200 octets against a limit of 90, so no split could help; the call fails
    // before anything is sent.
    EXPECT_EQ(VORL_BAD_PARAMETER, m_manager.Set(m_nSession, &kAgent, &m_peer, &m_param, &big, -1));
    EXPECT_EQ(nSent, m_host.m_sent.size());
}

TEST_F(VorlSnmpManagerTest, NamesThatAreNoOidFailTheRequestBeforeItIsSent)
{
    open();
    m_bSilent = true;
    // Gives the operations one signature, so that the same bad and good names run through each of
    // them.
    typedef std::function<VorlResult(CVorlMibObjCollection&)> Call;
    const struct
    {
        const char* szName;
        int32_t nVersion;
        Call call;
    } calls[] = {
        {"Get", VORL_VERSION_2C,
         [&](CVorlMibObjCollection& l)
         { return m_manager.Get(m_nSession, &kAgent, &m_peer, &m_param, &l, 1); }},
        {"GetNext", VORL_VERSION_1,
         [&](CVorlMibObjCollection& l)
         { return m_manager.GetNext(m_nSession, &kAgent, &m_peer, &m_param, &l, 1); }},
        {"Set", VORL_VERSION_2C,
         [&](CVorlMibObjCollection& l)
         { return m_manager.Set(m_nSession, &kAgent, &m_peer, &m_param, &l, -1); }},
        {"GetBulk", VORL_VERSION_2C,
         [&](CVorlMibObjCollection& l)
         { return m_manager.GetBulk(m_nSession, &kAgent, &m_peer, &m_param, &l, 1, 5); }},
        {"Walk", VORL_VERSION_2C,
         [&](CVorlMibObjCollection& l)
         { return m_manager.Walk(m_nSession, &kAgent, &m_peer, &m_param, &l, 5); }},
        {"Walk v1", VORL_VERSION_1,
         [&](CVorlMibObjCollection& l)
         { return m_manager.Walk(m_nSession, &kAgent, &m_peer, &m_param, &l, 5); }},
    };
    for (const auto& c : calls)
    {
        setVersion(c.nVersion);
        for (const char* szName : {"1.40", "3.5", "2.4294967295", "1.3.4294967296", "1.3.6.1.2.1.1.x",
                                   "iso.3.6", "1.3.6..1", "1.3.6.1.", " 1.3.6.1", ""})
        {
            CVorlMibObjCollection list;
            // The bad name comes after a good one, so the whole list has to be checked before the
            // first send. A walk refuses it too, although it would ask just for the first subtree.
            addOids(list, {"1.3.6.1.2.1.1.1.0", szName});
            m_host.m_logs.clear();
            EXPECT_EQ(VORL_BAD_PARAMETER, c.call(list)) << c.szName << " " << szName;
            EXPECT_TRUE(m_host.Logged("Bad Value Parameter! :OID")) << c.szName << " " << m_host.LogText();
        }
        EXPECT_TRUE(m_host.m_sent.empty()) << c.szName;
        // The largest arcs still go out (a walk asks for its first subtree).
        CVorlMibObjCollection list;
        // For root 2 the first sub-identifier is 80 plus the second arc: 80 + 4294967215 =
        // 4294967295, the largest that 32 bits hold. One more would be refused.
        addOids(list, {"1.3.6.1.4.1.4294967295", "2.4294967215"});
        EXPECT_EQ(VORL_OK, c.call(list)) << c.szName;
        ASSERT_EQ(1u, m_host.m_sent.size()) << c.szName;
        fake::Request request;
        ASSERT_TRUE(fake::decodeRequest(m_host.m_sent[0].bytes, request)) << c.szName;
        EXPECT_EQ("1.3.6.1.4.1.4294967295", request.oids.front()) << c.szName;
        // The next operation checks that nothing was sent for its bad names, so the list of
        // packets must start empty.
        m_host.m_sent.clear();
    }
}

TEST_F(VorlSnmpManagerTest, WalksCollectTheSubtree)
{
    open();
    table(25);
    for (int32_t nVersion : {VORL_VERSION_2C, VORL_VERSION_1})
    {
        setVersion(nVersion);
        m_requests.clear();
        ASSERT_EQ(VORL_OK, walk("1.3.6.1.2.1.1", 10)) << nVersion;
        ASSERT_EQ(25, m_list.GetCount()) << nVersion;
        EXPECT_EQ("1.3.6.1.2.1.1.25.0", m_list.GetVariable(24)->GetOid());
        for (int32_t i = 0; i < 25; ++i)
            EXPECT_EQ(0, m_list.GetVariable(i)->GetStatus());
        // GetBulk brings rows 1 to 10, 11 to 20 and then 21 to 25 with the row beyond: three
        // requests. SNMPv1 needs one GetNext per row and a 26th whose answer lies outside the
        // subtree and is not kept.
        EXPECT_EQ(nVersion == VORL_VERSION_1 ? 26u : 3u, m_requests.size());
    }
    // GetBulk walks ask from the last OID answered, reusing the placeholders.
    setVersion(VORL_VERSION_2C);
    m_requests.clear();
    walk("1.3.6.1.2.1.1", 10);
    EXPECT_EQ("1.3.6.1.2.1.1.10.0", m_requests[1].oids[0]);
    EXPECT_EQ(10, m_requests[1].nSecond);
    // An empty subtree at the end of the view ends at once.
    EXPECT_EQ(VORL_OK, walk("1.3.6.1.9"));
    EXPECT_EQ(1, m_list.GetCount());
    // 130 is 0x82, the tag of endOfMibView. The walk succeeds and the variable stays in the list
    // with this status, so a caller must check the status before taking an entry as a row.
    EXPECT_EQ(130, m_list.GetVariable(0)->GetStatus());
    EXPECT_EQ(VORL_OK, walk("1.3.6.1.2.1.1", 0));
    // Zero repetitions ask for the configured nWalkMaxRepetitions, whose default is 100.
    EXPECT_EQ(100, m_requests.back().nSecond);
}

TEST_F(VorlSnmpManagerTest, WalkStopsAtItsBound)
{
    open();
    VorlConfig config;
    config.nWalkBound = 30;
    m_manager.SetConfig(&config);
    table(100);
    for (int32_t nVersion : {VORL_VERSION_2C, VORL_VERSION_1})
    {
        setVersion(nVersion);
        // Thirty is no multiple of 7: four full answers bring 28 rows, so the bound has to take
        // effect inside a batch. Reaching it is a normal end, not an error.
        ASSERT_EQ(VORL_OK, walk("1.3.6.1.2.1.1", 7));
        EXPECT_EQ(30, m_list.GetCount()) << nVersion;
    }
}

TEST_F(VorlSnmpManagerTest, WalkEndsOnAnswersThatDoNotRise)
{
    open();
    table(5);
    // An agent that answers the OID it was asked, or one below it, or nothing at all:
    // each once made the walk ask the same question for ever.
    const std::function<fake::Bytes(const fake::Request&)> agents[] = {
        [](const fake::Request& r) {
            fake::Bindings same;
            for (const auto& oid : r.oids)
                same.push_back({oid == "1.3.6.1.2.1.1" ? "1.3.6.1.2.1.1.1.0" : oid, fake::integer(1)});
            return fake::response(r, same);
        },
        [](const fake::Request& r) {
            // The first answer jumps ahead to row 4 and the next falls back to row 2, so a test
            // for equality alone would not notice the missing progress.
            return fake::response(r, {{r.oids[0] == "1.3.6.1.2.1.1" ? "1.3.6.1.2.1.1.4.0" : "1.3.6.1.2.1.1.2.0",
                                       fake::integer(1)}});
        },
        [](const fake::Request& r) { return fake::response(r, {}); },
    };
    for (int32_t nVersion : {VORL_VERSION_2C, VORL_VERSION_1})
        for (size_t k = 0; k < 3; ++k)
        {
            if (nVersion == VORL_VERSION_1 && k == 2)
                continue;
            setVersion(nVersion);
            m_script = agents[k];
            m_requests.clear();
            EXPECT_EQ(k == 2 ? VORL_OK : VORL_OK, walk("1.3.6.1.2.1.1", 5)) << nVersion << " " << k;
            // The first answer may move the walk forward; the second shows that it stands still,
            // and no third request may follow.
            EXPECT_LE(m_requests.size(), 2u) << nVersion << " " << k;
            // The entries must rise strictly, so an OID that came twice or fell back may not
            // remain in the list.
            for (int32_t i = 1; i < m_list.GetCount(); ++i)
                EXPECT_GT(CVorlOid::Compare(m_list.GetVariable(i)->GetOid(), m_list.GetVariable(i - 1)->GetOid()), 0);
        }
}

TEST_F(VorlSnmpManagerTest, AWalkRefusedForItsSizeAsksForFewerRepetitionsThenFails)
{
    open();
    table(25);
    const std::string strRoot = "1.3.6.1.2.1.1";
    // tooBig, and genErr as snmpd says it for a GetBulk whose answer would not fit.
    for (int32_t nError : {1, 5})
    {
        const struct
        {
            // True when the agent also limits requests that start at the root; otherwise the first
            // request passes whatever its size.
            bool bFromRoot;
            // The repetitions expected in the requests, in order. They never grow again after a
            // halving. From the root 20 and 10 are refused, five answers of 5 bring the 25 rows,
            // and a sixth is needed to see the row beyond.
            std::vector<int32_t> repetitions;
            // The OIDs expected in the first requests; later ones are not compared. After a
            // refusal the OID stays the same, so no row is skipped or fetched twice.
            std::vector<std::string> from;
        } cases[] = {
            // Refused from the root: asked again from it with half, then half again.
            {true, {20, 10, 5, 5, 5, 5, 5, 5}, {strRoot, strRoot, strRoot}},
            // Refused after 20 rows: asked again from the last one answered.
            {false, {20, 20, 10, 5, 5}, {strRoot, strRoot + ".20.0", strRoot + ".20.0", strRoot + ".20.0"}},
        };
        for (const auto& c : cases)
        {
            // An agent that answers at most 6 repetitions (from the root: any number).
            m_script = [&](const fake::Request& r) {
                if (r.nSecond > 6 && (c.bFromRoot || r.oids[0] != strRoot))
                    return fake::response(r, {{r.oids[0], fake::null()}}, nError, 1);
                return m_agent.Answer(r);
            };
            m_requests.clear();
            ASSERT_EQ(VORL_OK, walk(strRoot.c_str(), 20)) << nError << " " << c.bFromRoot;
            ASSERT_EQ(25, m_list.GetCount()) << nError << " " << c.bFromRoot;
            for (int32_t i = 0; i < 25; ++i)
                EXPECT_EQ(0, m_list.GetVariable(i)->GetStatus());
            std::vector<int32_t> repetitions;
            std::vector<std::string> from;
            for (const fake::Request& r : m_requests)
            {
                repetitions.push_back(r.nSecond);
                if (from.size() < c.from.size())
                    from.push_back(r.oids[0]);
            }
            EXPECT_EQ(c.repetitions, repetitions) << nError << " " << c.bFromRoot;
            EXPECT_EQ(c.from, from) << nError << " " << c.bFromRoot;
        }
        // Refused even with one repetition: the walk fails with it, not with nothing.
        m_script = [&](const fake::Request& r) { return fake::response(r, {{r.oids[0], fake::null()}}, nError, 1); };
        m_requests.clear();
        EXPECT_EQ(nError == 1 ? VORL_TOO_BIG : VORL_ERROR_STATUS, walk(strRoot.c_str(), 20));
        // Whole-number halving gives 20, 10, 5, 2 and 1, and after the refusal of 1 nothing
        // smaller is left to ask. The list then ends up empty, without unused places.
        EXPECT_EQ(5u, m_requests.size());
        EXPECT_EQ(0, m_list.GetCount());
    }
    // SNMPv1: noSuchName ends a walk at the end of the view; any other error-status fails it.
    setVersion(VORL_VERSION_1);
    m_script = [&](const fake::Request& r) { return fake::response(r, {{r.oids[0], fake::null()}}, 5, 1); };
    EXPECT_EQ(VORL_ERROR_STATUS, walk(strRoot.c_str()));
    m_script = nullptr;
    // The last row is the one beyond the subtree. Without it the GetNext after row 25 runs into
    // the end of the view and draws noSuchName.
    m_agent.rows.pop_back();
    EXPECT_EQ(VORL_OK, walk(strRoot.c_str()));
    // As with endOfMibView, the variable that met the end stays after the 25 rows, here with
    // status 2.
    EXPECT_EQ(26, m_list.GetCount());
    EXPECT_EQ(2, m_list.GetVariable(25)->GetStatus());
}

TEST_F(VorlSnmpManagerTest, AWalkBringsTheSameRowsHoweverOftenItHalved)
{
    open();
    const std::string strRoot = "1.3.6.1.2.1.1";
    // An agent that answers at most one repetition: more draw genErr (as snmpd says it for
    // an answer that would not fit), tooBig, or only the first repetition. SNMPv1 walks by
    // GetNext and never halves.
    const struct
    {
        // One way of asking and being refused. The result must be the same for each, so the
        // expected rows depend on the table and the bound alone.
        int32_t nVersion;
        int32_t nRefusal; // the error-status for more than one repetition; 0 answers one
        int32_t nRepetitions;
    } askings[] = {{VORL_VERSION_2C, 5, 1},
                   {VORL_VERSION_2C, 5, 20},
                   {VORL_VERSION_2C, 1, 20},
                   {VORL_VERSION_2C, 0, 20},
                   {VORL_VERSION_1, 0, 0}};
    // Tables around a small bound, and the default bound.
    const struct
    {
        // The walk bound to configure, with table sizes below, at and, for the small bound, above
        // it.
        int32_t nBound;
        std::vector<int> rows;
    } bounds[] = {{50, {47, 48, 49, 50, 51}}, {1000, {997, 1000}}};
    for (const auto& b : bounds)
    {
        VorlConfig config;
        config.nWalkBound = b.nBound;
        m_manager.SetConfig(&config);
        for (int nRows : b.rows)
        {
            // table() adds to the agent, so rows of the previous size have to go first.
            m_agent = fake::TableAgent();
            table(nRows);
            const size_t nExpected = static_cast<size_t>(std::min(nRows, b.nBound));
            for (const auto& a : askings)
            {
                setVersion(a.nVersion);
                m_requests.clear();
                m_host.m_sent.clear();
                m_script = [&](const fake::Request& r) {
                    fake::Request one = r;
                    // 0xA5 is the GetBulk PDU; the GetNext requests of an SNMPv1 walk pass through
                    // unchanged.
                    if (r.cPduTag == 0xA5 && r.nSecond > 1)
                    {
                        if (a.nRefusal != 0)
                            return fake::response(r, {{r.oids[0], fake::null()}}, a.nRefusal, 1);
                        // Without an error-status the agent simply answers less than was asked,
                        // which the protocol allows, so the walk must go on from what it got.
                        one.nSecond = 1;
                    }
                    return m_agent.Answer(one);
                };
                const std::string strCase = std::to_string(nRows) + " rows, bound " + std::to_string(b.nBound) +
                                            (a.nVersion == VORL_VERSION_1 ? ", SNMPv1" : ", SNMPv2c") + ", refusal " +
                                            std::to_string(a.nRefusal) + ", " + std::to_string(a.nRepetitions) +
                                            " repetitions";
                ASSERT_EQ(VORL_OK, walk(strRoot.c_str(), a.nRepetitions)) << strCase;
                std::vector<std::string> got = oids();
                // The row beyond the subtree ends the shorter walks, so no end marker adds an
                // entry and the count is exactly the smaller of rows and bound.
                EXPECT_EQ(nExpected, got.size()) << strCase;
                for (size_t i = 0; i < got.size(); ++i)
                    if (got[i] != strRoot + "." + std::to_string(i + 1) + ".0")
                    {
                        // The first wrong row is enough, since those after it would be shifted as
                        // well. The failure does not end the test, so the other cases still run.
                        ADD_FAILURE() << strCase << ": row " << i << " is " << got[i];
                        break;
                    }
            }
        }
    }
}

TEST_F(VorlSnmpManagerTest, GetBulkContinuesForMissingRepetitions)
{
    open();
    table(20);
    // The agent returns at most four repetitions per answer.
    m_script = [this](const fake::Request& r) {
        fake::Request capped = r;
        if (capped.nSecond > 4)
            capped.nSecond = 4;
        return m_agent.Answer(capped);
    };
    CVorlMibObjCollection list;
    addOids(list, {"1.3.6.1.2.1.1"});
    ASSERT_EQ(VORL_OK, m_manager.GetBulk(m_nSession, &kAgent, &m_peer, &m_param, &list, 0, 10));
    ASSERT_EQ(VORL_OK, m_manager.GetResponse(m_nSession, &list, 0, nullptr));
    ASSERT_GE(m_requests.size(), 2u);
    EXPECT_EQ("1.3.6.1.2.1.1.4.0", m_requests[1].oids[0]);
    // Four of ten repetitions came, so the next request starts at row 4 and asks for the missing
    // six. It gets four again, and the last two rows need at least one more request.
    EXPECT_EQ(6, m_requests[1].nSecond);
    EXPECT_EQ(10, list.GetCount());
    EXPECT_EQ("1.3.6.1.2.1.1.10.0", list.GetVariable(9)->GetOid());

    // SNMPv1: the first message and then one row of GetNext requests per repetition; a
    // repeater whose answer was an error is carried over without a request.
    setVersion(VORL_VERSION_1);
    m_script = nullptr;
    m_requests.clear();
    CVorlMibObjCollection v1;
    // Two repeaters with four repetitions give eight entries, stored row by row, so entry i
    // continues entry i - 2. The first column runs 18, 19, 20 and then the row beyond; the second
    // reaches that row in its second repetition.
    addOids(v1, {"1.3.6.1.2.1.1.17.0", "1.3.6.1.2.1.1.19.0"});
    ASSERT_EQ(VORL_OK, m_manager.GetBulk(m_nSession, &kAgent, &m_peer, &m_param, &v1, 0, 4));
    ASSERT_EQ(VORL_OK, m_manager.GetResponse(m_nSession, &v1, 0, nullptr));
    ASSERT_EQ(8, v1.GetCount());
    const char* expected[] = {"1.3.6.1.2.1.1.18.0", "1.3.6.1.2.1.1.20.0", "1.3.6.1.2.1.1.19.0", "1.3.6.1.2.1.2.1.0",
                              "1.3.6.1.2.1.1.20.0", "1.3.6.1.2.1.2.1.0",  "1.3.6.1.2.1.2.1.0",  "1.3.6.1.2.1.2.1.0"};
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_EQ(expected[i], v1.GetVariable(i)->GetOid()) << i;
    // The second repeater ran off the end of the view in its third repetition. Its entry keeps the
    // OID that was asked, with noSuchName, and the fourth repetition copies both.
    EXPECT_EQ(2, v1.GetVariable(5)->GetStatus());
    EXPECT_EQ(2, v1.GetVariable(7)->GetStatus());
    // One message with both variables, two requests each for the second and third repetitions, and
    // a single one for the fourth, as the failed repeater is not asked again: 1 + 2 + 2 + 1.
    EXPECT_EQ(6u, m_requests.size());
}

TEST_F(VorlSnmpManagerTest, SubtreeTestPassesOverSmallerArcs)
{
    // True means that the second OID lies past the subtree of the first: here the seventh arc is 2
    // against 1.
    EXPECT_TRUE(CVorlSnmpManager::checkOidHighLow("1.3.6.1.2.1.1", "1.3.6.1.2.1.2.1.0"));
    EXPECT_FALSE(CVorlSnmpManager::checkOidHighLow("1.3.6.1.2.1.1", "1.3.6.1.2.1.1.5.0"));
    // An OID that sorts before the root also gives false, so false alone does not prove that an
    // OID lies inside the subtree.
    EXPECT_FALSE(CVorlSnmpManager::checkOidHighLow("1.3.6.1.2.1.2", "1.3.6.1.2.1.1.9"));
    EXPECT_FALSE(CVorlSnmpManager::checkOidHighLow("", "1.3"));
}
