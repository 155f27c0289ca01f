// Tests of CVorlLib: answers stored into request records, traps, key making failures,
// salts and vectors.
#include <gtest/gtest.h>

#include "MibObjCollectionSetT.h"
#include "SnmpV1Operation.h"
#include "SnmpV2Operation.h"
#include "VorlLib.h"
#include "VorlTestHost.h"
#include "VorlTestSupport.h"

using namespace vorltest;

namespace
{
// Feeds hand-encoded SNMP messages to the engine and checks what it returns, stores in the request
// records, counts and logs. A test usually prepares a variable list, encodes an answer to it,
// passes both through expand() and then reads statuses and counters. The manager and its host are
// shared by the steps of one test, so counts add up within it, while the framework builds a new
// fixture for the next test.
class VorlLibTest : public ::testing::Test
{
protected:
    VorlLibTest() : m_host(m_manager) {}

    // Decodes the message and matches it against the list's own session, so the list must have
    // gone through prepare() first, which sets the ids, version and community that the answer has
    // to repeat.
    VorlResult expand(const fake::Bytes& message, CVorlMibObjCollection& list)
    {
        Asn1 decoded(Binary(message.data(), static_cast<int32_t>(message.size())));
        return CVorlLib::vorlExpandV1Pdu(&m_manager, &decoded, &list, list.GetSession());
    }

    // Returns the statuses in variable order so that a test can compare the whole list at once,
    // including the variables that an answer should have left alone.
    std::vector<int32_t> statuses(const CVorlMibObjCollection& list)
    {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < list.GetCount(); ++i)
            out.push_back(list.GetVariable(i)->GetStatus());
        return out;
    }

    // Builds a prepared request with id 44, the default id of answer(), so a test gets a mismatch
    // by changing just one argument on either side.
    CVorlMibObjCollection threeVariables(int32_t nOperation, int32_t nVersion = VORL_VERSION_2C)
    {
        CVorlMibObjCollection list;
        addOids(list, {"1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.2.0", "1.3.6.1.2.1.1.3.0"});
        prepare(list, nOperation, 44, 44, community(nVersion, "public"));
        return list;
    }

    // Names and order agree with threeVariables(). The values have three different types: an OCTET
    // STRING, an OID and, under application tag 0x43, TimeTicks.
    fake::Bindings threeAnswers()
    {
        return {{"1.3.6.1.2.1.1.1.0", fake::octets("box")},
                {"1.3.6.1.2.1.1.2.0", fake::oid("1.3.6.1.4.1.9999")},
                {"1.3.6.1.2.1.1.3.0", fake::unsignedValue(0x43, 1234)}};
    }

    // Encodes a Response PDU (0xA2). nVersion is the number sent in the message, where 0 means
    // SNMPv1 and 1 means SNMPv2c, unlike the VORL_VERSION constants used for the request.
    fake::Bytes answer(int nVersion, int32_t nErrorStatus, int32_t nErrorIndex, const fake::Bindings& bindings,
                       int32_t nRequestId = 44, const std::string& strCommunity = "public")
    {
        return fake::communityMessage(nVersion, strCommunity,
                                      fake::pdu(0xA2, nRequestId, nErrorStatus, nErrorIndex, bindings));
    }

    // The manager keeps counting through a test. An expected value is therefore a total so far,
    // unless the test took a reading before the step.
    uint32_t counter(int32_t nGroup, int32_t nNumber) { return m_manager.GetStatistics().Get(nGroup, nNumber); }

    CVorlSnmpManager m_manager;
    // Must stay declared after the manager: members are initialised in declaration order and
    // destroyed in reverse, so the host is constructed on a manager that exists and goes away
    // before it.
    VorlTestHost m_host;
};
}

TEST_F(VorlLibTest, AnswersAreStoredByTypeAndMarkedAnswered)
{
    CVorlMibObjCollection list = threeVariables(VORL_OP_GET);
    ASSERT_EQ(VORL_OK, expand(answer(1, 0, 0, threeAnswers()), list));
    // Status 0 means answered without an error; a variable that has had no answer shows another
    // value, such as -1 or 202 in the tests below.
    EXPECT_EQ((std::vector<int32_t>{0, 0, 0}), statuses(list));
    EXPECT_EQ(1, list.AllAnswered());
    VorlBytes text;
    list.GetVariable(0)->GetOctets(&text);
    EXPECT_TRUE(text.Equals(bytes("box")));
    std::string strOid;
    list.GetVariable(1)->GetOidValue(&strOid);
    EXPECT_EQ("1.3.6.1.4.1.9999", strOid);
    uint32_t nTicks = 0;
    list.GetVariable(2)->GetUnsigned(&nTicks);
    EXPECT_EQ(1234u, nTicks);
    // The count goes up per message, not per variable: one Response with three bindings gives 1.
    EXPECT_EQ(1u, counter(1, 18));
}

