// Contract tests of IRNScriptExtendIF's dispatch, run against the test extension.
#include "RNFakeScriptExtend.h"
#include "RNScriptCall.h"
#include "RNScriptParams.h"

#include <gtest/gtest.h>

namespace
{
// Handlers are plain functions without an object of their own, so what they saw has to be left in
// globals. The default handler stores how a variable name was split and answers with this
// property, whose address the tests compare. The tests then follow a name through the dispatch:
// split at a dot, offered to the next extension, looked up in the maps, and for variables passed
// to the default handler at the end.
CRNFakeProperty g_default;
std::string g_lastObject;
std::string g_lastMember;

IRNVariantObjectIF* defaultVariable(IRNScriptExtendIF*, const CRNString& strObject,
                                    const CRNString& strMember)
{
    g_lastObject = strObject.GetBuffer();
    g_lastMember = strMember.GetBuffer();
    return &g_default;
}

// An extension asked first: it knows the variable "Fake.front" and the function "Front".
class CFront : public IRNScriptExtendIF
{
public:
    // The maps come from static functions because the base is built before anything of this class
    // exists. The two null arguments mean no default variable handler and no next extension.
    CFront() : IRNScriptExtendIF(variables(), functions(), nullptr, nullptr) {}
    CRNString GetDescription() const override { return CRNString("front"); }
    static CRNFakeProperty s_front;

private:
    static IRNVariantObjectIF* front(IRNScriptExtendIF*, const CRNString&, const CRNString& strMember)
    {
        // Null means "not mine" and lets the extension that asked look in its own map, as
        // "Fake.back" shows.
        return strMember == "front" ? &s_front : nullptr;
    }
    static void frontCall(IRNScriptExtendIF*, const CRNString&, CRNScriptParams* pArguments, void*)
    {
        pArguments->GetReturnValue()->SetInt(5);
    }
    static TVariableMap variables()
    {
        TVariableMap map;
        map[CRNString("Fake")] = front;
        return map;
    }
    static TFunctionMap functions()
    {
        TFunctionMap map;
        map[CRNString("Front")] = frontCall;
        return map;
    }
};
CRNFakeProperty CFront::s_front;
} // namespace

TEST(RNScriptExtendIFTest, VariablesSplitAtTheFirstDot)
{
    CRNFakeScriptExtend extend;
    CRNFakeProperty& property = extend.AddProperty("a.b");
    EXPECT_EQ(&property, extend.GetVariable("Fake.a.b"));
    EXPECT_EQ(nullptr, extend.GetVariable("Fake.a"));
    EXPECT_EQ(nullptr, extend.GetVariable("fake.a.b"));
    // Without a dot the whole name is the member and the object is empty, so the map entry "Fake"
    // does not match. With no default handler the answer is null.
    EXPECT_EQ(nullptr, extend.GetVariable("Fake"));
    EXPECT_EQ(nullptr, extend.GetVariable("Other.a.b"));

    class CWithDefault : public IRNScriptExtendIF
    {
    public:
        CWithDefault() : IRNScriptExtendIF(TVariableMap(), TFunctionMap(), defaultVariable, nullptr) {}
        CRNString GetDescription() const override { return CRNString(); }
    } withDefault;
    EXPECT_EQ(&g_default, withDefault.GetVariable("x.y.z"));
    EXPECT_EQ("x", g_lastObject);
    EXPECT_EQ("y.z", g_lastMember);
    EXPECT_EQ(&g_default, withDefault.GetVariable("plain"));
    EXPECT_EQ("", g_lastObject);
    EXPECT_EQ("plain", g_lastMember);
}

TEST(RNScriptExtendIFTest, FunctionsSplitAtTheLastDotAndClearTheReturnValue)
{
    CRNFakeScriptExtend extend;
    CRNScriptParams arguments;
    arguments.AddNew()->SetInt(7);
    // The preset 99 makes a stale value visible: the handler's result must replace it, and for an
    // unknown function it must be gone.
    arguments.GetReturnValue()->SetInt(99);
    int nContext = 0;
    EXPECT_TRUE(extend.CallFunction("a.b.Record", &arguments, &extend, &nContext));
    EXPECT_EQ((std::vector<std::string>{"a.b:7"}), extend.m_record);
    EXPECT_EQ(&extend, arguments.GetContext());
    EXPECT_EQ(&nContext, extend.m_contexts.back());
    EXPECT_EQ(1, arguments.GetReturnValue()->AsInt(0));

    arguments.GetReturnValue()->SetInt(99);
    // The context is reset so that the check below can tell whether a failed lookup set it. It
    // stays null: a call that finds no handler clears the return value but stores no context.
    arguments.SetContext(nullptr);
    EXPECT_FALSE(extend.CallFunction("Unknown", &arguments, &extend, nullptr));
    EXPECT_TRUE(arguments.GetReturnValue()->IsEmpty());
    EXPECT_EQ(nullptr, arguments.GetContext());
    EXPECT_FALSE(extend.CallFunction("record", &arguments, nullptr, nullptr));
}

