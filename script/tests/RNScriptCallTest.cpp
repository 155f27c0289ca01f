// Tests of CRNScriptCall: texts read in place and results in kept string storage give what the list form gives.
#include "RNFakeScriptExtend.h"
#include "RNScriptCall.h"
#include "RNScriptException.h"
#include "RNScriptTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace
{
// Kind, id, unit width, bytes in hex and the modified flag of a string (or a value).
std::string describe(const CRNString& str)
{
    std::string strText = std::to_string(str.GetEncoding()) + "/" + std::to_string(str.GetUnitWidth()) + ":";
    for (RN_LONG i = 0; i < str.GetLength(); ++i)
    {
        char szByte[4];
        snprintf(szByte, sizeof(szByte), "%02x", static_cast<unsigned char>(str.GetBuffer()[i]));
        strText += szByte;
    }
    return strText;
}

std::string describe(const CRNVariant& value)
{
    std::string strText = std::to_string(value.GetType());
    if (value.GetType() == RN_VARIANT_STRING)
        strText += " " + describe(value.GetString());
    else
        strText += std::string(" ") + value.AsString(nullptr).GetBuffer();
    return strText + (value.ToDebugString().Find("(is modify)") >= 0 ? " modified" : "");
}

CRNVariant stringValue(const CRNString& str)
{
    CRNVariant value;
    value.SetType(RN_VARIANT_STRING);
    const_cast<CRNString&>(value.GetString()) = str;
    return value;
}

// A string with a zero byte inside, which a copy cuts.
CRNString zeroString()
{
    CRNString str(RN_ENCODING_UTF8);
    str.AppendBytes("ab\0cdefghij", 11);
    return str;
}

// Functions of the call form:
//   "Texts" (any): records GetText of every argument beside AsString of the same argument,
//     after reading all of them, so that each text must outlast the others;
//   "Text" (text, id): answers SetResultText of the text in that id (-2 for none);
//   "String" (text, wide): answers SetResultString of the text, as UTF-16LE when wide is true;
//   "Keep" (value): keeps what the script passes;
//   "ZeroText" (): answers a string that holds a zero byte.
// Each records whether the result was empty and not modified when it started.
class CCallExtend : public IRNScriptExtendIF
{
public:
    CCallExtend()
        : IRNScriptExtendIF(TVariableMap(),
                            TFunctionMap{{CRNString("Texts"), texts},
                                         {CRNString("Text"), text},
                                         {CRNString("String"), string},
                                         {CRNString("Keep"), keep},
                                         {CRNString("ZeroText"), zeroText}},
                            nullptr, nullptr)
    {
    }
    CRNString GetDescription() const override { return CRNString("call forms"); }

    std::vector<std::pair<std::string, std::string>> m_texts;
    std::vector<CRNVariant> m_kept;
    bool m_bFreshResults = true;
    IRNScriptExtendIF* m_pCaller = nullptr;

private:
    static CCallExtend& of(IRNScriptExtendIF* pExtend) { return *static_cast<CCallExtend*>(pExtend); }
    static void begin(IRNScriptExtendIF* pExtend, CRNScriptCall& call)
    {
        if (!call.Result().IsEmpty() || call.Result().ToDebugString().Find("(is modify)") >= 0)
            of(pExtend).m_bFreshResults = false;
        of(pExtend).m_pCaller = call.GetCaller();
    }
    static void texts(IRNScriptExtendIF* pExtend, const CRNString&, CRNScriptCall& call, void*)
    {
        begin(pExtend, call);
        std::vector<const CRNString*> read;
        for (int i = 0; i < call.GetCount(); ++i)
            read.push_back(&call.GetText(i));
        for (int i = 0; i < call.GetCount(); ++i)
            of(pExtend).m_texts.emplace_back(describe(*read[static_cast<size_t>(i)]),
                                             describe(call.GetAt(i).AsString(nullptr)));
    }
    static void text(IRNScriptExtendIF* pExtend, const CRNString&, CRNScriptCall& call, void*)
    {
        begin(pExtend, call);
        call.SetResultText(call.GetText(0).GetBuffer(), static_cast<RNEncodingId>(call.GetAt(1).AsInt(0)));
    }
    static void string(IRNScriptExtendIF* pExtend, const CRNString&, CRNScriptCall& call, void*)
    {
        begin(pExtend, call);
        const CRNString& strText = call.GetText(0);
        call.SetResultString(call.GetAt(1).AsBool(false) ? RNTestWideString(strText.GetBuffer()) : strText);
    }
    static void keep(IRNScriptExtendIF* pExtend, const CRNString&, CRNScriptCall& call, void*)
    {
        begin(pExtend, call);
        CRNVariant scratch;
        of(pExtend).m_kept.emplace_back();
        of(pExtend).m_kept.back().Assign(call.GetAt(0).ResolveReference(scratch));
    }
    static void zeroText(IRNScriptExtendIF* pExtend, const CRNString&, CRNScriptCall& call, void*)
    {
        begin(pExtend, call);
        call.Result().SetType(RN_VARIANT_STRING);
        const_cast<CRNString&>(call.Result().GetString()).AppendBytes("a\0b", 3);
    }
};
} // namespace