TEST_F(VorlLibTest, ErrorStatusesSpreadOverTheVariables)
{
    // The error index counts from one. For a Get with status 2 at index 2, the second variable
    // gets 2, the one before it 201, and the one after it stays at -1. Status 14 on a Set gives
    // the other variables 200 on both sides. Status 15 goes to all three in spite of its index 3,
    // and index 0 names no variable, so status 5 goes to all three as well.
    const struct
    {
        int32_t nOperation;
        int32_t nStatus;
        int32_t nIndex;
        std::vector<int32_t> expected;
    } rows[] = {
        {VORL_OP_GET, 2, 2, {201, 2, -1}},  {VORL_OP_SET, 14, 2, {200, 14, 200}}, {VORL_OP_SET, 15, 3, {15, 15, 15}},
        {VORL_OP_SET, 4, 1, {4, -1, -1}},   {VORL_OP_GET, 5, 0, {5, 5, 5}},
    };
    for (const auto& row : rows)
    {
        // Statuses are stored in the list, so each row needs a new one; otherwise results of the
        // previous row could pass for its own.
        CVorlMibObjCollection list = threeVariables(row.nOperation);
        // An error reported by the agent is still a valid answer: the call returns VORL_OK and the
        // error shows up in the variables.
        EXPECT_EQ(VORL_OK, expand(answer(1, row.nStatus, row.nIndex, threeAnswers()), list));
        EXPECT_EQ(row.expected, statuses(list)) << row.nStatus;
    }
    // Statuses 2, 4 and 5 occur in one row each, which is why each of these three counters stands
    // at one after the loop.
    EXPECT_EQ(1u, counter(1, 9));
    EXPECT_EQ(1u, counter(1, 11));
    EXPECT_EQ(1u, counter(1, 12));
}

TEST_F(VorlLibTest, IllegalAnswersLeaveUnansweredVariables202)
{
    // The request is SNMPv1 but the answer says SNMPv2c. Names, id and community all agree, so the
    // version alone causes the refusal.
    CVorlMibObjCollection list = threeVariables(VORL_OP_GET, VORL_VERSION_1);
    EXPECT_EQ(VORL_ILLEGAL_MESSAGE, expand(answer(1, 0, 0, threeAnswers()), list));
    EXPECT_EQ((std::vector<int32_t>{202, 202, 202}), statuses(list));
    EXPECT_TRUE(m_host.Logged("Illegal message. :version"));

    list = threeVariables(VORL_OP_GET);
    // Id 45 does not belong to request 44. The same list then serves for the wrong community,
    // since a refused answer stores no value in it.
    EXPECT_EQ(VORL_ILLEGAL_MESSAGE, expand(answer(1, 0, 0, threeAnswers(), 45), list));
    EXPECT_EQ(1u, counter(1, 40));
    EXPECT_EQ(VORL_ILLEGAL_MESSAGE, expand(answer(1, 0, 0, threeAnswers(), 44, "private"), list));
    EXPECT_EQ(1u, counter(1, 4));
    // Both refused answers carried "box" for this variable; length zero shows that neither value
    // got in.
    EXPECT_EQ(0, list.GetVariable(0)->GetValue().ValueRef().GetLength());

    // Four bindings for three variables are refused for a Get, even though the first three match.
    // A walk record treats surplus bindings differently, as the next test shows.
    fake::Bindings four = threeAnswers();
    four.push_back(four[0]);
    list = threeVariables(VORL_OP_GET);
    EXPECT_EQ(VORL_ILLEGAL_MESSAGE, expand(answer(1, 0, 0, four), list));
    EXPECT_TRUE(m_host.Logged("Illegal message. :longVarBind"));
    // One binding too few refuses the message as a whole; the two that match are not accepted on
    // their own.
    fake::Bindings two = threeAnswers();
    two.pop_back();
    list = threeVariables(VORL_OP_GET);
    EXPECT_EQ(VORL_ILLEGAL_MESSAGE, expand(answer(1, 0, 0, two), list));
    EXPECT_TRUE(m_host.Logged("Illegal message. :shortVarBind"));

    // A request PDU where an answer was expected.
    list = threeVariables(VORL_OP_GET);
    // 0xA0 is the GetRequest tag. Id, community and bindings are those of a good answer, leaving
    // the PDU type as the reason for the refusal.
    fake::Bytes request = fake::communityMessage(1, "public", fake::pdu(0xA0, 44, 0, 0, threeAnswers()));
    EXPECT_EQ(VORL_ILLEGAL_MESSAGE, expand(request, list));
    // Both totals cover all six messages of this test, so the Responses refused earlier must not
    // have added to them beyond one.
    EXPECT_EQ(1u, counter(1, 15));
    EXPECT_EQ(1u, counter(1, 41));
}

