// Tests of CVorlMibObj and VorlBytes: typed values with their type checks, byte strings.
#include <gtest/gtest.h>

#include "VorlMibObj.h"
#include "VorlTestSupport.h"

using vorltest::bytes;

// A variable that nothing has answered yet has status -1, while an answered one carries 0 or an
// error code, so the two states stay apart.
TEST(VorlMibObjTest, NewVariableIsAnUnansweredNull)
{
    CVorlMibObj variable;
    EXPECT_EQ(VORL_TYPE_NULL, variable.GetType());
    EXPECT_EQ(-1, variable.GetStatus());
    EXPECT_TRUE(variable.GetOid().empty());
    EXPECT_EQ(VORL_BAD_PARAMETER, variable.SetOid(static_cast<const char*>(nullptr)));
}

TEST(VorlMibObjTest, SettersCheckTheirTypeAndGettersTheValuesType)
{
    CVorlMibObj v;
    uint32_t nMax = 4294967295u;
    ASSERT_EQ(VORL_OK, v.SetUnsigned(VORL_TYPE_COUNTER32, &nMax));
    const Binary& contents = v.GetValue().ValueRef();
    // BER integers are signed, so 4294967295 takes five octets, 00 FF FF FF FF; without the
    // leading 00 the contents would read as -1.
    ASSERT_EQ(5, contents.GetLength());
    EXPECT_EQ(0, contents.GetAt(0));
    uint32_t nBack = 0;
    EXPECT_EQ(VORL_OK, v.GetUnsigned(&nBack));
    EXPECT_EQ(nMax, nBack);
    int32_t nInt = 5;
    // A getter of another type reports not ready and leaves its output alone, which is why nInt
    // still holds 5.
    EXPECT_EQ(VORL_NOT_READY, v.GetInteger(&nInt));
    EXPECT_EQ(5, nInt);
    EXPECT_EQ(VORL_BAD_PARAMETER, v.GetInteger(nullptr));
    EXPECT_EQ(VORL_BAD_PARAMETER, v.SetInteger(VORL_TYPE_COUNTER32, &nInt));
    EXPECT_EQ(VORL_TYPE_COUNTER32, v.GetType());
    // The INTEGER type takes the same 32 bits, and the signed getter then reads FF FF FF FF as -1.
    EXPECT_EQ(VORL_OK, v.SetUnsigned(VORL_TYPE_INTEGER, &nMax));
    EXPECT_EQ(VORL_OK, v.GetInteger(&nInt));
    EXPECT_EQ(-1, nInt);

    VorlBytes empty;
    EXPECT_EQ(VORL_BAD_PARAMETER, v.SetOctets(VORL_TYPE_IPADDRESS, &empty));
    EXPECT_EQ(VORL_OK, v.SetOctets(VORL_TYPE_OCTETS, &empty));
    EXPECT_EQ(VORL_TYPE_OCTETS, v.GetType());
    EXPECT_EQ(0, v.GetValue().ValueRef().GetLength());
    VorlBytes address = bytes("\x0A\x01\x02\x03");
    EXPECT_EQ(VORL_OK, v.SetOctets(VORL_TYPE_IPADDRESS, &address));
    VorlBytes out;
    EXPECT_EQ(VORL_OK, v.GetOctets(&out));
    EXPECT_TRUE(out.Equals(address));

    EXPECT_EQ(VORL_OK, v.SetOidValue(VORL_TYPE_OID, "1.3.6.1.4.1"));
    std::string strOid;
    EXPECT_EQ(VORL_OK, v.GetOidValue(&strOid));
    EXPECT_EQ("1.3.6.1.4.1", strOid);
    EXPECT_EQ(VORL_BAD_PARAMETER, v.SetOidValue(VORL_TYPE_OCTETS, "1.3"));
    // Text that names no OID leaves the value as it was.
    for (const char* szText :
         {"1.40", "3.5", "2.4294967295", "1.3.4294967296", "1.3.6.1.x", "iso.3.6", "1.3.6..1", ""})
    {
        // Under roots 0 and 1 the second arc must stay below 40, and no root exceeds 2. For
        // 2.4294967295 the first sub-identifier would be 80 + 4294967295, past 32 bits.
        EXPECT_EQ(VORL_BAD_PARAMETER, v.SetOidValue(VORL_TYPE_OID, szText)) << szText;
        EXPECT_EQ(VORL_OK, v.GetOidValue(&strOid));
        EXPECT_EQ("1.3.6.1.4.1", strOid) << szText;
    }

    uint64_t nBig = 0xFFFFFFFFFFFFFFFFull;
    EXPECT_EQ(VORL_OK, v.SetCounter64(VORL_TYPE_COUNTER64, &nBig));
    EXPECT_EQ(9, v.GetValue().ValueRef().GetLength());
    uint64_t nBigBack = 0;
    EXPECT_EQ(VORL_OK, v.GetCounter64(&nBigBack));
    EXPECT_EQ(nBig, nBigBack);
    EXPECT_EQ(VORL_NOT_READY, v.GetUnsigned(&nBack));
}

TEST(VorlMibObjTest, ByteStrings)
{
    EXPECT_FALSE(bytes("abcdef").Equals(bytes("abcd")));
    EXPECT_TRUE(VorlBytes().Equals(VorlBytes()));
    VorlBytes b = bytes("abc");
    // The byte just past the length is zero, here and after Resize.
    EXPECT_EQ(0, b.GetData()[3]);
    EXPECT_EQ(VORL_BAD_PARAMETER, b.SetBytes(nullptr, 2));
    EXPECT_EQ(3, b.GetLength());
    b.Resize(5);
    EXPECT_EQ(5, b.GetLength());
    EXPECT_EQ(0, b.GetData()[5]);
    std::string text = "kept";
    // An empty byte string leaves the target text untouched instead of clearing it.
    VorlBytes().ToString(&text);
    EXPECT_EQ("kept", text);
    // Five bytes are held, yet the text ends at the first zero byte, after abc.
    b.ToString(&text);
    EXPECT_EQ("abc", text);
    // The source lies inside the object's own buffer, so SetBytes must not release or overwrite it
    // before the copy is done.
    b.SetBytes(b.GetData() + 1, 2);
    b.ToString(&text);
    EXPECT_EQ("bc", text);
    EXPECT_TRUE(bytes("").IsEmpty());
    EXPECT_EQ(VORL_BAD_PARAMETER, b.SetString(nullptr));
}