TEST(RNScriptExtendIFTest, TheNextExtensionIsAskedFirst)
{
    CFront front;
    CRNFakeScriptExtend extend(nullptr, &front);
    extend.AddProperty("front");
    extend.AddProperty("back");
    EXPECT_EQ(&CFront::s_front, extend.GetVariable("Fake.front"));
    EXPECT_EQ(extend.m_properties["back"].get(), extend.GetVariable("Fake.back"));
    CRNScriptParams arguments;
    EXPECT_TRUE(extend.CallFunction("Front", &arguments, nullptr, nullptr));
    EXPECT_EQ(5, arguments.GetReturnValue()->AsInt(0));
    // The next extension sees this one as the caller.
    EXPECT_EQ(&extend, arguments.GetContext());
    EXPECT_TRUE(extend.CallFunction("Record", &arguments, nullptr, nullptr));
    // The single entry is an empty object and no arguments, so Record ran once, in this extension,
    // after the front one did not know it.
    EXPECT_EQ((std::vector<std::string>{""}), extend.m_record);
}

namespace
{
std::vector<std::string> g_called;

void named(const char* szName, const CRNString& strObject)
{
    // The text before the bar is the object and the text after it the handler that ran, so
    // "a.b.GetC" must leave "a.b|GetC".
    g_called.push_back(std::string(strObject.GetBuffer()) + "|" + szName);
}
// This form receives the argument list, the next two a CRNScriptCall; the map takes either without
// a marker.
void get(IRNScriptExtendIF*, const CRNString& strObject, CRNScriptParams*, void*) { named("Get", strObject); }
void getConst(IRNScriptExtendIF*, const CRNString& strObject, CRNScriptCall&, void*) { named("GetConst", strObject); }
void getC(IRNScriptExtendIF*, const CRNString& strObject, CRNScriptCall&, void*) { named("GetC", strObject); }
void utf8(IRNScriptExtendIF*, const CRNString& strObject, CRNScriptParams*, void*) { named("\xC3\xA9", strObject); }
} // namespace

// Functions of both forms share one map, ordered and found by the bytes of their names:
// names that are prefixes of others, bytes above 0x7F, and what follows the last dot.
TEST(RNScriptExtendIFTest, FunctionsOfBothFormsAreFoundByTheirBytes)
{
    class CNames : public IRNScriptExtendIF
    {
    public:
        CNames()
            : IRNScriptExtendIF(TVariableMap(),
                                TFunctionMap{{CRNString("Get"), get},
                                             {CRNString("GetConst"), getConst},
                                             {CRNString("GetC"), getC},
                                             {CRNString("\xC3\xA9"), utf8}},
                                nullptr, nullptr)
        {
        }
        CRNString GetDescription() const override { return CRNString(); }
    } names;
    g_called.clear();
    // ".Get" has an empty object in front of its last dot and is therefore called like plain
    // "Get".
    for (const char* szName : {"Get", "GetConst", "GetC", "a.b.GetC", "\xC3\xA9", "x.\xC3\xA9", ".Get"})
    {
        CRNScriptParams arguments;
        EXPECT_TRUE(names.CallFunction(szName, &arguments, nullptr, nullptr)) << szName;
    }
    const std::vector<std::string> expected = {"|Get",     "|GetConst",     "|GetC", "a.b|GetC",
                                               "|\xC3\xA9", "x|\xC3\xA9", "|Get"};
    EXPECT_EQ(expected, g_called);
    // Near misses: prefixes of known names, a longer name, other case, an empty name after the
    // last dot, and the first byte of a two-byte character.
    for (const char* szName : {"Ge", "GetCo", "GetConst2", "get", "Get.", "", "\xC3"})
    {
        CRNScriptParams arguments;
        EXPECT_FALSE(names.CallFunction(szName, &arguments, nullptr, nullptr)) << szName;
    }
}