TEST_F(VorlLibTest, ExceptionsTooBigAndNamesOfAnotherVariable)
{
    CVorlMibObjCollection list = threeVariables(VORL_OP_GETNEXT);
    fake::Bindings answers = threeAnswers();
    // An empty element tagged 0x82 is the endOfMibView exception of SNMPv2. The tag itself becomes
    // the status: 0x82 is 130. The message as a whole still succeeds.
    answers[1].second = fake::tlv(0x82, {});
    ASSERT_EQ(VORL_OK, expand(answer(1, 0, 0, answers), list));
    EXPECT_EQ(130, list.GetVariable(1)->GetStatus());
    // Starts at 7 so that the check can tell a written zero from an untouched variable: reading an
    // exception as an integer succeeds and yields 0.
    int32_t nZero = 7;
    EXPECT_EQ(VORL_OK, list.GetVariable(1)->GetInteger(&nZero));
    EXPECT_EQ(0, nZero);

    list = threeVariables(VORL_OP_GET);
    // Status 1 is tooBig. It has a result code of its own, and its empty binding list is not taken
    // for a short answer.
    EXPECT_EQ(VORL_TOO_BIG, expand(answer(1, 1, 0, {}), list));
    EXPECT_EQ((std::vector<int32_t>{1, 1, 1}), statuses(list));
    // One tooBig answer leaves a split count of one on the variable, and the variables still count
    // as answered, with status 1.
    EXPECT_EQ(1, list.SplitCountAt(0));
    EXPECT_EQ(1, list.AllAnswered());

    // A Get answer naming another OID is skipped; the variable stays unanswered.
    list = threeVariables(VORL_OP_GET);
    answers = threeAnswers();
    answers[0].first = "1.3.6.1.2.1.1.9.0";
    ASSERT_EQ(VORL_OK, expand(answer(1, 0, 0, answers), list));
    // The message succeeds although its first binding was skipped, so a caller has to look at each
    // variable and not just at the result.
    EXPECT_EQ(0, list.AnsweredAt(0));
    EXPECT_TRUE(m_host.Logged("OID unmuch."));

    // A walk record takes what fits.
    CVorlMibObjCollection walk;
    addOids(walk, {"1.3.6.1.2.1.1"});
    // The walk asks with one variable and gets three bindings. The first is taken and its name
    // replaces the requested one, so 1.3.6.1.2.1.1 becomes 1.3.6.1.2.1.1.1.0; the other two are
    // dropped with a log entry.
    prepare(walk, VORL_OP_WALK, 44, 44, community(VORL_VERSION_2C, "public"));
    ASSERT_EQ(VORL_OK, expand(answer(1, 0, 0, threeAnswers()), walk));
    EXPECT_EQ("1.3.6.1.2.1.1.1.0", walk.GetVariable(0)->GetOid());
    EXPECT_TRUE(m_host.Logged("Over VarBind dumped."));

    // A name whose last sub-identifier is cut (2B 06 81) is no OID, not 1.3.6.128: the
    // answer is refused as malformed, so that it ends no wait, and the variable keeps its name.
    CVorlMibObjCollection next;
    addOids(next, {"1.3.6.1"});
    prepare(next, VORL_OP_GETNEXT, 44, 44, community(VORL_VERSION_2C, "public"));
    // The top bit of 0x81 announces a further octet of the same sub-identifier, but the element
    // ends there. The binding is put together by hand to carry these raw octets.
    const fake::Bytes cut = fake::tlv(0x30, fake::tlv(0x30, fake::cat({fake::tlv(0x06, {0x2B, 0x06, 0x81}),
                                                                       fake::octets("x")})));
    EXPECT_EQ(VORL_ILLEGAL_MESSAGE,
              expand(fake::communityMessage(1, "public", fake::tlv(0xA2, fake::cat({fake::integer(44), fake::integer(0),
                                                                                  fake::integer(0), cut}))),
                     next));
    EXPECT_EQ("1.3.6.1", next.GetVariable(0)->GetOid());
    EXPECT_EQ(0, next.AnsweredAt(0));

    // An IpAddress longer than four octets.
    list = threeVariables(VORL_OP_GET);
    answers = threeAnswers();
    answers[0].second = fake::tlv(0x40, {1, 2, 3, 4, 5});
    ASSERT_EQ(VORL_OK, expand(answer(1, 0, 0, answers), list));
    // A bad value marks its own variable with 201 and the message is still accepted, whereas the
    // cut name above made the whole message fail.
    EXPECT_EQ(201, list.GetVariable(0)->GetStatus());
}

