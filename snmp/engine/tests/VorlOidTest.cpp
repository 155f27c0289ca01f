// Tests of CVorlOid: dotted texts to arcs and back, refused texts, and the order of OIDs.
#include <gtest/gtest.h>

#include "VorlOid.h"

TEST(VorlOidTest, ArcsFromTextAndBack)
{
    uint32_t aArcs[8] = {0};
    EXPECT_EQ(VORL_BAD_PARAMETER, CVorlOid::FromString("1.3.6.1", aArcs, 3));
    EXPECT_EQ(0u, aArcs[0]);
    ASSERT_EQ(VORL_OK, CVorlOid::FromString("1.3.6.1", aArcs, 4));
    EXPECT_EQ(6u, aArcs[2]);
    EXPECT_EQ(VORL_OK, CVorlOid::FromString("1.3.4294967295", aArcs, 3));
    EXPECT_EQ(4294967295u, aArcs[2]);
    std::string text;
    EXPECT_EQ(VORL_OK, CVorlOid::ToString(aArcs, 3, &text));
    EXPECT_EQ("1.3.4294967295", text);
    EXPECT_EQ(VORL_BAD_PARAMETER, CVorlOid::ToString(aArcs, 0, &text));
    EXPECT_EQ(VORL_BAD_PARAMETER, CVorlOid::ToString(nullptr, 2, &text));
    EXPECT_EQ(VORL_BAD_PARAMETER, CVorlOid::FromString("1.3", nullptr, 4));
    EXPECT_EQ(4, CVorlOid::ArcCount("1.3.6.1"));
}

TEST(VorlOidTest, AnythingButDigitsAndDotsOrAnArcBeyond32BitsIsBad)
{
    // Each of these once gave a wrong OID without complaint.
    const char* rows[] = {"1.3.6 .1", "1.3.-6.1", "1.3.6a.1", "1.3.x", "1.3.4294967296", "1.3.99999999999999999999",
                          "1.3.6:1"};
    for (const char* row : rows)
    {
        uint32_t aArcs[8] = {0};
        EXPECT_EQ(VORL_INTERNAL_ERROR, CVorlOid::FromString(row, aArcs, 8)) << row;
    }
    // The arcs stay within the capacity whatever the text holds.
    uint32_t aArcs[3] = {7, 7, 7};
    EXPECT_EQ(VORL_INTERNAL_ERROR, CVorlOid::FromString("1 2 3 4.5", aArcs, 2));
    EXPECT_EQ(7u, aArcs[2]);
}

TEST(VorlOidTest, OrderArcByArc)
{
    EXPECT_EQ(0, CVorlOid::Compare("1.3.6.1", "1.3.6.1"));
    EXPECT_EQ(-1, CVorlOid::Compare("1.3.6.1", "1.3.6.1.0"));
    EXPECT_EQ(1, CVorlOid::Compare("1.3.6.10", "1.3.6.9"));
    EXPECT_EQ(-1, CVorlOid::Compare("1.3.6.1.2", "1.3.6.2"));
}
