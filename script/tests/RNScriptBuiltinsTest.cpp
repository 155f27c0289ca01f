// Tests of the built-in script functions, called from compiled scripts.
#include "RNBoostWrapper.h"
#include "RNByteOrder.h"
#include "RNScriptException.h"
#include "RNScriptTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Checks the built-in functions by wrapping one expression at a time in a small script function,
// compiling and running it, and comparing the outcome. Most tests go through eval, which also
// declares typed parameters for the values passed in. Table-driven tests compare the result's kind
// as well as its text or bytes, and error tests compare the code and line of the failure. The last
// test runs a whole function of its own, because it needs a local variable.
typedef std::vector<unsigned char> Bytes;

// Runs 'return <expression>;' in a function of the given return type with parameters a and b.
RNScriptOutcome eval(const char* szType, const std::string& strExpression,
                     const std::vector<CRNVariant>& args = {})
{
    std::string strParameters;
    // Three names are available, so args may hold at most three values.
    static const char* const s_names[] = {"a", "b", "c"};
    for (size_t i = 0; i < args.size(); ++i)
        strParameters += std::string(i > 0 ? ", " : "") + "object " + s_names[i];
    // object parameters keep only object references: pass values through typed ones instead.
    strParameters.clear();
    for (size_t i = 0; i < args.size(); ++i)
    {
        // Binary and int values keep their kind; every other kind is declared as string. Bytes
        // followed by an int give "binary a, int b".
        const char* szKind = args[i].GetType() == RN_VARIANT_BINARY ? "binary" : "string";
        if (args[i].GetType() == RN_VARIANT_INT)
            szKind = "int";
        strParameters += std::string(i > 0 ? ", " : "") + szKind + " " + s_names[i];
    }
    return RNTestEval(std::string(szType) + " f(" + strParameters + ") { return " + strExpression + "; }",
                      args);
}

std::string textOf(const RNScriptOutcome& outcome)
{
    // An ASSERT would not compile here, since it returns without a value; after a throw the check
    // is recorded and the function goes on.
    EXPECT_FALSE(outcome.bThrown) << outcome.strMessage;
    // The text is copied into the returned std::string before the temporary from AsString dies.
    return outcome.value.AsString(nullptr).GetBuffer();
}
} // namespace