// The texts of arguments of every kind, from a script and from a list, are what AsString
// gives: the same bytes, id and unit width.
TEST(RNScriptCallTest, TextsAreWhatAsStringGives)
{
    // The objects come from the fake extension, which passes the calls on to the call forms.
    CRNScriptCollection viaObjects;
    ASSERT_FALSE(RNTestCompile(viaObjects, "void f(string s, string w) { int n; double d; bool b;"
                                           " n = -12; d = 2.5; b = true;"
                                           " Texts(\"abc\", \"\", s, w, n, d, b, Fake.z, Fake.y, 7, s + \"\", s, w); }")
                     .bThrown);
    CCallExtend withFake;
    CRNFakeScriptExtend front(nullptr, &withFake);
    front.AddProperty("z").m_value = stringValue(zeroString());
    front.AddProperty("y").m_value = stringValue(RNTestWideString("wide"));
    const RNScriptOutcome run =
        RNTestRun(viaObjects, "f", {RNTestText("KX-2000 Series"), stringValue(RNTestWideString("ab"))}, &front);
    ASSERT_FALSE(run.bThrown) << run.strMessage;
    ASSERT_EQ(13u, withFake.m_texts.size());
    for (const auto& text : withFake.m_texts)
        EXPECT_EQ(text.second, text.first);
    // The extension that passed the call on is the caller; the machine's calls have none.
    EXPECT_EQ(&front, withFake.m_pCaller);

    // A list holds what a script cannot: texts with zero bytes, references to them, null references.
    CRNVariant plain = RNTestText("Model");
    CRNVariant zero = stringValue(zeroString());
    CRNVariant wide = stringValue(RNTestWideString("xyz"));
    CRNVariant emptyWide = stringValue(CRNString(RN_ENCODING_UTF16LE));
    CRNScriptParams arguments;
    arguments.AddNew()->Assign(plain);
    arguments.AddNew()->Assign(zero);
    arguments.AddNew()->Assign(wide);
    arguments.AddNew()->Assign(emptyWide);
    arguments.AddNew()->SetInt(-5);
    arguments.AddNew()->SetVariantPtr(&plain);
    arguments.AddNew()->SetVariantPtr(&zero);
    arguments.AddNew()->SetVariantPtr(&wide);
    arguments.AddNew()->SetType(RN_VARIANT_VARIANT_PTR);
    arguments.AddNew()->SetObject(&front.AddProperty("z"));
    CCallExtend list;
    ASSERT_TRUE(list.CallFunction("Texts", &arguments, &front, nullptr));
    EXPECT_EQ(&front, list.m_pCaller);
    EXPECT_EQ(&front, arguments.GetContext());
    ASSERT_EQ(10u, list.m_texts.size());
    for (const auto& text : list.m_texts)
        EXPECT_EQ(text.second, text.first);
    EXPECT_TRUE(list.m_bFreshResults && withFake.m_bFreshResults);
}

