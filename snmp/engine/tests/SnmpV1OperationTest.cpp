// Tests of the SNMPv1 and SNMPv2c builders: byte-exact requests of every kind.
#include <gtest/gtest.h>

#include "SnmpV1Operation.h"
#include "SnmpV2Operation.h"
#include "VorlLib.h"
#include "VorlTestSupport.h"

using namespace vorltest;

namespace
{
// Builds one request for sysDescr.0 and returns its octets as spaced hex. nKind chooses the call:
// 0 Get, 1 GetNext, 2 GetBulk with counts 0 and 10, otherwise Set. The request id is 5; the
// message id 99 appears in none of the expected messages.
std::string build(ACSnmpOperation& builder, int32_t nKind, int32_t nVersion)
{
    CVorlMibObjCollection list;
    addOids(list, {"1.3.6.1.2.1.1.1.0"});
    Asn1 varbinds = CVorlLib::varbindList(list, 0, 1, false);
    CVorlSessionParam param = community(nVersion, "public");
    CSnmpAgentImp peer;
    Asn1 out;
    VorlResult nResult = VORL_OK;
    if (nKind == 0)
        nResult = builder.Get(5, 99, &peer, &param, &varbinds, &out);
    else if (nKind == 1)
        nResult = builder.GetNext(5, 99, &peer, &param, &varbinds, &out);
    else if (nKind == 2)
        nResult = builder.GetBulk(5, 99, &peer, &param, &varbinds, 0, 10, &out);
    else
        nResult = builder.Set(5, 99, &peer, &param, &varbinds, &out);
    EXPECT_EQ(VORL_OK, nResult);
    Binary message = out.GetValue();
    return fake::toHex(fake::Bytes(message.GetData(), message.GetData() + message.GetLength()));
}
}

TEST(SnmpV1OperationTest, RequestsByteForByte)
{
    // Request id 5, two zero fields and the bindings. The lengths nest: name 10 and NULL 2 make
    // 0C, the binding with its header 0E, and the PDU has 9 + 16 = 25, or 19 in hex.
    const std::string strTail = "02 01 05 02 01 00 02 01 00 30 0E 30 0C 06 08 2B 06 01 02 01 01 01 00 05 00";
    CSnmpV1Operation v1;
    CSnmpV2Operation v2;
    EXPECT_EQ("30 26 02 01 00 04 06 70 75 62 6C 69 63 A0 19 " + strTail, build(v1, 0, VORL_VERSION_1));
    EXPECT_EQ("30 26 02 01 01 04 06 70 75 62 6C 69 63 A0 19 " + strTail, build(v2, 0, VORL_VERSION_2C));
    EXPECT_EQ("30 26 02 01 00 04 06 70 75 62 6C 69 63 A1 19 " + strTail, build(v1, 1, VORL_VERSION_1));
    // SNMPv1 has no GetBulk: a GetNextRequest without the counts; SNMPv2c sends them.
    EXPECT_EQ("30 26 02 01 00 04 06 70 75 62 6C 69 63 A1 19 " + strTail, build(v1, 2, VORL_VERSION_1));
    // The counts 0 and 10 take the places of error-status and error-index, so the lengths stay the
    // same.
    EXPECT_EQ("30 26 02 01 01 04 06 70 75 62 6C 69 63 A5 19 02 01 05 02 01 00 02 01 0A 30 0E 30 0C 06 08 2B 06 01 "
              "02 01 01 01 00 05 00",
              build(v2, 2, VORL_VERSION_2C));
    // The variable has no value, so the Set carries NULL and shares the tail.
    EXPECT_EQ("30 26 02 01 01 04 06 70 75 62 6C 69 63 A3 19 " + strTail, build(v2, 3, VORL_VERSION_2C));
}

TEST(SnmpV1OperationTest, NullArgumentsBuildNothing)
{
    CSnmpV1Operation v1;
    Asn1 out;
    // An empty SEQUENCE, so that the peer is the one argument missing in the Get below.
    Asn1 varbinds(16, Asn1::kUniversal, 1);
    CVorlSessionParam param = community(VORL_VERSION_1, "public");
    EXPECT_EQ(VORL_BAD_PARAMETER, v1.Get(1, 1, nullptr, &param, &varbinds, &out));
    EXPECT_EQ(0, out.GetElementCount());
    CVorlMibObjCollection list;
    EXPECT_EQ(VORL_BAD_PARAMETER, v1.ExpandResponse(&list, nullptr, &out));
    EXPECT_EQ(VORL_BAD_PARAMETER, v1.ReservedResponse(&list, &out, &out));
    // The same arguments that SNMPv1 refuses are accepted by SNMPv2c.
    EXPECT_EQ(VORL_OK, CSnmpV2Operation().ReservedResponse(&list, &out, &out));
    // The base class reports that it is not ready, even with null arguments.
    EXPECT_EQ(VORL_NOT_READY, ACSnmpOperation().Get(1, 1, nullptr, nullptr, nullptr, nullptr));
}