TEST(RNScriptBuiltinsTest, Texts)
{
    struct Case
    {
        const char* szExpression;
        // Checked apart from the text, because an int 3 and a string "3" read the same through
        // AsString.
        RNVariantType eKind;
        const char* szResult;
    };
    // "\xC3\xA9" is e with an acute accent: one character, two bytes.
    const Case cases[] = {
        {"Mid(\"abcdef\", 2)", RN_VARIANT_STRING, "cdef"},
        {"Mid(\"abcdef\", 2, 2)", RN_VARIANT_STRING, "cd"},
        {"Mid(\"\xC3\xA9\xC3\xA9x\", 1)", RN_VARIANT_STRING, "\xC3\xA9x"},
        {"MidB(\"\xC3\xA9\xC3\xA9x\", 2)", RN_VARIANT_STRING, "\xC3\xA9x"},
        {"MidB(\"abcdef\", 1, 3)", RN_VARIANT_STRING, "bcd"},
        {"Len(\"\xC3\xA9\xC3\xA9\xC3\xA9\")", RN_VARIANT_INT, "3"},
        {"LenB(\"\xC3\xA9\xC3\xA9\xC3\xA9\")", RN_VARIANT_INT, "6"},
        {"Compare(\"a\", \"b\") < 0", RN_VARIANT_BOOL, "true"},
        {"Compare(\"a\", \"a\")", RN_VARIANT_INT, "0"},
        {"CompareNoCase(\"ABC\", \"abc\")", RN_VARIANT_INT, "0"},
        {"StringToHexString(\"AB\")", RN_VARIANT_STRING, "4142"},
        {"StringToHexString(\"\")", RN_VARIANT_STRING, ""},
        {"HexStringToString(\"4142\")", RN_VARIANT_STRING, "AB"},
        {"HexStringToString(\"41004243\")", RN_VARIANT_STRING, "A"},
        {"HexStringToString(\"41G2\")", RN_VARIANT_STRING, "A"},
        {"BinaryToHexString(HexStringToBinary(\"0x0102\"))", RN_VARIANT_STRING, "0102"},
        {"DataLength(HexStringToBinary(\"01G2\"))", RN_VARIANT_LONG, "0"},
        {"DataLength(\"abc\")", RN_VARIANT_LONG, "3"},
        {"StringToUInt(\"42\")", RN_VARIANT_UINT, "42"},
        {"BinaryToString(StringToBinary(\"hi\"))", RN_VARIANT_STRING, "hi"},
        {"BinaryToString(MergeBinary(\"ab\", HexStringToBinary(\"004142\")))", RN_VARIANT_STRING, "ab"},
        {"IPv4StringToULong(\"0.0.2.300\")", RN_VARIANT_ULONG, "812"},
        {"IPv4StringToULong(\"192.168.0.1\")", RN_VARIANT_ULONG, "3232235521"},
        {"Convert(\"abc\", \"UTF-16LE\", true) == Convert(\"abc\", \"UTF-16LE\")", RN_VARIANT_BOOL, "true"},
        {"LenB(Convert(\"abc\", \"UTF-16LE\"))", RN_VARIANT_INT, "6"},
        {"ConvertNetworkAddress(\"192.168.1.77\", \"255.255.255.0\")", RN_VARIANT_SOCKET_ADDRESS,
         "192.168.1.0"},
        {"IsIPv4String(\"\")", RN_VARIANT_BOOL, "false"},
    };
    for (const Case& c : cases)
    {
        // The function is declared as string for every row, yet the outcome is expected to keep
        // the kind of the expression, such as int for Len.
        const RNScriptOutcome outcome = eval("string", c.szExpression);
        ASSERT_FALSE(outcome.bThrown) << c.szExpression << ": " << outcome.strMessage;
        EXPECT_EQ(c.eKind, outcome.value.GetType()) << c.szExpression;
        EXPECT_STREQ(c.szResult, outcome.value.AsString(nullptr).GetBuffer()) << c.szExpression;
    }
}

TEST(RNScriptBuiltinsTest, Bytes)
{
    struct Case
    {
        const char* szExpression;
        Bytes expected;
    };
    // With three bytes in a, a length beyond the end is cut, and a start of 3 or -1 gives nothing.
    // 258 is 0x0102, so Big writes 1, 2 and Little 2, 1, whatever the case of the order's name.
    // ByteToBinary keeps the low byte: 258 - 256 = 2.
    const Case cases[] = {
        {"SubBinary(a, 1)", {2, 3}},
        {"SubBinary(a, 1, 10)", {2, 3}},
        {"SubBinary(a, 1, 1)", {2}},
        {"SubBinary(a, 3)", {}},
        {"SubBinary(a, -1)", {}},
        {"UShortToBinary(258, \"Big\")", {1, 2}},
        {"UShortToBinary(258, \"big\")", {1, 2}},
        {"UShortToBinary(258, \"Little\")", {2, 1}},
        {"UShortToBinary(258, \"LITTLE\")", {2, 1}},
        {"ULongToBinary(0x01020304, \"Big\")", {1, 2, 3, 4}},
        {"ByteToBinary(258)", {2}},
        {"MergeBinary(a, a)", {1, 2, 3, 1, 2, 3}},
        {"MergeBinary(SubBinary(a, 3), SubBinary(a, 3))", {}},
        {"HexStringToBinary(\"0x0102\")", {1, 2}},
        {"HexStringToBinary(\"01G2\")", {}},
    };
    for (const Case& c : cases)
    {
        const RNScriptOutcome outcome = eval("binary", c.szExpression, {RNTestBytes({1, 2, 3})});
        ASSERT_FALSE(outcome.bThrown) << c.szExpression << ": " << outcome.strMessage;
        EXPECT_EQ(RN_VARIANT_BINARY, outcome.value.GetType()) << c.szExpression;
        EXPECT_EQ(c.expected, RNTestBytesOf(outcome.value)) << c.szExpression;
    }
    // Without an order the writers use the host's order and the readers big-endian.
    const Bytes host = RNTestBytesOf(eval("binary", "UShortToBinary(258)").value);
    // Asked at run time, so the expectation holds on hosts of either order.
    const bool bLittle = RNGetHostByteOrder() == RN_BYTE_ORDER_LITTLE;
    EXPECT_EQ(bLittle ? Bytes({2, 1}) : Bytes({1, 2}), host);
    // An unknown order name counts as none given; it is not matched by its beginning.
    EXPECT_EQ(host, RNTestBytesOf(eval("binary", "UShortToBinary(258, \"Bigger\")").value));
    EXPECT_EQ("258", textOf(eval("ushort", "BinaryToUShort(HexStringToBinary(\"0102\"))")));
    // The same two bytes read the other way round: 0x0201 is 513.
    EXPECT_EQ("513", textOf(eval("ushort", "BinaryToUShort(HexStringToBinary(\"0102\"), \"Little\")")));
    // Three bytes are too few for a ulong, and the reader answers 0 without throwing, unlike
    // BinaryToByte, which refuses a wrong length.
    EXPECT_EQ("0", textOf(eval("ulong", "BinaryToULong(HexStringToBinary(\"010203\"))")));
    EXPECT_EQ("16909060", textOf(eval("ulong", "BinaryToULong(HexStringToBinary(\"01020304\"))")));
    EXPECT_EQ("7", textOf(eval("byte", "BinaryToByte(ByteToBinary(7))")));
    // The text "7" alone would not show that the result is a byte.
    EXPECT_EQ(RN_VARIANT_BYTE, eval("byte", "BinaryToByte(ByteToBinary(7))").value.GetType());
}