TEST_F(VorlLibTest, TrapsOfBothVersions)
{
    // The SNMPv2 operation reads traps of both versions here; the version number inside the
    // message decides the layout.
    CSnmpV2Operation v2(&m_manager);
    // A null community list turns the community check off, so such calls test the trap's contents
    // alone.
    auto trap = [&](const fake::Bytes& message, TCCollection<CVorlSessionParam*>* pCommunities, VorlTrapInfo& info) {
        Asn1 decoded(Binary(message.data(), static_cast<int32_t>(message.size())));
        return v2.ExpandTrap(&decoded, pCommunities, &info);
    };
    // An SNMPv2 trap begins with these two variables, the uptime and the trap's OID, from which
    // time stamp, enterprise and trap numbers are taken.
    fake::Bindings common = {{"1.3.6.1.2.1.1.3.0", fake::unsignedValue(0x43, 777)},
                             {"1.3.6.1.6.3.1.1.4.1.0", fake::oid("1.3.6.1.6.3.1.1.5.3")}};
    VorlTrapInfo linkDown;
    ASSERT_EQ(VORL_OK, trap(fake::communityMessage(1, "public", fake::pdu(0xA7, 1, 0, 0, common)), nullptr, linkDown));
    // For a standard trap the last sub-identifier less one is the generic number:
    // 1.3.6.1.6.3.1.1.5.3 gives 3 - 1 = 2, and the OID without that last part is the enterprise.
    EXPECT_EQ(2, linkDown.GetGenericTrap());
    EXPECT_EQ(0, linkDown.GetSpecificTrap());
    EXPECT_EQ(777, linkDown.GetTimeStamp());
    EXPECT_EQ("1.3.6.1.6.3.1.1.5", linkDown.GetEnterprise());
    // State 2 marks an accepted trap; a refused one leaves the record at 0.
    EXPECT_EQ(2, linkDown.GetState());

    common[1].second = fake::oid("1.3.6.1.4.1.9999.0.7");
    CVorlSessionParam accepted = community(VORL_VERSION_2C, "traps");
    TCCollection<CVorlSessionParam*> communities;
    // The collection holds pointers, so the session must live as long as the collection is in use.
    communities.Add(&accepted);
    VorlTrapInfo specific;
    EXPECT_EQ(VORL_ILLEGAL_MESSAGE,
              trap(fake::communityMessage(1, "public", fake::pdu(0xA7, 1, 0, 0, common)), &communities, specific));
    // The refusal leaves the record at state 0, and the same record is then filled by the accepted
    // message.
    EXPECT_EQ(0, specific.GetState());
    ASSERT_EQ(VORL_OK,
              trap(fake::communityMessage(1, "traps", fake::pdu(0xA7, 1, 0, 0, common)), &communities, specific));
    // Any trap outside the standard ones is generic 6. From 1.3.6.1.4.1.9999.0.7 the last part, 7,
    // is the specific number, and the zero before it is dropped as well to give the enterprise.
    EXPECT_EQ(6, specific.GetGenericTrap());
    EXPECT_EQ(7, specific.GetSpecificTrap());
    EXPECT_EQ("1.3.6.1.4.1.9999", specific.GetEnterprise());

    // SNMPv1: enterprise, agent address, generic and specific trap, time stamp.
    fake::Bytes v1Pdu = fake::tlv(0xA4, fake::cat({fake::oid("1.3.6.1.4.1.8072"), fake::tlv(0x40, {127, 0, 0, 1}),
                                                   fake::integer(6), fake::integer(17), fake::unsignedValue(0x43, 55),
                                                   fake::tlv(0x30, fake::seq({fake::oid("1.3.6.1.2.1.1.5.0"),
                                                                              fake::octets("x")}))}));
    VorlTrapInfo v1;
    // SNMPv1 is version 0 in the message. Its values stand in fields of their own, so they come
    // through as sent, with no derivation from an OID.
    ASSERT_EQ(VORL_OK, trap(fake::communityMessage(0, "public", v1Pdu), nullptr, v1));
    EXPECT_EQ("1.3.6.1.4.1.8072", v1.GetEnterprise());
    EXPECT_EQ(4, v1.GetAgentAddress().GetLength());
    EXPECT_EQ(6, v1.GetGenericTrap());
    EXPECT_EQ(17, v1.GetSpecificTrap());
    EXPECT_EQ(55, v1.GetTimeStamp());
    // An SNMPv1 trap may carry no variables at all; its community is still checked. A
    // trap without its variable-bindings list is refused.
    auto v1Trap = [](const fake::Bytes& bindings, const fake::Bytes& enterprise = fake::oid("1.3.6.1.4.1.8072")) {
        // The bindings argument goes in as raw octets, so a caller can pass an empty list, an
        // element of another type or nothing at all.
        return fake::tlv(0xA4, fake::cat({enterprise, fake::tlv(0x40, {127, 0, 0, 1}),
                                          fake::integer(6), fake::integer(17), fake::unsignedValue(0x43, 55),
                                          bindings}));
    };
    CVorlSessionParam acceptedV1 = community(VORL_VERSION_1, "traps");
    TCCollection<CVorlSessionParam*> communitiesV1;
    communitiesV1.Add(&acceptedV1);
    VorlTrapInfo bare;
    ASSERT_EQ(VORL_OK, trap(fake::communityMessage(0, "traps", v1Trap(fake::tlv(0x30, {}))), &communitiesV1, bare));
    EXPECT_EQ(2, bare.GetState());
    EXPECT_EQ("1.3.6.1.4.1.8072", bare.GetEnterprise());
    EXPECT_EQ(17, bare.GetSpecificTrap());
    EXPECT_EQ(55, bare.GetTimeStamp());
    VorlTrapInfo bareUnknown;
    EXPECT_EQ(VORL_ILLEGAL_MESSAGE,
              trap(fake::communityMessage(0, "public", v1Trap(fake::tlv(0x30, {}))), &communitiesV1, bareUnknown));
    EXPECT_EQ(0, bareUnknown.GetState());
    // Three ways to have no list: the element is absent, an INTEGER, or an OCTET STRING. With no
    // community check in force, the refusal can come only from the contents.
    for (const fake::Bytes& notAList : {fake::Bytes{}, fake::integer(0), fake::octets("")})
    {
        VorlTrapInfo refused;
        EXPECT_EQ(VORL_ILLEGAL_MESSAGE, trap(fake::communityMessage(0, "traps", v1Trap(notAList)), nullptr, refused))
            << fake::toHex(notAList);
        EXPECT_EQ(0, refused.GetState());
    }
    // An enterprise OID whose last sub-identifier is cut, or no OID at all, is refused too.
    for (const fake::Bytes& enterprise : {fake::tlv(0x06, {0x2B, 0x06, 0x81}), fake::octets("1.3.6")})
    {
        VorlTrapInfo refused;
        EXPECT_EQ(VORL_ILLEGAL_MESSAGE,
                  trap(fake::communityMessage(0, "traps", v1Trap(fake::tlv(0x30, {}), enterprise)), nullptr, refused))
            << fake::toHex(enterprise);
        EXPECT_EQ(0, refused.GetState());
    }

    // A Response is a well-formed PDU but no trap, and gets a different code from a malformed one.
    VorlTrapInfo response;
    EXPECT_EQ(VORL_INTERNAL_ERROR,
              trap(fake::communityMessage(1, "public", fake::pdu(0xA2, 1, 0, 0, common)), nullptr, response));
    // With no bindings an SNMPv2 trap lacks its uptime and trap OID and is refused, while the
    // SNMPv1 trap above, which has those facts in fields, was accepted without any.
    VorlTrapInfo empty;
    EXPECT_EQ(VORL_ILLEGAL_MESSAGE,
              trap(fake::communityMessage(1, "public", fake::pdu(0xA7, 1, 0, 0, {})), nullptr, empty));
}

