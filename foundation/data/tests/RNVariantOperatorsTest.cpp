// The script operators over variants: one table of operator x left kind x right kind.
#include "RNFakeVariantObject.h"
#include "RNTestCaught.h"
#include "RNVariantOperators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <deque>
#include <map>
#include <string>

namespace
{
// Operand notation: "e" empty, "B:1" bool, "c:" char, "b:" byte, "h:" short, "H:" ushort,
// "i:" int, "u:" uint, "l:" long, "L:" ulong, "I:" int64, "U:" uint64, "f:" float,
// "d:" double, "s:" string, "x:" binary (hex digits), "t:" date-time text, "a:" socket
// address host, "r:" a variant reference to the operand that follows, "o:" an object
// holding it, "nr" and "no" a null reference and a null object, "#25" tag 25.
// Results read the same way, "throw" standing for ERNInvalidParamException.
class OperandPool
{
public:
    // Builds one operand from its notation and hands out a reference into the pool, so the caller
    // must not use it after the pool is gone. Nested notation recurses: "r:i:5" first makes the
    // reference variant, then an int variant for it to point to.
    const CRNVariant& make(const std::string& text)
    {
        // The element is added before any recursion, and v stays bound to it while the nested
        // operands are appended behind it.
        m_values.emplace_back();
        CRNVariant& v = m_values.back();
        // The argument is what follows the letter and the colon, so "r:i:5" leaves "i:5" for the
        // next round. Texts of one or two characters, such as "e", "nr" or "s:", leave an empty
        // argument.
        const std::string arg = text.size() > 2 ? text.substr(2) : std::string();
        const char* sz = arg.c_str();
        switch (text[0])
        {
            case 'e':
                break;
            case 'B':
                // Every argument other than "1" reads as false.
                v.SetBool(arg == "1");
                break;
            case 'c':
                v.SetChar(static_cast<int8_t>(atoi(sz)));
                break;
            case 'b':
                v.SetByte(static_cast<uint8_t>(atoi(sz)));
                break;
            case 'h':
                v.SetShort(static_cast<int16_t>(atoi(sz)));
                break;
            case 'H':
                v.SetUShort(static_cast<uint16_t>(atoi(sz)));
                break;
            case 'i':
                // Parsing in 64 bits and narrowing afterwards reads both ends of the range, so
                // "i:-2147483648" arrives as the most negative int.
                v.SetInt(static_cast<int32_t>(strtoll(sz, nullptr, 10)));
                break;
            case 'u':
                // The unsigned parser is needed for values above the signed range, such as
                // "u:4294967295".
                v.SetUInt(static_cast<uint32_t>(strtoull(sz, nullptr, 10)));
                break;
            case 'l':
                v.SetLong(static_cast<RN_LONG>(strtoll(sz, nullptr, 10)));
                break;
            case 'L':
                v.SetULong(static_cast<RN_ULONG>(strtoull(sz, nullptr, 10)));
                break;
            case 'I':
                v.SetInt64(strtoll(sz, nullptr, 10));
                break;
            case 'U':
                v.SetUInt64(strtoull(sz, nullptr, 10));
                break;
            case 'f':
                v.SetFloat(arg == "nan" ? NAN : strtof(sz, nullptr));
                break;
            case 'd':
                v.SetDouble(arg == "nan" ? NAN : strtod(sz, nullptr));
                break;
            case 's':
                // An empty argument still makes a string variant, not an empty one; the row that
                // adds bool true to "s:" relies on that and expects "s:true".
                v.SetText(sz, RN_ENCODING_UTF8);
                break;
            case 'x':
            {
                // Each pair of hex digits becomes one byte, so "x:4142" gives the two bytes of
                // "AB". A digit left over at the end is ignored by the loop bound.
                std::string bytes;
                for (size_t i = 0; i + 1 < arg.size(); i += 2)
                    bytes += static_cast<char>(strtol(arg.substr(i, 2).c_str(), nullptr, 16));
                // The length is passed explicitly because the data may hold zero bytes: "x:0200"
                // has to stay two bytes long.
                v.SetBinaryData(bytes.data(), static_cast<RN_LONG>(bytes.size()));
                break;
            }
            case 't':
            {
                CRNDateTime dt;
                dt.FromString(CRNString(sz));
                v.SetDateTime(dt);
                break;
            }
            case 'a':
            {
                CRNSocketAddress address;
                address.SetHost(sz);
                v.SetSocketAddress(address);
                break;
            }
            case 'r':
                // The cast is well defined because the element behind the const reference was
                // created as a non-const variant in m_values. "r:r:i:9" makes three variants, each
                // reference pointing to the next.
                v.SetVariantPtr(const_cast<CRNVariant*>(&make(arg)));
                break;
            case 'o':
                // The variant keeps a plain pointer to this object, so the object has to stay in
                // the pool as long as the operand is in use.
                m_objects.emplace_back();
                m_objects.back().m_value.Assign(make(arg));
                v.SetObject(&m_objects.back());
                break;
            case 'n':
                // SetType enters the reference kind without giving it a pointer, which is how the
                // null reference and the null object come about.
                v.SetType(text == "nr" ? RN_VARIANT_VARIANT_PTR : RN_VARIANT_OBJECT);
                break;
            case '#':
                // The number starts after one character here, so it is read from text and not from
                // arg. The enumeration has a fixed 32-bit base, which makes a tag such as 25 a
                // valid value without an enumerator.
                v.SetType(static_cast<RNVariantType>(atoi(text.c_str() + 1)));
                break;
            default:
                // The failure is recorded without stopping the test, and the operand stays empty.
                ADD_FAILURE() << "bad operand " << text;
        }
        return v;
    }

private:
    // Both pools are deques because appending leaves the addresses of existing elements unchanged.
    // A vector would move its elements when it grows and break the references handed out and the
    // pointers stored in the variants.
    std::deque<CRNVariant> m_values;
    std::deque<CRNFakeVariantObject> m_objects;
};

// Writes a result in the notation of the operands, so that one text comparison checks kind and
// value together: "i:8" and "l:8" differ although both numbers are 8.
std::string describe(const CRNVariant& v)
{
    // The position of a letter is the number of its kind in RNVariantType: 0 is 'e', 6 is 'i', 8
    // is 'l' and 15 is 'x'. A change to the numbering has to be repeated here.
    static const char s_letters[] = "eBcbhHiulLIUfdsx";
    if (v.IsEmpty())
        return "e";
    const int nType = v.GetType();
    // Kinds from 16 upwards get a question mark, which no expected result in the table starts
    // with, so such a result fails its row.
    const char cLetter = nType < 16 ? s_letters[nType] : '?';
    const CRNString text = v.AsString();
    // Taking the length from the string keeps zero bytes inside the text, so they show up in the
    // comparison.
    return std::string(1, cLetter) + ":" + std::string(text.GetBuffer(), text.GetLength());
}

// The operators come in two signatures, one giving a variant and one a bool, so each has its own
// map and applied looks in one after the other.
typedef CRNVariant (*ValueOperator)(const CRNVariant&, const CRNVariant&);
typedef bool (*TruthOperator)(const CRNVariant&, const CRNVariant&);

// The map is built on the first call and shared by all later ones. The complement is missing from
// it because it takes a single operand.
const std::map<std::string, ValueOperator>& valueOperators()
{
    static const std::map<std::string, ValueOperator> s_map = {
        {"*", RNVariantMultiply},    {"/", RNVariantDivide}, {"+", RNVariantAdd},
        {"-", RNVariantSubtract},    {"%", RNVariantModulo}, {"&", RNVariantBitAnd},
        {"|", RNVariantBitOr},       {"^", RNVariantBitXor}, {"<<", RNVariantShiftLeft},
        {">>", RNVariantShiftRight},
    };
    return s_map;
}

const std::map<std::string, TruthOperator>& truthOperators()
{
    static const std::map<std::string, TruthOperator> s_map = {
        {"<", RNVariantLess},          {"<=", RNVariantLessEqual}, {">", RNVariantGreater},
        {">=", RNVariantGreaterEqual}, {"==", RNVariantEqual},     {"!=", RNVariantNotEqual},
        {"&&", RNVariantLogicalAnd},   {"||", RNVariantLogicalOr},
    };
    return s_map;
}

// Applies the operator; answers the result's notation.
std::string applied(const std::string& op, const CRNVariant& left, const CRNVariant& right)
{
    // The complement is handled before the lookup; the right operand of its rows is built but not
    // passed on.
    if (op == "~")
        return describe(RNVariantBitNot(left));
    auto value = valueOperators().find(op);
    if (value != valueOperators().end())
    {
        // The check works in both directions: a result with a value must carry the modified flag,
        // and an empty result must not.
        const CRNVariant result = value->second(left, right);
        // A new, non-empty result comes from the setters and is marked modified.
        EXPECT_EQ(!result.IsEmpty(), RNModifiedFlag::Of(result)) << op;
        return describe(result);
    }
    auto truth = truthOperators().find(op);
    // A truth value is written without a kind letter, so "1" cannot be confused with a variant
    // result such as "i:1".
    if (truth != truthOperators().end())
        return truth->second(left, right) ? "1" : "0";
    ADD_FAILURE() << "bad operator " << op;
    // No row expects an empty text, so the comparison in the test fails as well and shows the row.
    return "";
}

// The result's notation, or "throw" for the invalid-parameter exception of CRNVariant.
std::string apply(const std::string& op, const CRNVariant& left, const CRNVariant& right)
{
    // The lambda fills this in when the operator returns normally; after an exception it is still
    // empty and is not used.
    std::string strResult;
    RNCaught caught = RNCatchOf([&] { strResult = applied(op, left, right); });
    if (!caught.bThrown)
        return strResult;
    // These checks do not stop the function, so an exception of another class is reported here
    // even though the row that expected "throw" then matches.
    EXPECT_EQ("ERNInvalidParamException", caught.strClass);
    EXPECT_EQ("RNStd", caught.strModule);
    EXPECT_EQ("RNVariant", caught.strFile);
    return "throw";
}

// One row of the table. In {"+", "b:200", "i:100", "b:44"} the left kind is byte, so 200 + 100 =
// 300 wraps to 300 - 256 = 44; with the operands swapped the left kind is int and the result is
// "i:300".
struct Case
{
    const char* szOp;
    const char* szLeft;
    const char* szRight;
    // Holds a variant in operand notation, a bare "1" or "0" for the truth operators, or "throw".
    const char* szResult;
};

// clang-format off
const Case s_cases[] = {
    // Integer arithmetic in the left kind, wrapping at its width.
    {"/", "i:7", "i:2", "i:3"},
    {"/", "i:-7", "i:2", "i:-3"},
    {"%", "i:-7", "i:2", "i:-1"},
    {"%", "i:7", "i:-2", "i:1"},
    {"-", "u:7", "u:9", "u:4294967294"},
    {"+", "b:200", "i:100", "b:44"},
    {"+", "i:100", "b:200", "i:300"},
    {"*", "i:65536", "i:65536", "i:0"},
    {"+", "i:2147483647", "i:1", "i:-2147483648"},
    {"-", "l:-2147483648", "i:1", "l:2147483647"},
    {"*", "H:65535", "H:65535", "H:1"},
    {"*", "h:-32768", "i:-1", "h:-32768"},
    {"+", "c:127", "i:1", "c:-128"},
    {"-", "I:-9223372036854775808", "I:1", "I:9223372036854775807"},
    {"*", "U:18446744073709551615", "i:2", "U:18446744073709551614"},
    {"+", "L:4294967295", "s:1", "L:0"},
    {"/", "u:4294967295", "u:2", "u:2147483647"},
    {"/", "i:-1", "u:2", "i:0"},
    {"%", "b:250", "i:7", "b:5"},
    {"/", "U:18446744073709551615", "U:10", "U:1844674407370955161"},
    {"/", "I:-9223372036854775807", "I:2", "I:-4611686018427387903"},
    // The right operand is converted by the left kind's getter.
    {"+", "b:1", "i:511", "b:0"},
    {"+", "c:0", "d:300.7", "c:44"},
    {"+", "i:5", "s:7", "i:12"},
    {"+", "i:5", "B:1", "i:6"},
    {"*", "i:5", "e", "i:0"},
    {"+", "i:1", "nr", "i:1"},
    {"+", "i:1", "x:0200", "throw"},
    // Division by zero after the conversion, and the most negative 32-bit value by -1.
    {"/", "i:5", "i:0", "throw"},
    {"%", "u:5", "u:0", "throw"},
    {"/", "b:5", "i:256", "throw"},
    {"%", "I:5", "s:0", "throw"},
    {"/", "i:-2147483648", "i:-1", "throw"},
    {"%", "i:-2147483648", "i:-1", "throw"},
    {"/", "l:-2147483648", "s:-1", "throw"},
    {"/", "s:-2147483648", "i:-1", "throw"},
    {"/", "i:-2147483647", "i:-1", "i:2147483647"},
    {"/", "c:-128", "c:-1", "c:-128"},
    {"%", "c:-128", "c:-1", "c:0"},
    {"/", "I:-9223372036854775808", "I:-1", "I:-9223372036854775808"},
    {"%", "I:-9223372036854775808", "I:-1", "I:0"},
    // Bitwise operators.
    {"&", "i:12", "i:10", "i:8"},
    {"|", "i:12", "i:10", "i:14"},
    {"^", "i:12", "i:10", "i:6"},
    {"&", "s:12", "i:10", "l:8"},
    {"^", "U:18446744073709551615", "i:-1", "U:0"},
    // Shifts: modulo 32 up to 32 bits, modulo 256 with everything shifted out at 64.
    {"<<", "i:1", "i:33", "i:2"},
    {"<<", "b:1", "i:8", "b:0"},
    {">>", "c:-8", "i:1", "c:-4"},
    {">>", "b:248", "i:1", "b:124"},
    {"<<", "I:1", "i:40", "I:1099511627776"},
    {"<<", "I:1", "i:64", "I:0"},
    {">>", "I:-8", "i:70", "I:-1"},
    {">>", "I:-8", "i:257", "I:-4"},
    {">>", "U:18446744073709551615", "i:63", "U:1"},
    {">>", "h:-1", "i:20", "h:-1"},
    {"<<", "H:1", "i:16", "H:0"},
    {">>", "i:-2147483648", "i:31", "i:-1"},
    {">>", "u:2147483648", "i:31", "u:1"},
    {"<<", "i:1", "i:-1", "i:-2147483648"},
    {"<<", "i:-1", "i:31", "i:-2147483648"},
    {"<<", "l:3", "d:2.9", "l:12"},
    {"<<", "s:3", "s:2", "l:12"},
    // Floating arithmetic keeps the precision of the left kind.
    {"*", "f:1.5", "i:2", "f:3.0"},
    {"+", "f:16777216", "i:1", "f:16777216.0"},
    {"+", "d:16777216", "i:1", "d:16777217.0"},
    {"-", "d:0.5", "s:0.25", "d:0.25"},
    {"/", "d:1", "i:4", "d:0.25"},
    {"%", "f:1.5", "i:1", "throw"},
    {"&", "d:1", "i:1", "throw"},
    {"<<", "f:1", "i:1", "throw"},
    // Strings: + concatenates anything, the other operators work on long values.
    {"+", "s:5", "i:7", "s:57"},
    {"*", "s:5", "s:7", "l:35"},
    {"-", "s:5", "i:7", "l:-2"},
    {"+", "s:ab", "e", "s:ab"},
    {"+", "s:5", "f:1.5", "s:51.5"},
    {"+", "s:x", "x:4142", "s:xAB"},
    {"+", "s:", "B:1", "s:true"},
    {"+", "i:5", "s:abc", "throw"},
    {"*", "s:abc", "i:1", "throw"},
    {"*", "s:2x", "i:1", "throw"},
    // Empty and unknown left operands give an empty result.
    {"*", "e", "i:5", "e"},
    {"+", "e", "i:5", "e"},
    {"<<", "e", "i:5", "e"},
    {"+", "e", "s:abc", "throw"},
    {"-", "#25", "i:1", "e"},
    // Kinds that take no arithmetic.
    {"*", "B:1", "i:1", "throw"},
    {"+", "B:1", "i:1", "throw"},
    {"+", "x:01", "i:1", "throw"},
    {"+", "t:2010/07/01 09:05:03", "i:1", "throw"},
    {"+", "a:10.0.0.1", "i:1", "throw"},
    // References and objects behave like the value behind them.
    {"+", "r:i:5", "i:1", "i:6"},
    {"+", "r:s:5", "i:7", "s:57"},
    {"+", "o:s:x", "s:y", "s:xy"},
    {"*", "o:d:1.5", "r:i:2", "d:3.0"},
    {"/", "r:r:i:9", "i:2", "i:4"},
    {"+", "nr", "i:1", "e"},
    {"*", "no", "i:1", "e"},
    {"+", "nr", "s:abc", "throw"},
    {"%", "r:f:1", "i:1", "throw"},
    // Ordering comparisons in the left kind.
    {"<", "s:10", "i:9", "1"},
    {"<", "i:10", "s:9", "0"},
    {"<=", "i:5", "i:5", "1"},
    {">", "i:5", "i:5", "0"},
    {">=", "i:5", "i:5", "1"},
    {"<", "i:-1", "u:0", "1"},
    {"<", "u:0", "i:-1", "1"},
    {">", "u:4294967295", "i:-1", "0"},
    {"<", "c:-1", "i:255", "0"},
    {"<=", "c:-1", "i:255", "1"},
    {"<", "U:18446744073709551615", "I:-1", "0"},
    {"<", "I:-1", "U:0", "1"},
    {"<", "d:0.5", "s:0.75", "1"},
    {"<", "f:0.1", "d:0.1", "0"},
    {"<", "d:nan", "d:1", "0"},
    {">=", "d:nan", "d:1", "0"},
    {">", "d:1", "d:nan", "0"},
    {"<=", "f:nan", "f:nan", "0"},
    {"<", "s:abc", "s:abd", "1"},
    {">", "s:b", "s:abc", "1"},
    {"<", "s:ab", "s:abc", "1"},
    {">=", "s:B", "s:a", "0"},
    {"<", "s:5", "i:10", "0"},
    {"<", "a:10.0.0.1", "a:10.0.0.2", "1"},
    {"<=", "a:10.0.0.1", "s:10.0.0.1", "1"},
    {">", "a:10.0.0.9", "x:0A000002", "1"},
    {"<", "r:i:1", "i:2", "1"},
    {">", "o:s:b", "s:a", "1"},
    {"<", "e", "i:1", "0"},
    {">=", "e", "e", "0"},
    {"<=", "nr", "i:1", "0"},
    {"<", "#25", "i:1", "0"},
    {"<", "B:1", "B:0", "throw"},
    {"<", "x:01", "i:1", "throw"},
    {">", "t:2010/07/01 09:05:03", "i:1", "throw"},
    {"<", "r:B:0", "i:1", "throw"},
    // Equality is the left variant's IsEqual, so it is not symmetric.
    {"==", "i:5", "s:05", "1"},
    {"==", "s:05", "i:5", "0"},
    {"!=", "s:05", "i:5", "1"},
    {"==", "i:0", "e", "1"},
    {"==", "e", "i:0", "0"},
    {"==", "r:i:5", "o:s:5", "1"},
    {"!=", "d:nan", "d:nan", "1"},
    // Logical operators combine AsBool (false) of both operands.
    {"&&", "i:1", "s:true", "1"},
    {"&&", "i:1", "e", "0"},
    {"&&", "s:0", "i:1", "0"},
    {"||", "e", "s:yes", "0"},
    {"||", "d:0.1", "e", "1"},
    {"||", "nr", "r:B:1", "1"},
    // The complement (right operand unused).
    {"~", "b:0", "e", "i:-1"},
    {"~", "c:-1", "e", "i:0"},
    {"~", "H:65535", "e", "i:-65536"},
    {"~", "i:5", "e", "i:-6"},
    {"~", "u:0", "e", "u:4294967295"},
    {"~", "l:0", "e", "l:-1"},
    {"~", "L:1", "e", "L:4294967294"},
    {"~", "I:0", "e", "I:-1"},
    {"~", "U:0", "e", "U:18446744073709551615"},
    {"~", "s:5", "e", "l:-6"},
    {"~", "s:abc", "e", "l:-1"},
    {"~", "r:i:0", "e", "i:-1"},
    {"~", "o:b:255", "e", "i:-256"},
    {"~", "f:1", "e", "e"},
    {"~", "d:1", "e", "e"},
    {"~", "B:1", "e", "e"},
    {"~", "e", "e", "e"},
    {"~", "x:00", "e", "e"},
    {"~", "nr", "e", "e"},
};
// clang-format on
} // namespace

