// RNTestJson: the values, escapes and faults of the simulators' lines.
#include "RNTestJson.h"

#include <gtest/gtest.h>

namespace
{
// The value written back in one canonical form: the reader's result made visible.
std::string canonical(const RNTestJson& value)
{
    // There is no default case; a kind outside the enumerators ends at the "?" below, which
    // matches none of the expected texts.
    switch (value.kind)
    {
        case RNTestJson::NUL:
            return "null";
        case RNTestJson::BOOL:
            return value.b ? "true" : "false";
        case RNTestJson::NUMBER:
        {
            char szNumber[32];
            // %g keeps six significant digits: -2.5e3 becomes -2500 and 40123 stays whole, but a
            // test value with more digits would be compared rounded.
            std::snprintf(szNumber, sizeof(szNumber), "%g", value.n);
            return szNumber;
        }
        case RNTestJson::STRING:
            // The quotes keep the string '1' apart from the number 1. The content is not escaped,
            // so control characters appear as raw bytes.
            return "'" + value.s + "'";
        case RNTestJson::ARRAY:
        {
            std::string strOut = "[";
            // A length above 1 means that an item already follows the bracket, so a comma is due;
            // this works because no item's form is empty.
            for (const RNTestJson& item : value.items)
                strOut += (strOut.size() > 1 ? "," : "") + canonical(item);
            return strOut + "]";
        }
        case RNTestJson::OBJECT:
        {
            std::string strOut = "{";
            // Members are written in the order they are held and repeated names are not merged, so
            // the expected texts pin down the order too.
            for (const auto& member : value.members)
                strOut += (strOut.size() > 1 ? "," : "") + member.first + ":" + canonical(member.second);
            return strOut + "}";
        }
    }
    return "?";
}
} // namespace

TEST(RNTestJsonTest, ReadsEveryKindOfValue)
{
    struct Case
    {
        const char* szText;
        const char* szCanonical;
    } cases[] = {
        {R"({"control": "tcp:127.0.0.1:40123", "pid": 4711, "ready": true, "group": null})",
         "{control:'tcp:127.0.0.1:40123',pid:4711,ready:true,group:null}"},
        {R"( [ {"a": [1, -2.5e3, 0.25]}, [], {}, false ] )", "[{a:[1,-2500,0.25]},[],{},false]"},
        // Members keep the order of the text.
        {R"({"z": 1, "a": 2, "m": 3})", "{z:1,a:2,m:3}"},
        {R"("\"\\\/\b\f\n\r\t")", "'\"\\/\b\f\n\r\t'"},
        // \u escapes become UTF-8, a surrogate pair one code point.
        {R"("\u0041\u00e9\u20ac\ud83d\ude00")", "'A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80'"},
        {"\n\t\"x\" \r\n", "'x'"},
    };
    for (const Case& c : cases)
    {
        std::string strError;
        const RNTestJson value = RNTestJson::Parse(c.szText, &strError);
        EXPECT_EQ(c.szCanonical, canonical(value)) << c.szText;
        // A good text must also leave the reason empty, since callers may judge by it.
        EXPECT_EQ("", strError) << c.szText;
    }
}

TEST(RNTestJsonTest, AFaultyTextIsNullWithTheReason)
{
    // Some of these start with a whole value, as "1 2" and "{} x" do: the reader must refuse what
    // follows it instead of stopping at the first value.
    for (const char* szText : {"", "   ", "{\"a\": 1", "{\"a\" 1}", "{a: 1}", "[1,]", "[1 2]", "\"open", "tru",
                               "nul", "1 2", "{} x", "\"\\x\"", "\"\\u12\"", "\"\\u12g4\"", "-", "+"})
    {
        std::string strError;
        const RNTestJson value = RNTestJson::Parse(szText, &strError);
        EXPECT_EQ(RNTestJson::NUL, value.kind) << szText;
        // The text "null" gives the kind NUL as well, so the reason is what tells a fault from a
        // real null.
        EXPECT_NE("", strError) << szText;
    }
    // Nesting deeper than any simulator writes is refused rather than followed.
    std::string strError;
    // The brackets balance, so the text is well formed and its depth of 1000 is the sole ground
    // for refusing it.
    EXPECT_EQ(RNTestJson::NUL, RNTestJson::Parse(std::string(1000, '[') + std::string(1000, ']'), &strError).kind);
    EXPECT_NE("", strError);
}

TEST(RNTestJsonTest, LookUpsOfWhatIsMissingGiveNull)
{
    const RNTestJson value = RNTestJson::Parse(R"({"records": [{"hex": "4B4F"}], "count": 2, "count": 3})");
    EXPECT_TRUE(value.Has("records"));
    // "hex" belongs to the object inside the array; Has looks at the value's own members, not at
    // deeper ones.
    EXPECT_FALSE(value.Has("hex"));
    EXPECT_EQ("4B4F", value["records"][0]["hex"].s);
    EXPECT_EQ(1u, value["records"].Size());
    // Both members named "count" are held and counted, which with "records" makes 3, although a
    // look-up reaches just the first.
    EXPECT_EQ(3u, value.Size());
    // The first of two members of one name counts.
    EXPECT_EQ(2, value["count"].Int());
    // Index 1 lies past the single record. The null it gives can be looked into again, so a chain
    // of look-ups needs no check at each step.
    EXPECT_EQ(RNTestJson::NUL, value["records"][1]["hex"].kind);
    EXPECT_EQ(RNTestJson::NUL, value["none"]["deeper"][0].kind);
    EXPECT_FALSE(value["none"].b);
    // A missing number reads as 0 and a missing flag as false; where the difference from a stored
    // 0 matters, Has or the kind must be asked.
    EXPECT_EQ(0, value["none"].Int());
}