TEST_F(VorlLibTest, OnlyATrapsOwnCommunityAndItsVersionLetItIn)
{
    // The standard name of snmpTrapCommunity.0, a variable that may carry a community among the
    // bindings. The cases show that its value neither admits nor bars a trap; the community in the
    // message header decides.
    const std::string kTrapCommunity = "1.3.6.1.6.3.18.1.2.1.4.0";
    fake::Bindings v2Bindings = {{"1.3.6.1.2.1.1.3.0", fake::unsignedValue(0x43, 777)},
                                 {"1.3.6.1.6.3.1.1.4.1.0", fake::oid("1.3.6.1.6.3.1.1.5.3")}};
    auto v2Trap = [&](const std::string& strInside)
    {
        fake::Bindings bindings = v2Bindings;
        bindings.push_back({kTrapCommunity, fake::octets(strInside)});
        return fake::pdu(0xA7, 1, 0, 0, bindings);
    };
    // Trap-PDU contents; the third variable may name a community.
    auto v1Contents = [&](const std::string& strInside)
    {
        fake::Bytes list = fake::cat({fake::seq({fake::oid("1.3.6.1.2.1.1.5.0"), fake::octets("a")}),
                                      fake::seq({fake::oid("1.3.6.1.2.1.1.6.0"), fake::octets("b")})});
        // An empty argument leaves the community variable out altogether, so the trap then has two
        // variables.
        if (!strInside.empty())
            list = fake::cat({list, fake::seq({fake::oid(kTrapCommunity), fake::octets(strInside)})});
        return fake::cat({fake::oid("1.3.6.1.4.1.8072"), fake::tlv(0x40, {127, 0, 0, 1}), fake::integer(6),
                          fake::integer(17), fake::unsignedValue(0x43, 55), fake::tlv(0x30, list)});
    };
    auto v1Trap = [&](const std::string& strInside) { return fake::tlv(0xA4, v1Contents(strInside)); };
    // An SNMPv3 message: its security parameters, an OCTET STRING, stand where a
    // community message has its PDU; here they hold what a Trap-PDU holds.
    auto v3Message = [&](const fake::Bytes& security, const fake::Bytes& body)
    {
        // The header's flags octet is zero, meaning neither authentication nor encryption, and
        // security model 3 is the user-based one. The inner PDU is thus plain, and could be
        // misread if the version were ignored.
        return fake::seq({fake::integer(3),
                          fake::seq({fake::integer(7), fake::integer(1400),
                                     fake::octets(std::string(1, '\0')), fake::integer(3)}),
                          fake::tlv(0x04, security), fake::seq({fake::octets(""), fake::octets(""), body})});
    };
    // The same community is accepted for both versions, so the two "own community" cases differ
    // only in version and PDU layout.
    CVorlSessionParam acceptedV2 = community(VORL_VERSION_2C, "traps");
    CVorlSessionParam acceptedV1 = community(VORL_VERSION_1, "traps");
    TCCollection<CVorlSessionParam*> communities;
    communities.Add(&acceptedV2);
    communities.Add(&acceptedV1);
    // Cases with a Trap-PDU, or something where an SNMPv1 message has it, go through the
    // SNMPv1 builder too, which must read them as the SNMPv2c builder does.
    const struct
    {
        const char* szCase;
        fake::Bytes message;
        // False passes a null list, so a refusal in that row cannot be blamed on the community.
        bool bWithCommunities;
        bool bBothBuilders;
        VorlResult nResult;
    } cases[] = {
        {"SNMPv2c, own community", fake::communityMessage(1, "traps", v2Trap("public")), true, false,
         VORL_OK},
        {"SNMPv2c, community only inside", fake::communityMessage(1, "public", v2Trap("traps")), true, false,
         VORL_ILLEGAL_MESSAGE},
        {"SNMPv1, own community", fake::communityMessage(0, "traps", v1Trap("public")), true, true, VORL_OK},
        {"SNMPv1, community only inside", fake::communityMessage(0, "public", v1Trap("traps")), true, true,
         VORL_ILLEGAL_MESSAGE},
        {"SNMPv1 layout, version 3", fake::communityMessage(3, "traps", v1Trap("")), true, true,
         VORL_ILLEGAL_MESSAGE},
        {"SNMPv1 layout, version 3, no check", fake::communityMessage(3, "traps", v1Trap("")), false, true,
         VORL_ILLEGAL_MESSAGE},
        {"SNMPv2c layout, version 3", fake::communityMessage(3, "traps", v2Trap("traps")), false, false,
         VORL_ILLEGAL_MESSAGE},
        {"SNMPv3, Trap-PDU contents as security parameters", v3Message(v1Contents(""), v2Trap("")), false,
         true, VORL_ILLEGAL_MESSAGE},
        {"SNMPv3, Trap-PDU body", v3Message(fake::seq({fake::octets("")}), v1Trap("")), false, true,
         VORL_ILLEGAL_MESSAGE},
        {"unknown version", fake::communityMessage(2, "traps", v2Trap("")), false, false,
         VORL_ILLEGAL_MESSAGE},
        // SNMPv1 has no SNMPv2-Trap PDU.
        {"SNMPv2-Trap in SNMPv1", fake::communityMessage(0, "traps", v2Trap("")), false, true,
         VORL_INTERNAL_ERROR},
    };
    for (const auto& c : cases)
    {
        // Both builders get this one decoded message, so the second also depends on the first
        // leaving it readable.
        Asn1 message(Binary(c.message.data(), static_cast<int32_t>(c.message.size())));
        const TCCollection<CVorlSessionParam*>* pCommunities = c.bWithCommunities ? &communities : nullptr;
        // Read before either builder runs; the counter keeps rising with the accepted traps of
        // earlier rows.
        uint32_t nTraps = counter(1, 19);
        VorlTrapInfo info;
        EXPECT_EQ(c.nResult, CSnmpV2Operation(&m_manager).ExpandTrap(&message, pCommunities, &info))
            << c.szCase;
        EXPECT_EQ(c.nResult == VORL_OK ? 2 : 0, info.GetState()) << c.szCase;
        if (c.bBothBuilders)
        {
            VorlTrapInfo v1;
            EXPECT_EQ(c.nResult, CSnmpV1Operation(&m_manager).ExpandTrap(&message, pCommunities, &v1))
                << c.szCase;
            EXPECT_EQ(c.nResult == VORL_OK ? 2 : 0, v1.GetState()) << c.szCase;
        }
        // No part of an SNMPv3 message is read as a Trap-PDU.
        if (info.GetVersion() == 3)
        {
            // Holds after whichever builders ran for the row. The check relies on the record
            // keeping the version of a refused message, since the condition above tests it.
            EXPECT_EQ(nTraps, counter(1, 19)) << c.szCase;
        }
    }
}