TEST(RNVariantOperatorsTest, Table)
{
    // One pool serves the whole table, so the operands of all rows stay alive until the test ends.
    OperandPool pool;
    for (const Case& c : s_cases)
    {
        // Adds the expression, such as "i:7 / i:2", to each failure inside this round, since the
        // rows have no names.
        SCOPED_TRACE(std::string(c.szLeft) + " " + c.szOp + " " + c.szRight);
        const CRNVariant& left = pool.make(c.szLeft);
        const CRNVariant& right = pool.make(c.szRight);
        // The debug text shows the value and the modified flag, so comparing it before and after
        // the call also notices an operator that merely marks its operand.
        const CRNString leftBefore = left.ToDebugString();
        const CRNString rightBefore = right.ToDebugString();
        EXPECT_EQ(c.szResult, apply(c.szOp, left, right));
        // The operands are never changed.
        EXPECT_EQ(0, leftBefore.Compare(left.ToDebugString()));
        EXPECT_EQ(0, rightBefore.Compare(right.ToDebugString()));
    }
}

TEST(RNVariantOperatorsTest, FloatingDivisionByZeroFollowsIeee)
{
    OperandPool pool;
    // The left kind is double, so the division follows floating-point rules. The same operands as
    // ints would throw, as the table shows.
    const CRNVariant inf = RNVariantDivide(pool.make("d:1"), pool.make("d:0"));
    // The strict getter below throws for any other kind, so the test stops here if the kind is
    // wrong.
    ASSERT_EQ(RN_VARIANT_DOUBLE, inf.GetType());
    EXPECT_TRUE(std::isinf(inf.GetDouble()));
    // isinf accepts both infinities; 1 divided by positive zero has to give the positive one.
    EXPECT_GT(inf.GetDouble(), 0);
    // The int 0 is converted to the float kind of the left operand, and 0 / 0 then gives NaN. It
    // is tested with isnan because NaN is unequal to itself.
    const CRNVariant nan = RNVariantDivide(pool.make("f:0"), pool.make("i:0"));
    ASSERT_EQ(RN_VARIANT_FLOAT, nan.GetType());
    EXPECT_TRUE(std::isnan(nan.GetFloat()));
}

TEST(RNVariantOperatorsTest, AssignmentThroughAReferenceSeesTheNewValue)
{
    // The increment of a local variable: v = v + 1 written through its reference.
    CRNVariant local;
    local.SetInt(41);
    CRNVariant reference;
    reference.SetVariantPtr(&local);
    CRNVariant one;
    one.SetInt(1);
    // The sum is finished in a variant of its own before SetValue runs, so reading and writing the
    // same variable do not overlap: 41 is read through the reference, 42 is computed, and 42 is
    // then stored in local.
    reference.SetValue(RNVariantAdd(reference, one));
    EXPECT_EQ(42, local.GetInt());
    // The write went to the variable behind the reference, and the reference itself kept its kind.
    EXPECT_EQ(RN_VARIANT_VARIANT_PTR, reference.GetType());
}
