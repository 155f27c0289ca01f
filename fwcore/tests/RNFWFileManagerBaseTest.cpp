// Tests of the package rules of CRNFWFileManagerBase: templates, rules, version comparison, device checks, package check.
#include "RNFWFileManager.h"

#include "RNFWTestSupport.h"
#include "RNTestFolder.h"

#include <gtest/gtest.h>

using rnfwtest::RcxBytes;
using rnfwtest::WriteFile;

namespace
{

// m_manager is built with the address of m_application, so the application stays declared before
// it and outlives it. Tests fill in package values in two ways: set() for one rule at a time, and
// loadHeader(), which clears the manager and takes the whole path through a file and the package
// check.
class RNFWFileManagerBaseTest : public ::testing::Test
{
protected:
    RNFWFileManagerBaseTest() : m_manager(&m_application) {}

    int loadHeader(const std::string& strHeader)
    {
        m_manager.Clear();
        std::string strPath = WriteFile(m_folder.Path("h.rcx"), RcxBytes(strHeader));
        return m_manager.LoadHeader(CRNString(strPath.c_str()));
    }
    // Writes past the package check, so tests can use values that a loaded header could not bring
    // in: CompareVersionTables puts kind 2 in [A] 2, which loading refuses with 4.
    void set(const char* szSection, const char* szKey, const char* szValue)
    {
        m_manager.GetReader()->SetString(szSection, szKey, szValue, true);
    }
    std::string get(const char* szSection, const char* szKey)
    {
        return m_manager.GetReader()->GetString(szSection, szKey).GetBuffer();
    }
    int compare(const char* szPackage, const char* szDevice, int nPart = 1)
    {
        return m_manager.CompareVersion(CRNString(szPackage), CRNString(szDevice), nPart);
    }