namespace
{
// The identifier octets of a community message, element by element; the defaults are those
// SNMP writes. A Trap-PDU (tag number 4) has its own fields before the variable bindings.
struct Identifiers
{
    // The top two bits of an identifier give the class, 0x20 marks a constructed element and the
    // low five bits are the tag number: 0x30 is universal, constructed, 16, and 0xA2 is
    // context-specific, constructed, 2.
    uint8_t message = 0x30, version = 0x02, community = 0x04, pdu = 0xA2;
    uint8_t requestId = 0x02, errorStatus = 0x02, errorIndex = 0x02;
    uint8_t enterprise = 0x06, agentAddress = 0x40, genericTrap = 0x02, specificTrap = 0x02, timeStamp = 0x43;
    uint8_t list = 0x30, binding = 0x30, name = 0x06, value = 0x06;
};

// A message of one variable, 1.3.6.1.2.1.1.2.0 with an OID value, request id 44.
fake::Bytes identified(const Identifiers& t, int nVersion)
{
    // Each element is first encoded with its normal identifier and then given the one from t,
    // working outwards, so a changed identifier is the sole difference from a correct message.
    fake::Bytes binding = retagged(t.binding, fake::seq({retagged(t.name, fake::oid("1.3.6.1.2.1.1.2.0")),
                                                         retagged(t.value, fake::oid("1.3.6.1.4.1.9999"))}));
    // Looks at the tag number alone, so a Trap-PDU whose class or form was altered keeps its own
    // fields: 0xA4 with 0x20 flipped is 0x84, and the low five bits are still 4.
    fake::Bytes fields =
        (t.pdu & 0x1F) == 4
            ? fake::cat({retagged(t.enterprise, fake::oid("1.3.6.1.4.1.8072")),
                         retagged(t.agentAddress, fake::tlv(0x40, {127, 0, 0, 1})),
                         retagged(t.genericTrap, fake::integer(6)),
                         retagged(t.specificTrap, fake::integer(17)),
                         retagged(t.timeStamp, fake::unsignedValue(0x43, 55))})
            : fake::cat({retagged(t.requestId, fake::integer(44)), retagged(t.errorStatus, fake::integer(0)),
                         retagged(t.errorIndex, fake::integer(0))});
    fake::Bytes list = retagged(t.list, fake::seq({binding}));
    fake::Bytes pdu = retagged(t.pdu, fake::tlv(0xA2, fake::cat({fields, list})));
    return retagged(t.message, fake::seq({retagged(t.version, fake::integer(nVersion)),
                                          retagged(t.community, fake::octets("public")), pdu}));
}
} // namespace

