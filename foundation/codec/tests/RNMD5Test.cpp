// Tests of CRNMD5 against the RFC 1321 suite and digests from Python's hashlib.
#include "RNMD5.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

std::string hexDigest(const CRNMD5& md5)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (RN_ULONG i = 0; i < md5.GetDigestSize(); ++i)
    {
        text += digits[md5.GetDigest()[i] >> 4];
        text += digits[md5.GetDigest()[i] & 15];
    }
    return text;
}

std::string digestOf(const void* pData, RN_ULONG nLength)
{
    CRNMD5 md5;
    EXPECT_TRUE(md5.Digest(pData, nLength));
    return hexDigest(md5);
}

// Byte i of the test data is i * 7 + 3 (mod 256).
std::vector<RN_BYTE> patternData(size_t nLength)
{
    std::vector<RN_BYTE> data(nLength);
    for (size_t i = 0; i < nLength; ++i)
    {
        data[i] = static_cast<RN_BYTE>(i * 7 + 3);
    }
    return data;
}

} // namespace

TEST(RNMD5Test, Rfc1321Suite)
{
    const char* suite[][2] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : suite)
    {
        EXPECT_EQ(digestOf(c[0], static_cast<RN_ULONG>(std::string(c[0]).size())), c[1]) << c[0];
    }
}

// Lengths on both sides of the padding's block limits (56 and 64 bytes), and a large
// buffer of many blocks.
TEST(RNMD5Test, BlockBoundariesAgainstHashlib)
{
    const struct
    {
        size_t nLength;
        const char* szDigest;
    } cases[] = {
        {55, "52c0e574e1198de5fe3f8f11440dcb1b"},      {56, "46c9907fc908ee68b1e7b8e71286a518"},
        {57, "1c805dd236c35cab25fcb1bc73802c51"},      {63, "a62f6d59e837867693f042f5b8f5a236"},
        {64, "7160b8fb5e9e4023d549c3971fbaeead"},      {65, "70bd662e7aefbda85a0f7244167b7897"},
        {119, "e84905d4214f4d1ca56c2cdcc152b143"},     {120, "e3eb5a6c8669ea01a8c185b8abc8a5dc"},
        {127, "acce2474d6cc8302120d09c818d17ef7"},     {128, "10b2da1a82f16d99a81a7203fe9f02cb"},
        {129, "03fefbbcebe2959cf2270241aafe0250"},     {1000, "10046f077f2082ac19676b8079f1cb1a"},
        {1 << 20, "d8a469bb35fb5fad7156842ba2242434"},
    };
    for (const auto& c : cases)
    {
        std::vector<RN_BYTE> data = patternData(c.nLength);
        EXPECT_EQ(digestOf(data.data(), static_cast<RN_ULONG>(data.size())), c.szDigest) << c.nLength;
    }
}

TEST(RNMD5Test, DigestLifecycle)
{
    CRNMD5 md5;
    EXPECT_EQ(md5.GetDigestSize(), 16u);
    EXPECT_EQ(hexDigest(md5), std::string(32, '0'));

    // A second digest replaces the first; a null buffer of length 0 is the empty message.
    ASSERT_TRUE(md5.Digest("abc", 3));
    ASSERT_TRUE(md5.Digest(nullptr, 0));
    EXPECT_EQ(hexDigest(md5), "d41d8cd98f00b204e9800998ecf8427e");

    // A null buffer with a length is refused and keeps the digest.
    ASSERT_TRUE(md5.Digest("a", 1));
    EXPECT_FALSE(md5.Digest(nullptr, 5));
    EXPECT_EQ(hexDigest(md5), "0cc175b9c0f1b6a831c399e269772661");
}
