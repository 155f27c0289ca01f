// CRNMACAddress: parsing the text forms and formatting.
#include "RNMACAddress.h"

#include "RNPCTestSupport.h"

#include <gtest/gtest.h>

using namespace rnpctest;

TEST(RNMACAddressTest, ParsesTheTextForms)
{
    const struct
    {
        const char* szText;
        const char* szBytes;
    } cases[] = {
        {"00:26:AB:01:02:03", "0026AB010203"}, {"00-26-ab-01-02-03", "0026AB010203"},
        {"0026AB010203", "0026AB010203"},      {"0x0026ab010203", "0026AB010203"},
        {"126ab010203", "0126AB010203"},       // an odd count reads with a leading 0
        {"0026ab01zz", "0026AB010000"},        // a character that is no hex digit ends it
        {"00:26:AB:01:02:03 ", "0026AB010203"}, // and leaves the digits before it in place
        {"26ab01z", "26AB01000000"},
        {"0026AB0102030405", "0026AB010203"},  // at most six bytes
        {"", "000000000000"},                  {nullptr, "000000000000"},
    };
    for (const auto& c : cases)
    {
        CRNMACAddress mac;
        mac.SetBytes(FromHex("FFFFFFFFFFFF").data());
        mac.Parse(c.szText);
        EXPECT_EQ(c.szBytes, ToHex(mac.GetBytes(), 6)) << (c.szText != nullptr ? c.szText : "(null)");
    }
}

TEST(RNMACAddressTest, FormatsWithSeparatorAndCase)
{
    CRNMACAddress mac;
    EXPECT_TRUE(mac.IsEmpty());
    mac.Parse("00:26:ab:01:02:03");
    EXPECT_FALSE(mac.IsEmpty());
    EXPECT_STREQ("00-26-AB-01-02-03", mac.Format("-", true).GetBuffer());
    EXPECT_STREQ("0026ab010203", mac.Format(nullptr, false).GetBuffer());
    CRNMACAddress copy(mac);
    mac.Clear();
    EXPECT_TRUE(mac.IsEmpty());
    EXPECT_STREQ("0026AB010203", copy.Format(nullptr, true).GetBuffer());
}