// Text results, whether they take string storage of an earlier result or not, are what
// SetText and SetString give on an empty value, and the script receives copies of them.
TEST(RNScriptCallTest, TextResultsAreWhatSetTextAndSetStringGive)
{
    const struct
    {
        const char* szText;
        RNEncodingId nEncoding;
    } texts[] = {{"KX-2000 Series", RN_ENCODING_UTF8}, {"", RN_ENCODING_UTF16LE}, {"ab", RN_ENCODING_NONE},
                 {"wide", RN_ENCODING_UTF16LE},         {"", RN_ENCODING_UTF8},    {"Model", RN_ENCODING_ISO_8859_1},
                 {"x", RN_ENCODING_UTF16LE},             {"later", RN_ENCODING_UTF8}};
    std::string strSource = "void f() { int i; for (i = 0; i < 2; i++) {";
    std::vector<std::string> expected;
    for (const auto& t : texts)
    {
        strSource += std::string(" Keep(Text(\"") + t.szText + "\", " + std::to_string(t.nEncoding) + "));";
        strSource += std::string(" Keep(String(\"") + t.szText + "\", " + (t.nEncoding == RN_ENCODING_UTF16LE ? "true" : "false") + "));";
        CRNVariant fromText;
        fromText.SetText(t.szText, t.nEncoding);
        CRNVariant fromString;
        fromString.SetString(t.nEncoding == RN_ENCODING_UTF16LE ? RNTestWideString(t.szText) : CRNString(t.szText));
        for (const CRNVariant* p : {&fromText, &fromString})
        {
            CRNVariant copy;
            copy.Assign(*p);
            expected.push_back(describe(copy));
        }
    }
    strSource += " } Keep(ZeroText()); }";
    CRNScriptCollection scripts;
    ASSERT_FALSE(RNTestCompile(scripts, strSource).bThrown);
    CCallExtend extend;
    const RNScriptOutcome outcome = RNTestRun(scripts, "f", {}, &extend);
    ASSERT_FALSE(outcome.bThrown) << outcome.strMessage;
    ASSERT_EQ(2 * expected.size() + 1, extend.m_kept.size());
    for (size_t i = 0; i < 2 * expected.size(); ++i)
        EXPECT_EQ(expected[i % expected.size()], describe(extend.m_kept[i])) << i;
    // A result with a zero byte reaches the script as its copy, cut at the zero byte.
    EXPECT_EQ("14 72/1:61 modified", describe(extend.m_kept.back()));
    EXPECT_TRUE(extend.m_bFreshResults);

    // On a list, the results are its return value.
    for (const auto& t : texts)
    {
        CRNScriptParams arguments;
        arguments.AddNew()->SetText(t.szText, RN_ENCODING_UTF8);
        arguments.AddNew()->SetInt(t.nEncoding);
        arguments.GetReturnValue()->SetInt(3);
        ASSERT_TRUE(extend.CallFunction("Text", &arguments, nullptr, nullptr));
        CRNVariant fromText;
        fromText.SetText(t.szText, t.nEncoding);
        EXPECT_EQ(describe(fromText), describe(*arguments.GetReturnValue())) << t.szText;
    }
}

TEST(RNScriptCallTest, ArgumentsOutsideTheCallAreRefused)
{
    CRNScriptParams arguments;
    arguments.AddNew()->SetInt(1);
    CRNScriptCall call(arguments);
    EXPECT_EQ(1, call.GetCount());
    for (int nIndex : {-1, 1})
    {
        RNCaught caught = RNCatchOf([&] { call.GetAt(nIndex); });
        EXPECT_EQ("ERNInvalidParamException", caught.strClass) << nIndex;
        caught = RNCatchOf([&] { call.GetText(nIndex); });
        EXPECT_EQ("ERNInvalidParamException", caught.strClass) << nIndex;
    }
}