// RFC 3417 8: every simple and application type primitive, SEQUENCEs universal and
// constructed, PDUs context-specific and constructed. An element of another class or form
// is a parse error (snmpInASNParseErrs) whatever its tag number, and nothing is taken from it.
TEST_F(VorlLibTest, ElementsOfAnotherClassOrFormAreParseErrors)
{
    // One bit per kind of message, so a case can name several: kPduFields is 1 | 2 = 3, the two
    // kinds that have a request id and error fields.
    enum
    {
        kResponse = 1,
        kV2Trap = 2,
        kV1Trap = 4,
        kAll = 7,
        kPduFields = kResponse | kV2Trap
    };
    // Each case changes one identifier octet by flipping its class or constructed bits.
    const IdentifierCase<Identifiers> cases[] = {
        {"message a primitive SEQUENCE", &Identifiers::message, 0x20, kAll},
        {"message a context-specific SEQUENCE", &Identifiers::message, 0x80, kAll},
        {"version constructed", &Identifiers::version, 0x20, kAll},
        {"version of the application class", &Identifiers::version, 0x40, kAll},
        {"community constructed", &Identifiers::community, 0x20, kAll},
        {"community of the context class", &Identifiers::community, 0x80, kAll},
        {"PDU universal and primitive", &Identifiers::pdu, 0xA0, kAll},
        {"PDU primitive", &Identifiers::pdu, 0x20, kAll},
        {"PDU of the application class", &Identifiers::pdu, 0xC0, kAll},
        {"request-id constructed", &Identifiers::requestId, 0x20, kPduFields},
        {"request-id of the application class", &Identifiers::requestId, 0x40, kPduFields},
        {"error-status of the context class", &Identifiers::errorStatus, 0x80, kPduFields},
        {"error-index constructed", &Identifiers::errorIndex, 0x20, kPduFields},
        {"enterprise constructed", &Identifiers::enterprise, 0x20, kV1Trap},
        {"agent-addr constructed", &Identifiers::agentAddress, 0x20, kV1Trap},
        {"generic-trap constructed", &Identifiers::genericTrap, 0x20, kV1Trap},
        {"specific-trap of the context class", &Identifiers::specificTrap, 0x80, kV1Trap},
        {"time-stamp constructed", &Identifiers::timeStamp, 0x20, kV1Trap},
        {"bindings a primitive SEQUENCE", &Identifiers::list, 0x20, kAll},
        {"bindings of the context class", &Identifiers::list, 0x80, kAll},
        {"binding a primitive SEQUENCE", &Identifiers::binding, 0x20, kAll},
        {"binding of the application class", &Identifiers::binding, 0x40, kAll},
        {"name constructed", &Identifiers::name, 0x20, kAll},
        {"name of the context class", &Identifiers::name, 0x80, kAll},
        {"value a constructed OID", &Identifiers::value, 0x20, kAll},
        {"value a constructed application type", &Identifiers::value, 0x60, kAll},
    };
    const struct
    {
        const char* szKind;
        int nKind;
        uint8_t cPdu;
        int nVersion;
    } kinds[] = {
        {"Response", kResponse, 0xA2, 1}, {"SNMPv2-Trap", kV2Trap, 0xA7, 1}, {"Trap", kV1Trap, 0xA4, 0}};
    // What the engine makes of a message: its result, and whether it took the variable.
    auto take = [&](int nKind, const fake::Bytes& message, bool& bTaken) -> VorlResult
    {
        Asn1 decoded(Binary(message.data(), static_cast<int32_t>(message.size())));
        if (nKind != kResponse)
        {
            // A trap counts as taken when its record reaches state 2. A Response has no such
            // state, so for it the stored value is compared instead.
            VorlTrapInfo info;
            VorlResult nResult = CSnmpV2Operation(&m_manager).ExpandTrap(&decoded, nullptr, &info);
            bTaken = info.GetState() == 2;
            return nResult;
        }
        CVorlMibObjCollection list;
        addOids(list, {"1.3.6.1.2.1.1.2.0"});
        // Id 44 and the community repeat what identified() writes, so that a refusal must come
        // from the altered identifier.
        prepare(list, VORL_OP_GET, 44, 44, community(VORL_VERSION_2C, "public"));
        VorlResult nResult = CVorlLib::vorlExpandV1Pdu(&m_manager, &decoded, &list, list.GetSession());
        std::string strValue;
        list.GetVariable(0)->GetOidValue(&strValue);
        bTaken = strValue == "1.3.6.1.4.1.9999";
        // Ties the status to the value: 0 if the OID was stored, 202 if the variable was left
        // unanswered.
        EXPECT_EQ(bTaken ? 0 : 202, list.GetVariable(0)->GetStatus());
        return nResult;
    };
    for (const auto& kind : kinds)
    {
        Identifiers right;
        right.pdu = kind.cPdu;
        bool bTaken = false;
        // The unaltered message has to be accepted first; without that, the refusals below would
        // prove nothing about the identifiers.
        EXPECT_EQ(VORL_OK, take(kind.nKind, identified(right, kind.nVersion), bTaken)) << kind.szKind;
        EXPECT_TRUE(bTaken) << kind.szKind;
        for (const auto& c : cases)
        {
            // A field that this kind of message lacks is never encoded, so changing it would leave
            // a correct message that is accepted.
            if ((c.nKinds & kind.nKind) == 0)
                continue;
            // The case's mask flips bits in one identifier: 0x20 turns the SEQUENCE 0x30 into the
            // primitive 0x10, and 0x40 turns the INTEGER 0x02 into 0x42, of the application class.
            Identifiers wrong = c.Applied(right);
            // Taken anew for each case, so that the later check demands exactly one parse error
            // per refused message.
            uint32_t nParseErrors = counter(1, 6);
            // Set to true so that the false expected below must have been written by this call.
            bTaken = true;
            EXPECT_EQ(VORL_ILLEGAL_MESSAGE, take(kind.nKind, identified(wrong, kind.nVersion), bTaken))
                << kind.szKind << ": " << c.szCase;
            EXPECT_FALSE(bTaken) << kind.szKind << ": " << c.szCase;
            EXPECT_EQ(nParseErrors + 1, counter(1, 6)) << kind.szKind << ": " << c.szCase;
        }
    }
    EXPECT_TRUE(m_host.Logged("Illegal message. :ASN.1 parse error"));
}