    RNTestFolder m_folder;
    rnfwtest::RecordingApplication m_application;
    CRNFWFileManager m_manager;
};

std::string apply(const char* szValue, const char* szTemplate, bool bStrict)
{
    CRNString strOut("old");
    CRNFWFileManagerBase::ApplyTemplate(&strOut, CRNString(szValue), CRNString(szTemplate), bStrict);
    return strOut.GetBuffer();
}

TEST_F(RNFWFileManagerBaseTest, ApplyTemplate)
{
    // In strict form $(offset,length) copies a piece and $(offset) the rest: for 011, $(0,2).$(2)0
    // gives 01, a dot, 1 and 0, so 01.10. A piece reaching past the end gives nothing instead of a
    // shorter piece, as $(2,3) on 0104, where 2 + 3 exceeds 4. A malformed piece is dropped, and
    // an unclosed one yields nothing either. In the other form %n copies the single character at
    // n, and a percent sign without a digit stays as text.
    const struct
    {
        const char* szValue;
        const char* szTemplate;
        bool bStrict;
        const char* szExpected;
    } cases[] = {
        {"0104", "$(0,2).$(2,2)", true, "01.04"},
        {"01", "$(0,2).00", true, "01.00"},
        {"011", "$(0,2).$(2)0", true, "01.10"},
        {"AB0104", "$(2,2).$(4,2)", true, "01.04"},
        {"0104", "$(5,2)", true, ""},
        {"0104", "$(2,3)", true, ""},
        {"0104", "$(4)", true, ""},
        {"0104", "$$V", true, "$V"},
        {"0104", "v$(1,x)w", true, "vw"},
        {"0104", "v$(1", true, "v"},
        {"0104", "$a", true, "a"},
        {"0104", "%0%1.%2%3", false, "01.04"},
        {"0104", "%x", false, "%x"},
        {"0104", "a%", false, "a%"},
        {"0104", "%7$(0)", false, "$(0)"},
        {"", "", true, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(apply(c.szValue, c.szTemplate, c.bStrict), c.szExpected) << c.szTemplate << " " << c.szValue;
}

TEST_F(RNFWFileManagerBaseTest, ValidateTemplateAndRule)
{
    // Validation is stricter than application: $a is refused in strict form although ApplyTemplate
    // turns it into a. The other form lets such dollar text pass but refuses a control character
    // such as the tab.
    const struct
    {
        const char* szTemplate;
        bool bStrict;
        bool bValid;
    } templates[] = {
        {"", true, true},          {"$(0,2).$(2,2)", true, true}, {"$$", true, true},    {"$(1,2,3)", true, true},
        {"$(1,)", true, false},    {"$a", true, false},           {"$(", true, false},   {"$()", true, false},
        {"$(1,)", false, true},    {"$a", false, true},           {"a\tb", false, false}, {"caf\xc3\xa9", true, false},
        {"%0%1.%2", false, true},
    };
    for (const auto& t : templates)
        EXPECT_EQ(CRNFWFileManagerBase::ValidateTemplate(CRNString(t.szTemplate), t.bStrict), t.bValid)
            << t.szTemplate << " strict " << t.bStrict;

    // A rule needs at least one piece, so the empty rule fails where the empty template passed.
    // Pieces are joined by one plus or comma with none left over at the end, and a length of 0 is
    // refused while an offset of 0 is fine.
    const struct
    {
        const char* szRule;
        bool bValid;
    } rules[] = {
        {"$(0,2)+$(2,2)", true}, {"$(0, 2),$(4)", true}, {"$(3)", true},     {"$(0,0)", false}, {"$(0,2)+", false},
        {"", false},             {"$(a)", false},        {"(0,2)", false},   {"$(0,2)x", false}, {"$(0,2),,$(1)", false},
        {"$(0,2", false},        {"$(,2)", false},
    };
    for (const auto& r : rules)
        EXPECT_EQ(CRNFWFileManagerBase::ValidateVersionRule(CRNString(r.szRule)), r.bValid) << r.szRule;
}

TEST_F(RNFWFileManagerBaseTest, CompareByRuleAndWildcards)
{
    auto byRule = [](const char* szPackage, const char* szDevice, const char* szRule) {
        return CRNFWFileManagerBase::CompareByRule(CRNString(szPackage), CRNString(szDevice), CRNString(szRule));
    };
    EXPECT_EQ(byRule("0102", "0201", "$(0,2),$(2,2)"), 1); // any higher group wins
    EXPECT_EQ(byRule("0102", "0201", "$(0,2)+$(2,2)"), -1);
    EXPECT_EQ(byRule("0102", "0102", "$(0,2),$(2)"), 0);
    // The offsets leave out both prefixes, the first pieces 01 are equal, and 02 against 01
    // decides. Spaces are allowed, even between the dollar sign and its bracket.
    EXPECT_EQ(byRule("AB0102", "XY0101", "$ (2, 2) + $(4)"), 1);
    EXPECT_EQ(byRule("01", "0100", "$(0,2),$(2,2)"), -1); // clipped pieces: "" against "00"

    EXPECT_STREQ(CRNFWFileManagerBase::WildcardToRegex(CRNString("a.b+c*d?\"e\",1.*")).GetBuffer(),
                 "a\\.b\\+c.*d.e,1\\..*");
}

TEST_F(RNFWFileManagerBaseTest, CompareVersionTables)
{
    // A result of 0 means equal or not comparable: 2.0 and 10 differ in their number of parts, and
    // an empty package version settles nothing. Parts are read as hexadecimal, so 1.10 against 1.9
    // is 16 against 9. A date key puts the last two of the six characters before the middle two:
    // AB15X3 gives X315 and AB20X2 gives X220, so the first is newer although 20 is above 15.
    const struct
    {
        int nKind;
        const char* szPackage;
        const char* szDevice;
        int nSign;
    } cases[] = {
        // Without a known format, by dots and hexadecimal parts.
        {8, "1.10", "1.9", 1},
        {8, "1.2.3", "1.2.4", 0},
        {8, "ABC", "ABD", -1},
        {8, "1.A", "1.B", -1},
        {8, "2.0", "10", 0},
        {8, "", "1.0", 0},
        {2, "", "1.0", 0},
        {9, "", "x", 0},
        // Format 2: the date keys X315 and X220; a package date of 0000 matches any date.
        {8, "AB15X3.FY12", "AB20X2.FY12", 1},
        {8, "AB0000.FY12", "AB20X2.FY12", 0},
        // Format 1: characters 0-4, then the date key.
        {8, "01.02.AB15X3.FY12", "01.01.AB15X3.FY12", 1},
        {8, "01.01.AB15X3.FY12", "01.01.AB20X3.FY12", -1},
        {8, "01.01.AB15X3.FY12", "01.02.AB10X3.FY12", 1},
        // Format 3: the text before the last dot, then the date key behind it.
        {8, "V1.AB15X3", "V1.AB20X2", 1},
        {8, "V1.AB15X3", "V2.AB15X3", -1},
        // Kind 9: date keys for equal lengths; kind 2: the tail of a longer device version.
        {9, "ZZ15X3", "ZZ20X2", 1},
        {9, "ZZ15X3", "ZZ15X3A", -1},
        {2, "0104", "XX0103", 1},
        {2, "0104", "0105", -1},
    };
    for (const auto& c : cases)
    {
        set("A", "2", std::to_string(c.nKind).c_str());
        int nResult = compare(c.szPackage, c.szDevice);
        EXPECT_EQ((nResult > 0) - (nResult < 0), c.nSign) << c.nKind << " " << c.szPackage << " " << c.szDevice;
    }
    // A part's rule, or [D] 7 for part 0, decides when all three texts are given.
    set("A", "2", "8");
    set("Z_1", "10", "$(0,2)+$(2,2)");
    set("D", "7", "$(2,2)");
    // Both calls compare the same texts. Part 1 uses the rule of [Z_1], where 01 against 02
    // decides; part 0 uses [D] 7, which looks at 02 against 01 alone.
    EXPECT_EQ(compare("0102", "0201", 1), -1);
    EXPECT_EQ(compare("0102", "0201", 0), 1);
    EXPECT_EQ(compare("1.10", "", 1), 0); // an empty device version falls back to the formats
}

TEST_F(RNFWFileManagerBaseTest, DeviceChecks)
{
    // Without [A] 3 the package fits any model. Once it is set, a model has to equal a whole entry
    // between commas: M and Model are refused although entries begin with them.
    EXPECT_TRUE(m_manager.MatchModel(CRNString("any")));
    set("A", "3", "M1,Model 2");
    EXPECT_TRUE(m_manager.MatchModel(CRNString("Model 2")));
    EXPECT_FALSE(m_manager.MatchModel(CRNString("M")));
    EXPECT_FALSE(m_manager.MatchModel(CRNString("Model")));

    set("A", "2", "10");
    set("A", "4", "FW");
    // [A] 4 is text that the device version has to begin with. Passing true skips this test but,
    // as the calls below show, not the patterns of [A] 12.
    EXPECT_TRUE(m_manager.CheckDeviceVersion(CRNString("FW0104"), false));
    EXPECT_FALSE(m_manager.CheckDeviceVersion(CRNString("XX0104"), false));
    EXPECT_TRUE(m_manager.CheckDeviceVersion(CRNString("XX0104"), true));
    set("A", "12", "*04,BCDEFGHIJKL");
    // Matched against the last 11 characters only.
    EXPECT_TRUE(m_manager.CheckDeviceVersion(CRNString("FW0104"), false));
    EXPECT_TRUE(m_manager.CheckDeviceVersion(CRNString("ABCDEFGHIJKL"), true));
    EXPECT_FALSE(m_manager.CheckDeviceVersion(CRNString("BCDEFGHIJKLM"), true));
    EXPECT_FALSE(m_manager.CheckDeviceVersion(CRNString("FW0105"), false));
    set("A", "16", "FW??04");
    EXPECT_TRUE(m_manager.CheckDeviceVersion(CRNString("FW0104"), false));
    EXPECT_FALSE(m_manager.CheckDeviceVersion(CRNString("FW00104"), false));

    EXPECT_TRUE(m_manager.CheckCustomVersion(CRNString("1.5")));
    set("A", "15", "1.5");
    // [A] 15 names a refused version and is compared as a whole text, so 1.50 passes.
    EXPECT_FALSE(m_manager.CheckCustomVersion(CRNString("1.5")));
    EXPECT_TRUE(m_manager.CheckCustomVersion(CRNString("1.50")));
    set("A", "14", "1.*");
    // [A] 14 takes over once it is present: 1.5 fits 1.* and passes although [A] 15 still names
    // it. The package check removes [A] 15 in that case.
    EXPECT_TRUE(m_manager.CheckCustomVersion(CRNString("1.5")));
    EXPECT_FALSE(m_manager.CheckCustomVersion(CRNString("2.0")));
}

TEST_F(RNFWFileManagerBaseTest, CheckInterface)
{
    // The output is what [A] 13 and the kind leave of the caller's mask: kind 1 keeps 2 out of 3,
    // and kind 11 without [A] 13 keeps the whole 5. For kind 8 the masks 4 and 3 share no bit,
    // which gives 20013, while 20002 is the answer where the kind itself leaves nothing.
    const struct
    {
        const char* szKind;
        const char* szMask13;
        int nMask;
        int nResult;
        int nOut;
    } cases[] = {
        {"1", "3", 3, 0, 2},     {"2", "3", 3, 20002, 0}, {"8", "1", 3, 0, 1},    {"8", "4", 3, 20013, 0},
        {"4", nullptr, 1, 20002, 0}, {"11", nullptr, 5, 0, 5}, {"10", "3", 3, 20002, 0}, {"9", "x", 0, 20002, 0},
    };
    for (const auto& c : cases)
    {
        // A case without a mask must not see the [A] 13 of the case before it.
        m_manager.Clear();
        set("A", "2", c.szKind);
        if (c.szMask13 != nullptr)
            set("A", "13", c.szMask13);
        int nOut = -1;
        EXPECT_EQ(m_manager.CheckInterface(c.nMask, &nOut), c.nResult) << c.szKind << " " << c.nMask;
        EXPECT_EQ(nOut, c.nOut) << c.szKind << " " << c.nMask;
    }
}

TEST_F(RNFWFileManagerBaseTest, PackageCheckCodes)
{
    EXPECT_EQ(m_manager.CheckPackage(0), 1);
    const std::string strA = "[A]\r\n1=\"1\"\r\n";
    const std::string strPart = "[Z_1]\r\n1=\"Firmware\"\r\n3=\"1\"\r\n5=\"1\"\r\n";
    // Apart from 0, 1 and 4, the codes are put together: 10000 for a missing value or 20000 for an
    // unusable one, plus hundreds for the section, plus the key. A missing [D] 1 gives 10301, a
    // bad [Z_1] 10 gives 20610 and a missing [Z_2] 3 gives 10703, the part sections being counted
    // from 600.
    const struct
    {
        std::string strHeader;
        int nResult;
    } cases[] = {
        {"[A]\r\n1=\"3\"\r\n2=\"8\"", 1},
        {strA, 10002},
        {strA + "2=\"2\"", 4},
        {strA + "2=\"7\"", 4},
        {strA + "2=\"12\"", 4},
        {strA + "2=\"4\"\r\n2=\"1\"\r\n6=\"1\"\r\n7=\"1\"", 4},
        {strA + "2=\"1\"\r\n7=\"1\"", 10006},
        {strA + "2=\"1\"\r\n6=\"1\"", 10007},
        {strA + "2=\"1\"\r\n6=\"1\"\r\n7=\"1\"\r\n[Z_1]\r\n1=\"Web\"\r\n3=\"1\"\r\n5=\"1\"", 10008},
        {strA + "2=\"8\"\r\n6=\"x\"", 20006},
        {strA + "2=\"8\"\r\n7=\"-1\"", 20007},
        {strA + "2=\"6\"\r\n8=\"x\"\r\n[D]\r\n1=\"p\"\r\n3=\"1\"", 20008},
        {strA + "2=\"8\"\r\n13=\"x\"", 20013},
        {strA + "2=\"8\"\r\n[B]\r\n3=\"-1\"", 20103},
        {strA + "2=\"8\"\r\n[B]\r\n4=\"y\"", 20104},
        {strA + "2=\"9\"", 10107},
        {strA + "2=\"9\"\r\n[B]\r\n7=\"z\"", 20107},
        {strA + "2=\"6\"", 10301},
        {strA + "2=\"8\"\r\n2=\"6\"", 10301},
        {strA + "2=\"8\"\r\n[D]\r\n2=\"n\"", 10301},
        {strA + "2=\"8\"\r\n[D]\r\n1=\"p\"", 10303},
        {strA + "2=\"8\"\r\n[D]\r\n1=\"p\"\r\n3=\"1\"\r\n4=\"$a\"", 20304},
        {strA + "2=\"8\"\r\n[D]\r\n1=\"p\"\r\n3=\"1\"\r\n7=\"$(0,0)\"", 20307},
        {strA + "2=\"11\"\r\n[D]\r\n1=\"p\"\r\n3=\"1\"", 10307},
        {strA + "2=\"8\"\r\n" + strPart + "[Z_2]\r\n1=\"Web\"\r\n5=\"1\"", 10703},
        {strA + "2=\"8\"\r\n[Z_1]\r\n3=\"1\"\r\n5=\"1\"", 10601},
        {strA + "2=\"8\"\r\n" + strPart + "4=\"$a\"", 0}, // non-strict with [A] 1 = 1
        {"[A]\r\n1=\"2\"\r\n2=\"8\"\r\n" + strPart + "4=\"$a\"", 20604},
        {strA + "2=\"8\"\r\n" + strPart + "10=\"$(1,0)\"", 20610},
        {strA + "2=\"11\"\r\n[D]\r\n1=\"p\"\r\n3=\"1\"\r\n7=\"$(0)\"\r\n[Z_1]\r\n5=\"1\"\r\n10=\"bad\"", 0},
    };
    // The last case passes despite the unusable rule in [Z_1] 10: kind 11 requires its rule in [D]
    // 7, as 10307 shows, and does not stumble over the part's own.
    for (const auto& c : cases)
        EXPECT_EQ(loadHeader(c.strHeader), c.nResult) << c.strHeader;
}

TEST_F(RNFWFileManagerBaseTest, PackageCheckDefaults)
{
    ASSERT_EQ(loadHeader("[A]\r\n1=\"1\"\r\n2=\"1\"\r\n3=\"M\"\r\n6=\"1\"\r\n7=\"2\"\r\n13=\"1\"\r\n16=\"x\"\r\n"
                         "[C]\r\n1=\"7\"\r\n2=\"1\""),
              0);
    EXPECT_FALSE(m_manager.GetReader()->HasKey("A", "3"));
    EXPECT_FALSE(m_manager.GetReader()->HasKey("A", "16"));
    EXPECT_EQ(get("A", "13"), "3"); // removed for kind 1, then the default
    EXPECT_EQ(get("B", "1"), "TRUE");
    EXPECT_EQ(get("B", "2"), "FALSE");
    EXPECT_EQ(get("B", "3"), "1");
    EXPECT_EQ(get("B", "4"), "150");
    EXPECT_EQ(get("B", "6"), "TRUE");
    EXPECT_EQ(get("C", "1"), "0");
    EXPECT_EQ(get("C", "2"), "1");

    ASSERT_EQ(loadHeader("[A]\r\n1=\"1\"\r\n2=\"8\"\r\n5=\"x\"\r\n14=\"1.*\"\r\n15=\"1.5\"\r\n[B]\r\n1=\"true\"\r\n"
                         "[D]\r\n1=\"pack\"\r\n3=\"1\"\r\n5=\"no\"\r\n"
                         "[Z_1]\r\n1=\"Firmware\"\r\n3=\"1\"\r\n5=\"1\"\r\n6=\"FALSE\"\r\n8=\"x\""),
              0);
    EXPECT_FALSE(m_manager.GetReader()->HasKey("A", "5"));
    EXPECT_FALSE(m_manager.GetReader()->HasKey("A", "15"));
    EXPECT_EQ(get("B", "1"), "FALSE"); // other kinds: "FALSE" unless exactly "TRUE"
    EXPECT_EQ(get("D", "2"), "pack");
    // An unknown text becomes TRUE here, the other way round from [B] 1, and so does the x in
    // [Z_1] 8; the exact FALSE in [Z_1] 6 is kept.
    EXPECT_EQ(get("D", "5"), "TRUE");
    EXPECT_EQ(get("Z_1", "2"), "Firmware");
    EXPECT_EQ(get("Z_1", "6"), "FALSE");
    EXPECT_EQ(get("Z_1", "8"), "TRUE");

    // Kind 11 drops the part descriptions.
    ASSERT_EQ(loadHeader("[A]\r\n1=\"1\"\r\n2=\"11\"\r\n[D]\r\n1=\"p\"\r\n3=\"1\"\r\n7=\"$(0)\"\r\n"
                         "[Z_1]\r\n1=\"Firmware\"\r\n2=\"n\"\r\n5=\"1\"\r\n9=\"e\""),
              0);
    // The part has no [Z_1] 3 and the header still loads, although kind 8 fails with 10703 when a
    // part lacks that key.
    EXPECT_FALSE(m_manager.GetReader()->HasKey("Z_1", "1"));
    EXPECT_FALSE(m_manager.GetReader()->HasKey("Z_1", "9"));
    EXPECT_TRUE(m_manager.GetReader()->HasKey("Z_1", "5"));
}

} // namespace