TEST(RNScriptBuiltinsTest, ArgumentErrors)
{
    // Besides wrong argument counts, the list holds bad values: BinaryToByte needs exactly one
    // byte, so both two bytes and the empty result of SubBinary("a", 5) fail. A negative length
    // throws, whereas a negative start only gives an empty binary.
    for (const char* szExpression :
         {"Mid(\"a\")", "Mid(\"a\", 1, 2, 3)", "Len()", "Len(\"a\", \"b\")", "Compare(\"a\")",
          "MergeBinary(\"a\")", "BinaryToByte(HexStringToBinary(\"0102\"))",
          "BinaryToByte(SubBinary(\"a\", 5))", "SubBinary(\"abc\", 0, -1)", "IsIPv4String()",
          "StringToBinary(1, 2, 3)"})
    {
        const RNScriptOutcome outcome = eval("string", szExpression);
        ASSERT_TRUE(outcome.bThrown) << szExpression;
        EXPECT_EQ(RN_SCRIPT_UNEXPECTED_ERROR, outcome.nCode) << szExpression;
        EXPECT_EQ(1, outcome.nLine) << szExpression;
    }
}

TEST(RNScriptBuiltinsTest, IsIPv4StringMatchesThroughTheOutsideMatcher)
{
    // The matcher library lies in the program folder of the tests.
    const bool bLoaded = CRNBoostWrapper::GetGlobal() != nullptr && CRNBoostWrapper::GetGlobal()->IsLoaded();
    // Does not stop the test: when the matcher is absent, the checks below still run and expect
    // false even for valid addresses.
    EXPECT_TRUE(bLoaded);
    EXPECT_EQ(bLoaded ? "true" : "false", textOf(eval("bool", "IsIPv4String(\"192.168.0.1\")")));
    // Leading zeros are accepted, in parts of up to three digits.
    EXPECT_EQ(bLoaded ? "true" : "false", textOf(eval("bool", "IsIPv4String(\"001.02.3.255\")")));
    // 256 is just above the largest part, 255. This address and the three-part one are refused
    // with or without the matcher.
    EXPECT_EQ("false", textOf(eval("bool", "IsIPv4String(\"192.168.0.256\")")));
    EXPECT_EQ("false", textOf(eval("bool", "IsIPv4String(\"1.2.3\")")));
}

TEST(RNScriptBuiltinsTest, StringToBinaryConvertsItsArgumentOnly)
{
    // The argument list holds a reference to s: the argument changes kind, s does not.
    const RNScriptOutcome outcome =
        RNTestEval("string f() { string s; s = \"ab\"; StringToBinary(s); return s + Len(s); }");
    // Had s itself turned binary, the joined text or the length could differ; "ab" followed by its
    // length 2 shows it is still the string.
    EXPECT_EQ("ab2", textOf(outcome));
}