TEST_F(VorlLibTest, KeyMakingFailuresAndTheirCodes)
{
    VorlBytes password = bytes("maplesyrup");
    VorlBytes engine = bytes(fake::fromHex("000000000000000000000002"));
    VorlBytes key;
    // A missing manager is reported as an internal error, while a missing or empty password and
    // the unsupported protocol 4 are bad parameters.
    EXPECT_EQ(VORL_INTERNAL_ERROR, CVorlLib::createLocalKey(nullptr, 2, &password, &engine, &key));
    EXPECT_EQ(VORL_BAD_PARAMETER, CVorlLib::createLocalKey(&m_manager, 2, nullptr, &engine, &key));
    EXPECT_EQ(VORL_BAD_PARAMETER, CVorlLib::createLocalKey(&m_manager, 4, &password, &engine, &key));
    VorlBytes empty;
    EXPECT_EQ(VORL_BAD_PARAMETER, CVorlLib::createLocalKey(&m_manager, 2, &empty, &engine, &key));
    ASSERT_EQ(VORL_OK, CVorlLib::createLocalKey(&m_manager, 2, &password, &engine, &key));
    EXPECT_EQ(20, key.GetLength());
    // The OR is zero only if both octets are, so this checks the first and last of the four
    // filling octets behind a 16-octet digest.
    EXPECT_EQ(0, key.GetData()[16] | key.GetData()[19]);

    // The code depends on both the step and the callback's answer: -2 from creation means no
    // resource and -1 a bad parameter, while -2 from init, update or final gives that step's own
    // code. The answer 5 is none of these and becomes an internal error.
    const struct
    {
        int32_t nSlot;
        int32_t nCallback;
        VorlResult nResult;
    } rows[] = {{VORL_CB_DIGEST_CREATE, -2, VORL_NO_RESOURCE}, {VORL_CB_DIGEST_CREATE, -1, VORL_BAD_PARAMETER},
                {VORL_CB_DIGEST_INIT, -2, VORL_DIGEST_INIT_FAILED}, {VORL_CB_DIGEST_UPDATE, -2, VORL_DIGEST_UPDATE_FAILED},
                {VORL_CB_DIGEST_UPDATE, 5, VORL_INTERNAL_ERROR},   {VORL_CB_DIGEST_FINAL, -2, VORL_DIGEST_FINAL_FAILED}};
    // Static because a lambda converts to a plain function pointer only if it captures nothing,
    // and such a lambda can still read a static variable.
    static int32_t s_nAnswer = 0;
    for (const auto& row : rows)
    {
        // A new manager and host per row keep the replaced callback and the count of frees from
        // reaching the next row.
        CVorlSnmpManager manager;
        VorlTestHost host(manager);
        s_nAnswer = row.nCallback;
        // Registered after the host is set up, so it replaces one digest step while the others go
        // on working.
        manager.RegistCallbackFunc(row.nSlot, [](void*, void*) -> int32_t { return s_nAnswer; }, &host);
        EXPECT_EQ(row.nResult, CVorlLib::createLocalKey(&manager, 3, &password, &engine, &key)) << row.nSlot;
        // The digest context is freed on every failure after it was made.
        EXPECT_EQ(row.nSlot == VORL_CB_DIGEST_CREATE ? 0 : 1, host.m_nDigestFrees) << row.nSlot;
    }
    CVorlSnmpManager bare;
    // A manager with no callbacks cannot compute digests, which is reported apart from a callback
    // that fails.
    EXPECT_EQ(VORL_NOT_READY, CVorlLib::createLocalKey(&bare, 2, &password, &engine, &key));
}

TEST_F(VorlLibTest, SaltsAndVectors)
{
    unsigned char aSalt[8];
    // The 64-bit value is written with its most significant octet first, whatever the byte order
    // of the machine.
    CVorlLib::makeSalt(0x0000000100000014ull, aSalt);
    EXPECT_EQ("00 00 00 01 00 00 00 14", fake::toHex(fake::Bytes(aSalt, aSalt + 8)));
    const unsigned char aPreIv[8] = {0xFF, 0, 0xFF, 0, 1, 2, 3, 4};
    unsigned char aVector[16];
    int32_t nLength = 0;
    // The DES vector is the pre-IV XORed with the salt, octet by octet: 00 ^ 01 = 01 in the fourth
    // place and 04 ^ 14 = 10 in the last. The two nines do not show in it.
    CVorlLib::makeIv(VORL_PRIV_DES, aPreIv, aSalt, 9, 9, &nLength, aVector);
    EXPECT_EQ(8, nLength);
    EXPECT_EQ("FF 00 FF 01 01 02 03 10", fake::toHex(fake::Bytes(aVector, aVector + 8)));
    // The AES vector is the two numbers as four octets each, then the salt; the pre-IV plays no
    // part. 1 and 20 become 00 00 00 01 and 00 00 00 14, the same octets as this salt, so both
    // halves look alike.
    CVorlLib::makeIv(VORL_PRIV_AES, aPreIv, aSalt, 1, 20, &nLength, aVector);
    EXPECT_EQ(16, nLength);
    EXPECT_EQ("00 00 00 01 00 00 00 14 00 00 00 01 00 00 00 14", fake::toHex(fake::Bytes(aVector, aVector + 16)));
    // The manager's salts never repeat.
    CVorlSnmpManager manager;
    // Kept in a variable because each call moves the manager on to another salt.
    uint64_t nFirst = manager.nextSalt();
    EXPECT_NE(nFirst, manager.nextSalt());
}
