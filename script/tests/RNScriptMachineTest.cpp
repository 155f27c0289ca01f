// Tests of the script machine: compile-and-run tables, errors and what reaches the caller of Run.
#include "RNFakeScriptExtend.h"
#include "RNLog.h"
#include "RNScriptException.h"
#include "RNScriptMachine.h"
#include "RNScriptTestSupport.h"
#include "RNVariantOperators.h"

#include <gtest/gtest.h>

namespace
{
// Each case names a source, the kind its result must have and the text it must convert to. The
// source is compiled, its function f is run through the test support, and whatever leaves the
// machine comes back as an outcome with value, error code and line. Later tests go beyond such
// tables: they generate scripts in bulk and compare them with the variant operators, or with a
// second spelling that the machine must run step by step. Trace records and the jump limit are
// shared by the whole process, so tests that use them also restore them.
struct ResultCase
{
    const char* szSource;
    // The kind is checked apart from the text because several kinds print alike: the literal 1
    // gives a long, an int variable holding 1 an int.
    RNVariantType eKind;
    const char* szText;
};

// Compiles and runs each source's f and compares the kind and text of its result.
template <size_t N> void expectResults(const ResultCase (&cases)[N])
{
    for (const ResultCase& c : cases)
    {
        const RNScriptOutcome outcome = RNTestEval(c.szSource);
        // A fatal assertion returns from this helper, so the cases after a throwing one are
        // skipped; their values would have nothing to compare.
        ASSERT_FALSE(outcome.bThrown) << c.szSource << ": " << outcome.strMessage;
        EXPECT_EQ(c.eKind, outcome.value.GetType()) << c.szSource;
        EXPECT_STREQ(c.szText, outcome.value.AsString(nullptr).GetBuffer()) << c.szSource;
    }
}

// The trace records of exceptions written while a call runs.
std::vector<std::string> g_records;
void recordSink(const RNLogRecord& record)
{
    // The text is taken by its stated length and copied, so it stays readable after the log call
    // has returned.
    if (record.nKind == RN_LOG_TYPE_EXCEPTION)
        g_records.push_back(std::string(record.szText, static_cast<size_t>(record.nTextLength)));
}

// Tracing lasts as long as this object. It has to be created before the run whose records are
// wanted, and the records remain in g_records after it ends, until the next one clears them.
struct TraceOn
{
    TraceOn()
    {
        g_records.clear();
        // The sink is in place before logging is switched on, and the destructor switches logging
        // off before removing it, so no record is written in between without the sink.
        RNLogSetSink(recordSink);
        g_bLogEnable = true;
    }
    ~TraceOn()
    {
        g_bLogEnable = false;
        RNLogSetSink(nullptr);
    }
};
} // namespace

// A returned value keeps the kind of its expression and is not converted to the declared return
// type: "int f() { return 1; }" yields a long, and 0xFF & 0x0F an unsigned long.
TEST(RNScriptMachineTest, Results)
{
    // Some results follow from the grouping: 10 - 4 + 3 is 10 - 7 = 3, and 24 / 4 * 2 is 24 / 8 =
    // 3. In x = y = 3, x first takes y's 7 and then 3, while y keeps 7. Arithmetic stays in the
    // left operand's kind, so byte 200 + 100 wraps to 300 - 256 = 44. Comparisons follow the left
    // side too: "10" < 9 compares texts and holds, 10 < "9" compares numbers and does not.
    const ResultCase cases[] = {
        {"int f() { return 1; }", RN_VARIANT_LONG, "1"},
        {"int f() { int x; x = 5; return x; }", RN_VARIANT_INT, "5"},
        {"bool f() { return !1; }", RN_VARIANT_BOOL, "false"},
        {"bool f() { return !0; }", RN_VARIANT_BOOL, "true"},
        {"bool f() { return !!5; }", RN_VARIANT_BOOL, "true"},
        {"int f() { int a; a = 3; return - -a; }", RN_VARIANT_INT, "3"},
        {"int f() { int a; a = 3; return -a * 2; }", RN_VARIANT_INT, "-6"},
        {"bool f() { int a; a = 3; return ! -a; }", RN_VARIANT_BOOL, "false"},
        {"int f() { return 10 - 4 + 3; }", RN_VARIANT_LONG, "3"},
        {"int f() { return 24 / 4 * 2; }", RN_VARIANT_LONG, "3"},
        {"int f() { return 7 % 4; }", RN_VARIANT_LONG, "3"},
        {"int f() { return 1 << 4 | 1; }", RN_VARIANT_LONG, "17"},
        {"uint f() { return 0xFF & 0x0F; }", RN_VARIANT_ULONG, "15"},
        {"int f() { return ~0; }", RN_VARIANT_LONG, "-1"},
        {"double f() { return 1.5 * 2; }", RN_VARIANT_DOUBLE, "3.0"},
        {"double f() { double d; d = 1; return d / 4; }", RN_VARIANT_DOUBLE, "0.25"},
        {"string f() { return \"AB\"; }", RN_VARIANT_STRING, "AB"},
        {"string f() { return \"a\" + 1 + \"b\"; }", RN_VARIANT_STRING, "a1b"},
        {"string f() { string s; s = \"x\"; s = s + s; return s + \"y\"; }", RN_VARIANT_STRING, "xxy"},
        {"int f() { return 5 + \"7\"; }", RN_VARIANT_LONG, "12"},
        {"byte f() { byte b; b = 200; return b + 100; }", RN_VARIANT_BYTE, "44"},
        {"uint f() { uint u; u = 7; return u - 9; }", RN_VARIANT_UINT, "4294967294"},
        {"int f() { int x; int y; y = 7; x = y = 3; return x; }", RN_VARIANT_INT, "3"},
        {"int f() { int x; int y; y = 7; x = y = 3; return y; }", RN_VARIANT_INT, "7"},
        {"int f() { int i; for (i = 0; i < 3; i++) { } return i; }", RN_VARIANT_INT, "3"},
        {"int f() { int i; int x; x = 0; for (i = 0; ; i++) { x = i; break; } return x; }", RN_VARIANT_INT,
         "1"},
        {"int f() { int i; int s; s = 0; for (i = 0; i < 10; i++) { if (i == 5) { break; } s = s + i; } "
         "return s; }",
         RN_VARIANT_INT, "10"},
        {"int f() { int i; i = 5; return i++; }", RN_VARIANT_INT, "5"},
        {"int f() { int i; i = 5; i++; return ++i; }", RN_VARIANT_INT, "7"},
        {"int f() { int i; i = 5; i--; return --i; }", RN_VARIANT_INT, "3"},
        {"int f() { if (1 < 2) { return 1; } else if (2 < 3) { return 2; } return 3; }", RN_VARIANT_LONG,
         "1"},
        {"int f() { if (1 > 2) { return 1; } else if (2 < 3) { return 2; } return 3; }", RN_VARIANT_LONG,
         "2"},
        {"int f() { if (1 > 2) { return 1; } else { return 4; } return 3; }", RN_VARIANT_LONG, "4"},
        {"bool f() { return 1 < 2 && 2 < 1; }", RN_VARIANT_BOOL, "false"},
        {"bool f() { return 1 < 2 || 2 < 1; }", RN_VARIANT_BOOL, "true"},
        {"bool f() { return \"10\" < 9; }", RN_VARIANT_BOOL, "true"},
        {"bool f() { return 10 < \"9\"; }", RN_VARIANT_BOOL, "false"},
        {"bool f() { return 5 == \"05\"; }", RN_VARIANT_BOOL, "true"},
        {"bool f() { return NULL == 0; }", RN_VARIANT_BOOL, "false"},
        {"int f() { int x; x = \"12\"; return x; }", RN_VARIANT_INT, "12"},
        {"int f() { return Len(\"abc\"); }", RN_VARIANT_INT, "3"},
        {"void f() { int x; x = 1; }", RN_VARIANT_EMPTY, ""},
        {"int f() { int x; int x2; x = 2; { x2 = x * x; } return x2; }", RN_VARIANT_INT, "4"},
    };
    expectResults(cases);
}

TEST(RNScriptMachineTest, ParametersAreConvertedCopies)
{
    const char* szSource = "int f(int a) { return a; }";
    const RNScriptOutcome converted = RNTestEval(szSource, {RNTestText("12")});
    ASSERT_FALSE(converted.bThrown);
    // The text "12" arrives as an int because the parameter's type decides, not the kind the
    // caller passed.
    EXPECT_EQ(RN_VARIANT_INT, converted.value.GetType());
    EXPECT_EQ(12, converted.value.AsInt(0));
    // Both too few and too many arguments are refused. The check comes before the first
    // instruction, so the line is 0 and the caller of Run sees this code itself, not the
    // unexpected error used for failures inside running code.
    for (const std::vector<CRNVariant>& arguments :
         {std::vector<CRNVariant>{}, std::vector<CRNVariant>{RNTestInt(1), RNTestInt(2)}})
    {
        const RNScriptOutcome outcome = RNTestEval(szSource, arguments);
        EXPECT_EQ(RN_SCRIPT_PARAMS_COUNT_ERROR, outcome.nCode);
        EXPECT_EQ(0, outcome.nLine);
        EXPECT_EQ("s.txt", outcome.strScriptName);
    }
    // A script changing its parameter leaves the caller's variable alone.
    const RNScriptOutcome byValue =
        RNTestEval("int g(int a) { a = 9; return a; } int f() { int x; x = 1; g(x); return x; }");
    EXPECT_EQ(1, byValue.value.AsInt(0));
}

TEST(RNScriptMachineTest, ScriptsCallEachOtherAndRecurse)
{
    const char* szFib = "int fib(int n) { if (n < 2) { return n; } return fib(n - 1) + fib(n - 2); }"
                        "int f(int n) { return fib(n); }";
    // fib(15) is 610. Two calls in one expression need the first result kept while the second call
    // runs, so mixed-up frames would change the sum.
    const RNScriptOutcome outcome = RNTestEval(szFib, {RNTestInt(15)});
    ASSERT_FALSE(outcome.bThrown) << outcome.strMessage;
    EXPECT_EQ(610, outcome.value.AsInt(0));
    // The run of a list twice finds the return value cleared.
    CRNScriptCollection scripts;
    ASSERT_FALSE(RNTestCompile(scripts, "void f() { }").bThrown);
    CRNScriptParams params;
    // A leftover from an earlier call. f is void and stores nothing, so an empty return value
    // afterwards can come just from the clearing done by Run.
    params.GetReturnValue()->SetInt(4);
    scripts.Find("f")->Run(&params, &scripts, nullptr, nullptr);
    EXPECT_TRUE(params.GetReturnValue()->IsEmpty());
}

TEST(RNScriptMachineTest, ScriptCallsConvertArgumentsAndReturnValues)
{
    // The wrapped values by hand: 300 - 1 = 299 becomes byte 43, 40000 becomes short 40000 - 65536
    // = -25536, and 0 - 1 becomes the largest uint. In the nested call g(9, 2) gives 7 and the
    // outer one 7 - 20 = -13, which also shows that the inner call leaves the outer call's
    // arguments in order.
    const ResultCase cases[] = {
        // Integer expressions handed to parameters of narrower or other kinds.
        {"byte g(byte b) { return b; } int f() { int n; n = 300; return g(n - 1); }", RN_VARIANT_BYTE, "43"},
        {"bool g(bool b) { return b; } bool f() { int n; n = 3; return g(n - 1); }", RN_VARIANT_BOOL, "true"},
        {"short g(short s) { return s; } int f() { int n; n = 40000; return g(n + 0); }", RN_VARIANT_SHORT,
         "-25536"},
        {"uint g(uint u) { return u; } uint f() { int n; n = 0; return g(n - 1); }", RN_VARIANT_UINT,
         "4294967295"},
        {"double g(double d) { return d / 2; } double f() { double x; x = 3; return g(x - 1); }",
         RN_VARIANT_DOUBLE, "1.0"},
        {"int g(int a, int b) { return a - b; } int f() { int n; n = 10; return g(g(n - 1, 2), n * 2); }",
         RN_VARIANT_INT, "-13"},
        {"int g(int a) { return a; } int f() { return g(\"12\") + 1; }", RN_VARIANT_INT, "13"},
        // Texts returned through recursive calls.
        {"string g(int n) { if (n == 0) { return \"\"; } return g(n - 1) + \"ab\"; } string f() { return "
         "g(3); }",
         RN_VARIANT_STRING, "ababab"},
    };
    expectResults(cases);
}

TEST(RNScriptMachineTest, LocalsStartFreshInEveryRun)
{
    // What an unset int holds is not fixed here. This first run supplies the reference, and the
    // later runs must give the same kind and text.
    const RNScriptOutcome fresh = RNTestEval("int f() { int x; return x; }");
    ASSERT_FALSE(fresh.bThrown) << fresh.strMessage;
    // A local set in one run, or by another script run at the same depth, is not seen by the next.
    CRNScriptCollection scripts;
    ASSERT_FALSE(RNTestCompile(scripts, "int f(int set) { int x; if (set) { x = 5; } return x; }"
                                        "int g() { int x; x = 7; return x; } int h() { int x; return x; }"
                                        "int k() { g(); return h(); }")
                     .bThrown);
    // Sets x to 5, so that the next run of f, with set = 0, would show the 5 if locals were kept
    // between runs. In k, g leaves 7 in a local at the depth where h then runs with an unset one.
    EXPECT_EQ(5, RNTestRun(scripts, "f", {RNTestInt(1)}).value.AsInt(0));
    for (const RNScriptOutcome& outcome : {RNTestRun(scripts, "f", {RNTestInt(0)}), RNTestRun(scripts, "k")})
    {
        ASSERT_FALSE(outcome.bThrown) << outcome.strMessage;
        EXPECT_EQ(fresh.value.GetType(), outcome.value.GetType());
        EXPECT_STREQ(fresh.value.AsString(nullptr).GetBuffer(), outcome.value.AsString(nullptr).GetBuffer());
    }
}

TEST(RNScriptMachineTest, RecursionStopsAtTheDepthLimit)
{
    // g has no way to stop, so the run can end just through the depth limit, which must surface as
    // an ordinary script error.
    const RNScriptOutcome outcome = RNTestEval("int g(int n) { return g(n + 1); } int f() { return g(0); }");
    ASSERT_TRUE(outcome.bThrown);
    EXPECT_EQ(RN_SCRIPT_UNEXPECTED_ERROR, outcome.nCode);
    // Deep but bounded recursion still works.
    const RNScriptOutcome deep = RNTestEval(
        "int g(int n) { if (n == 0) { return 0; } return 1 + g(n - 1); } int f() { return g(200); }");
    ASSERT_FALSE(deep.bThrown) << deep.strMessage;
    EXPECT_EQ(200, deep.value.AsInt(0));
    // The limit also holds for scripts that an extension runs from inside a script.
    CRNScriptCollection scripts;
    ASSERT_FALSE(RNTestCompile(scripts, "int f() { return RunScript(\"f\"); }").bThrown);
    // Here f re-enters the machine through the extension, one new run per level. Counting depth
    // separately for each run would let this go on without end.
    CRNFakeScriptExtend extend(&scripts);
    EXPECT_EQ(RN_SCRIPT_UNEXPECTED_ERROR, RNTestRun(scripts, "f", {}, &extend).nCode);
}

TEST(RNScriptMachineTest, RunErrorsReachTheCallerAsUnexpectedErrorWithTheLine)
{
    struct ErrorCase
    {
        const char* szSource;
        long nLine;
        const char* szInnerError;
    };
    const ErrorCase cases[] = {
        {"void f() {\n y = 1;\n}", 2, "NO_VARIABLE_ERROR(3004)"},
        {"void f() {\n Nothing();\n}", 2, "NO_FUNCTION_ERROR(3005)"},
        {"void f() {\n int x;\n x = \"abc\" * 1 - x;\n}", 3, "ERNInvalidParamException"},
        {"void f() {\n Mid(\"a\");\n}", 2, "PARAMS_COUNT_ERROR(3001)"},
        {"void f() {\n int x;\n x = 1;\n x = 1 / 0;\n}", 4, "ERNInvalidParamException"},
        {"int g() { y = 1; return 1; }\nvoid f() {\n\n g();\n}", 4, "NO_VARIABLE_ERROR(3004)"},
        {"int g(int a) { return a; }\nvoid f() {\n g(1, 2);\n}", 3, "PARAMS_COUNT_ERROR(3001)"},
    };
    for (const ErrorCase& c : cases)
    {
        // Created before the evaluation and still alive while the records are read, so they belong
        // to this case alone.
        TraceOn trace;
        const RNScriptOutcome outcome = RNTestEval(c.szSource);
        ASSERT_TRUE(outcome.bThrown) << c.szSource;
        EXPECT_EQ("ERNScriptException", outcome.strClass);
        EXPECT_EQ(RN_SCRIPT_UNEXPECTED_ERROR, outcome.nCode) << c.szSource;
        EXPECT_EQ(c.nLine, outcome.nLine) << c.szSource;
        EXPECT_EQ("s.txt", outcome.strScriptName);
        // The position of the cause among the records is left open, since a failure in a nested
        // call can write more than one.
        bool bFound = false;
        for (const std::string& strRecord : g_records)
            bFound = bFound || strRecord.find(c.szInnerError) != std::string::npos;
        EXPECT_TRUE(bFound) << c.szSource;
    }
}

TEST(RNScriptMachineTest, ScriptWithoutImageIsNoCode)
{
    CRNScript script;
    CRNScriptCollection scripts;
    CRNScriptParams params;
    RNScriptOutcome outcome = RNTestOutcomeOf([&] { script.Run(&params, &scripts, nullptr, nullptr); });
    EXPECT_EQ(RN_SCRIPT_NO_CODE, outcome.nCode);
    EXPECT_EQ(0, outcome.nLine);
}

TEST(RNScriptMachineTest, CallOrderBuiltinThenScriptThenExtension)
{
    CRNScriptCollection scripts;
    ASSERT_FALSE(RNTestCompile(scripts, "int Len(string s) { return 99; }"
                                        "int Echo(int a) { return 42; }"
                                        "int f() { return Len(\"ab\") * 100 + Echo(1); }"
                                        "int g() { return mid(\"ab\", 1); }")
                     .bThrown);
    CRNFakeScriptExtend extend(&scripts);
    const RNScriptOutcome outcome = RNTestRun(scripts, "f", {}, &extend);
    ASSERT_FALSE(outcome.bThrown) << outcome.strMessage;
    // 242 is 2 * 100 + 42. The built-in Len measured "ab" although a script named Len would return
    // 99, and the script Echo returned 42 where the extension's Echo would have handed back 1.
    EXPECT_EQ(242, outcome.value.AsInt(0));
    // 'mid' is no built-in; nothing provides it.
    EXPECT_EQ(RN_SCRIPT_UNEXPECTED_ERROR, RNTestRun(scripts, "g", {}, &extend).nCode);
}

TEST(RNScriptMachineTest, ExtensionVariablesAndFunctions)
{
    CRNScriptCollection scripts;
    ASSERT_FALSE(RNTestCompile(scripts, "int f() { Fake.a.b = Fake.c + 1; Record(Fake.a.b, \"x\");"
                                        " Dev.Sub.Record(1); return Echo(Fake.c); }"
                                        "void g() {\n\n Fail();\n}"
                                        "void h() {\n Fake.Throw = 1;\n}")
                     .bThrown);
    CRNFakeScriptExtend extend(&scripts);
    extend.AddProperty("a.b").m_value.SetInt(0);
    extend.AddProperty("c").m_value.SetInt(41);
    int nContext = 0;
    CRNScriptParams params;
    scripts.Find("f")->Run(&params, &scripts, &extend, &nContext);
    EXPECT_EQ(41, params.GetReturnValue()->AsInt(0));
    // The assignment went through the property object itself: 41 + 1 is readable from outside the
    // script after the run.
    EXPECT_EQ(42, extend.m_properties["a.b"]->m_value.AsInt(0));
    EXPECT_EQ(RN_VARIANT_INT, extend.m_properties["a.b"]->m_value.GetType());
    // The first entry also shows that Record read the property after the assignment, as it
    // received 42. The second has the object name "Dev.Sub", everything before the last dot.
    EXPECT_EQ((std::vector<std::string>{"42,x", "Dev.Sub:1"}), extend.m_record);
    // The machine hands its context on unchanged.
    EXPECT_EQ((std::vector<void*>{&nContext, &nContext}), extend.m_contexts);

    // The extension's own errors get the script's name and line in their trace record.
    for (const char* szFunction : {"g", "h"})
    {
        TraceOn trace;
        const RNScriptOutcome failed = RNTestRun(scripts, szFunction, {}, &extend);
        EXPECT_EQ(RN_SCRIPT_UNEXPECTED_ERROR, failed.nCode);
        const long nLine = szFunction[0] == 'g' ? 3 : 5;
        EXPECT_EQ(nLine, failed.nLine);
        // The extension's own exception is recorded first and the error that leaves Run
        // afterwards. The first record is the one that must carry the name and line.
        ASSERT_GE(g_records.size(), 2u);
        EXPECT_NE(std::string::npos,
                  g_records[0].find("Script name=s.txt: Script line=" + std::to_string(nLine)))
            << g_records[0];
    }
}

TEST(RNScriptMachineTest, ObjectParametersKeepObjectReferences)
{
    CRNScriptCollection scripts;
    // An object parameter is the exception to copied arguments: o refers to the property itself,
    // so the assignment in set must write 7 into Fake.p.
    ASSERT_FALSE(
        RNTestCompile(scripts, "int set(object o) { o = 7; return 1; } int f() { return set(Fake.p); }")
            .bThrown);
    CRNFakeScriptExtend extend(&scripts);
    extend.AddProperty("p").m_value.SetInt(1);
    ASSERT_FALSE(RNTestRun(scripts, "f", {}, &extend).bThrown);
    EXPECT_EQ(7, extend.m_properties["p"]->m_value.AsInt(0));
}

TEST(RNScriptMachineTest, LoopsDoNotGrowTheStack)
{
    // A million statements in a loop leave no leftovers behind.
    const RNScriptOutcome outcome = RNTestEval(
        "int f() { int i; int s; s = 0; for (i = 0; i < 1000000; i++) { s = s + 1; s; s; } return s; }");
    ASSERT_FALSE(outcome.bThrown) << outcome.strMessage;
    EXPECT_EQ(1000000, outcome.value.AsInt(0));
}

TEST(RNScriptMachineTest, CommonSequencesGiveTheResultsOfTheirSteps)
{
    // Loops and assignments the machine carries out at once for integers, and step by step
    // for other kinds or for variables of the extension.
    const ResultCase cases[] = {
        {"int f() { double d; int n; n = 0; for (d = 0; d < 2.5; d++) { n = n + 1; } return n; }",
         RN_VARIANT_INT, "3"},
        {"int f() { byte b; int n; n = 0; for (b = 250; b != 4; b++) { n = n + 1; } return n; }",
         RN_VARIANT_INT, "10"},
        {"int f() { int i; int c; c = 0; for (i = 10; i > 0; i--) { c = c + 2; } return c; }", RN_VARIANT_INT,
         "20"},
        {"int f() { int a; a = 7; a = a * 3; return a; }", RN_VARIANT_INT, "21"},
        {"uint f() { uint u; u = 3; u = u - 5; return u; }", RN_VARIANT_UINT, "4294967294"},
        {"short f() { short s; s = 32767; s = s + 1; return s; }", RN_VARIANT_SHORT, "-32768"},
        {"bool f() { bool b; int x; x = 2; b = x - 2; return b; }", RN_VARIANT_BOOL, "false"},
        {"bool f() { bool b; int x; x = 2; b = x - 1; return b; }", RN_VARIANT_BOOL, "true"},
        {"int f() { int x; byte b; b = 255; x = b + 1; return x; }", RN_VARIANT_INT, "0"},
        {"string f() { string s; int i; s = \"\"; for (i = 0; i < 3; i++) { s = s + i; } return s; }",
         RN_VARIANT_STRING, "012"},
        {"int f() { int x; x = 5; if (x < Fake.c) { return 1; } return 0; }", RN_VARIANT_LONG, "1"},
        {"int f() { int x; x = Fake.c - 2; return x; }", RN_VARIANT_INT, "7"},
        {"bool f() { int x; x = 1; if (x < 2) { } return x < 0; }", RN_VARIANT_BOOL, "false"},
    };
    // Has no scripts of its own; it serves the two cases that read Fake.c.
    CRNFakeScriptExtend extend;
    extend.AddProperty("c").m_value.SetInt(9);
    for (const ResultCase& c : cases)
    {
        const RNScriptOutcome outcome = RNTestEval(c.szSource, {}, &extend);
        ASSERT_FALSE(outcome.bThrown) << c.szSource << ": " << outcome.strMessage;
        EXPECT_EQ(c.eKind, outcome.value.GetType()) << c.szSource;
        EXPECT_STREQ(c.szText, outcome.value.AsString(nullptr).GetBuffer()) << c.szSource;
    }
}

TEST(RNScriptMachineTest, JumpLimitEndsEndlessRuns)
{
    // The limit is a static setting that applies to later runs as well. The outcomes are therefore
    // gathered first and compared after it has been set back to 0, which means no limit.
    CRNScriptMachine::SetJumpLimit(1000);
    const RNScriptOutcome endless = RNTestEval("void f() { for (;;) { } }");
    // Ten passes must fit under 1000, which shows that the limit stops long runs and not loops as
    // such.
    const RNScriptOutcome bounded = RNTestEval("int f() { int i; for (i = 0; i < 10; i++) { } return i; }");
    // Texts count too: a few doublings exceed the limit long before the loop's jumps do.
    const RNScriptOutcome doubling = RNTestEval(
        "int f() { string s; int i; s = \"x\"; for (i = 0; i < 30; i++) { s = s + s; } return Len(s); }");
    // The text grows 32-fold, then Len measures it 100 times, so reading a text has to count as
    // work just as building one does.
    const RNScriptOutcome scanning = RNTestEval(
        "int f() { string s; int i; s = \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\";"
        " for (i = 0; i < 5; i++) { s = s + s; } for (i = 0; i < 100; i++) { Len(s); } return 1; }");
    // A spent limit stays spent when an extension catches the failure of an inner run.
    CRNScriptCollection scripts;
    // TryScript swallows the failure of loop, and f itself makes only 3 passes. If the inner run's
    // count were forgotten, f would finish and return 3; instead it must fail too.
    ASSERT_FALSE(RNTestCompile(
                     scripts, "void loop() { for (;;) { } }"
                              "int f() { int i; for (i = 0; i < 3; i++) { TryScript(\"loop\"); } return i; }")
                     .bThrown);
    CRNFakeScriptExtend extend(&scripts);
    const RNScriptOutcome caught = RNTestRun(scripts, "f", {}, &extend);
    CRNScriptMachine::SetJumpLimit(0);
    EXPECT_EQ(RN_SCRIPT_UNEXPECTED_ERROR, caught.nCode);
    EXPECT_EQ(RN_SCRIPT_UNEXPECTED_ERROR, endless.nCode);
    EXPECT_EQ(10, bounded.value.AsInt(0));
    EXPECT_EQ(RN_SCRIPT_UNEXPECTED_ERROR, doubling.nCode);
    EXPECT_EQ(RN_SCRIPT_UNEXPECTED_ERROR, scanning.nCode);
    // Without a limit the same text work completes.
    EXPECT_EQ(
        1, RNTestEval("int f() { string s; int i; s = \"x\"; for (i = 0; i < 5; i++) { Len(s); } return 1; }")
               .value.AsInt(0));
}

namespace
{
// Gives the same characters in the wide encoding, so that a comparison can meet two texts whose
// units differ in size. Meant for plain ASCII input.
CRNVariant wideText(const char* szAscii)
{
    CRNVariant value;
    value.SetString(RNTestWideString(szAscii));
    return value;
}

// An extension whose "Probe" records what each call finds in its argument list, whose
// "Mangle" leaves the list changed as a careless handler might, and whose "ZeroText"
// answers a string that holds a zero byte.
class CProbeExtend : public IRNScriptExtendIF
{
public:
    CProbeExtend()
        : IRNScriptExtendIF(TVariableMap(),
                            TFunctionMap{{CRNString("Probe"), probe},
                                         {CRNString("Mangle"), mangle},
                                         {CRNString("ZeroText"), zeroText}},
                            nullptr, nullptr)
    {
    }
    CRNString GetDescription() const override { return CRNString("probe"); }
    std::vector<std::string> m_seen;

private:
    static void probe(IRNScriptExtendIF* pExtend, const CRNString&, CRNScriptParams* pArguments, void*)
    {
        // A line reads: number of arguments, kind of the return value, then for each argument its
        // kind, the encoding for strings, the text and the modified flag. The return value is read
        // before this handler writes its own.
        std::string strLine = std::to_string(pArguments->GetCount()) + " return " +
                              std::to_string(pArguments->GetReturnValue()->GetType());
        for (int i = 0; i < pArguments->GetCount(); ++i)
        {
            const CRNVariant& argument = *pArguments->GetAt(i);
            strLine += " | " + std::to_string(argument.GetType());
            if (argument.GetType() == RN_VARIANT_STRING)
                strLine += " " + std::to_string(argument.GetString().GetEncoding());
            strLine += std::string(" ") + argument.AsString(nullptr).GetBuffer();
            // The flag is taken from the debug text, so its wording there is part of what this
            // test relies on.
            if (argument.ToDebugString().Find("(is modify)") >= 0)
                strLine += " modified";
        }
        static_cast<CProbeExtend*>(pExtend)->m_seen.push_back(strLine);
        // Leaves something behind on purpose: the next call must find the return value empty
        // again, or its line would not say "return 0".
        pArguments->GetReturnValue()->SetText("r", RN_ENCODING_UTF8);
    }
    static void mangle(IRNScriptExtendIF*, const CRNString&, CRNScriptParams* pArguments, void*)
    {
        // Leaves two arguments where the call brought one, and a return value, so a reused list
        // that is not fully reset shows in the next probe.
        pArguments->RemoveAll();
        pArguments->AddNew()->SetInt(1);
        pArguments->AddNew()->SetInt(2);
        pArguments->GetReturnValue()->SetInt(9);
    }
    static void zeroText(IRNScriptExtendIF*, const CRNString&, CRNScriptParams* pArguments, void*)
    {
        CRNVariant* pResult = pArguments->GetReturnValue();
        // The type is set first so that there is a string to append to. The explicit length of 3
        // carries the zero byte and the b behind it, which a plain C string would cut off.
        pResult->SetType(RN_VARIANT_STRING);
        const_cast<CRNString&>(pResult->GetString()).AppendBytes("a\0b", 3);
    }
};
} // namespace

// Text comparisons in every form the machine carries out on its own: a variable with a
// literal or another variable before a jump, a plain comparison and a call's result. Each
// gives the variant operator's answer on the same values, for texts of both unit widths.
TEST(RNScriptMachineTest, TextComparisonsGiveTheVariantOperatorsAnswers)
{
    const char* const szOperators[] = {"<", ">", "<=", ">=", "==", "!="};
    // Must stay in step with the operators above: index o selects both the spelling put into the
    // script and the function that gives the expected answer.
    bool (*const pfnOperators[])(const CRNVariant&, const CRNVariant&) = {
        RNVariantLess, RNVariantGreater, RNVariantLessEqual, RNVariantGreaterEqual, RNVariantEqual, RNVariantNotEqual};
    // Chosen for the edges of text order: empty, upper and lower case, a prefix of another text,
    // texts that differ in the last byte, and a character outside ASCII. They are pasted between
    // quotes below, so none may contain a quote or a backslash.
    const char* const szTexts[] = {"", "a", "A", "ab", "abc", "abd", "b", "\xC3\xA9", "KX-2000 Series"};
    std::vector<CRNVariant> values;
    for (const char* szText : szTexts)
        values.push_back(RNTestText(szText));
    for (const char* szText : {"", "a", "ab", "abd"})
        values.push_back(wideText(szText));

    // One source holds all variants, named by form, operator and literal: "l1_3" compares s >
    // "ab". The form v jumps on two variables, p returns the comparison, c compares a call's
    // result with a variable, and l and e compare a variable or a call's result with a literal.
    std::string strSource;
    for (size_t o = 0; o < 6; ++o)
    {
        const std::string strOp = szOperators[o];
        const std::string strN = std::to_string(o);
        strSource += "bool v" + strN + "(string s, string t) { if (s " + strOp + " t) { return true; } return false; }\n";
        strSource += "bool p" + strN + "(string s, string t) { return s " + strOp + " t; }\n";
        strSource += "bool c" + strN + "(string s, string t) { return Echo(s) " + strOp + " t; }\n";
        for (size_t l = 0; l < sizeof(szTexts) / sizeof(szTexts[0]); ++l)
        {
            strSource += "bool l" + strN + "_" + std::to_string(l) + "(string s, string t) { if (s " + strOp + " \"" +
                         szTexts[l] + "\") { return true; } return false; }\n";
            strSource += "bool e" + strN + "_" + std::to_string(l) + "(string s, string t) { if (Echo(s) " + strOp +
                         " \"" + szTexts[l] + "\") { return true; } return false; }\n";
        }
    }
    CRNScriptCollection scripts;
    ASSERT_FALSE(RNTestCompile(scripts, strSource).bThrown);
    CRNFakeScriptExtend extend(&scripts);

    for (const CRNVariant& s : values)
    {
        // The parameters are converted copies, and a call's result a copy again.
        CRNVariant left;
        // The expected side has to go through the same conversion as the parameter, since the
        // operators could otherwise be asked about a value the script does not see.
        left.ConvertTo(RN_VARIANT_STRING, s);
        CRNVariant echoed;
        echoed.Assign(left);
        for (size_t o = 0; o < 6; ++o)
        {
            const std::string strN = std::to_string(o);
            for (size_t l = 0; l < sizeof(szTexts) / sizeof(szTexts[0]); ++l)
            {
                // The second argument is unused by these functions but declared, and a wrong
                // number of arguments would be an error; s simply fills the place.
                const RNScriptOutcome outcome =
                    RNTestRun(scripts, ("l" + strN + "_" + std::to_string(l)).c_str(), {s, s}, &extend);
                EXPECT_EQ(pfnOperators[o](left, RNTestText(szTexts[l])), outcome.value.AsBool(false))
                    << left.ToDebugString().GetBuffer() << " " << szOperators[o] << " literal " << szTexts[l];
                // A call's result compared with a literal on the stack.
                const RNScriptOutcome echoedOutcome =
                    RNTestRun(scripts, ("e" + strN + "_" + std::to_string(l)).c_str(), {s, s}, &extend);
                EXPECT_EQ(pfnOperators[o](echoed, RNTestText(szTexts[l])), echoedOutcome.value.AsBool(false))
                    << echoed.ToDebugString().GetBuffer() << " " << szOperators[o] << " literal " << szTexts[l];
            }
            for (const CRNVariant& t : values)
            {
                CRNVariant right;
                right.ConvertTo(RN_VARIANT_STRING, t);
                // Debug texts name both operands in a failure, which matters because a narrow and
                // a wide text can look the same when printed.
                const std::string strCase = std::string(left.ToDebugString().GetBuffer()) + " " + szOperators[o] +
                                            " " + right.ToDebugString().GetBuffer();
                EXPECT_EQ(pfnOperators[o](left, right), RNTestRun(scripts, ("v" + strN).c_str(), {s, t}, &extend).value.AsBool(false)) << strCase;
                EXPECT_EQ(pfnOperators[o](left, right), RNTestRun(scripts, ("p" + strN).c_str(), {s, t}, &extend).value.AsBool(false)) << strCase;
                EXPECT_EQ(pfnOperators[o](echoed, right), RNTestRun(scripts, ("c" + strN).c_str(), {s, t}, &extend).value.AsBool(false)) << strCase;
            }
        }
    }
}

namespace
{
// The text (without a Z) with its byte k made a Z; -1 for none and n for one byte more.
std::string changedAt(const std::string& strText, int k)
{
    std::string strChanged = strText;
    // This case has to come first: k equal to the length is no position inside the text. For the
    // empty text k = 0 lands here and gives "x".
    if (k == static_cast<int>(strText.size()))
        strChanged += 'x';
    else if (k >= 0)
        strChanged[static_cast<size_t>(k)] = 'Z';
    return strChanged;
}
} // namespace

// Equal texts and texts that differ in one byte, at every position of every length up to
// past the longest that equality compares without a call, with a variable, a literal and
// a call's result on either side; and a literal argument in a slot that held the other.
TEST(RNScriptMachineTest, TextEqualityFindsADifferenceAtEveryByte)
{
    // Twenty characters without a Z, so a byte replaced by Z differs at any position. Prefixes of
    // this text supply the lengths 0 to 20.
    const std::string strBase = "0123456789abcdefghij";
    std::string strSource = "bool v(string s, string t) { if (s == t) { return true; } return false; }\n"
                            "bool c(string s, string t) { return Echo(s) != t; }\n";
    for (size_t n = 0; n <= strBase.size(); ++n)
    {
        const std::string strLiteral = strBase.substr(0, n);
        strSource += "bool l" + std::to_string(n) + "(string s) { if (s == \"" + strLiteral +
                     "\") { return true; } return false; }\n";
        strSource += "bool e" + std::to_string(n) + "(string s) { if (Echo(s) != \"" + strLiteral +
                     "\") { return false; } return true; }\n";
        // Both Echo calls take a literal as argument, the second nearly equal to the first. Were
        // the second mistaken for the one already in the slot, the text after the bar would repeat
        // the first. There are n such functions for length n, none for the empty text.
        for (int k = 0; k < static_cast<int>(n); ++k)
            strSource += "string a" + std::to_string(n) + "_" + std::to_string(k) + "() { return Echo(\"" +
                         strLiteral + "\") + \"|\" + Echo(\"" + changedAt(strLiteral, k) + "\"); }\n";
    }
    CRNScriptCollection scripts;
    ASSERT_FALSE(RNTestCompile(scripts, strSource).bThrown);
    CRNFakeScriptExtend extend(&scripts);
    for (size_t n = 0; n <= strBase.size(); ++n)
    {
        const std::string strLiteral = strBase.substr(0, n);
        // -1: the same text; n: one byte more.
        for (int k = -1; k <= static_cast<int>(n); ++k)
        {
            // k = -1 keeps the text, 0 to n - 1 change that byte, and n lengthens it, so a
            // comparison that stops at the shorter length is caught as well.
            const std::string strText = changedAt(strLiteral, k);
            const bool bSame = k < 0;
            const CRNVariant text = RNTestText(strText.c_str());
            const CRNVariant literal = RNTestText(strLiteral.c_str());
            const std::string strCase = "'" + strText + "' and '" + strLiteral + "'";
            EXPECT_EQ(bSame, RNTestRun(scripts, ("l" + std::to_string(n)).c_str(), {text}).value.AsBool(false)) << strCase;
            // The function tests with != and returns false inside the if, so its result is true
            // for equal texts, like that of the == form.
            EXPECT_EQ(bSame, RNTestRun(scripts, ("e" + std::to_string(n)).c_str(), {text}, &extend).value.AsBool(false)) << strCase;
            EXPECT_EQ(bSame, RNTestRun(scripts, "v", {text, literal}).value.AsBool(false)) << strCase;
            EXPECT_EQ(!bSame, RNTestRun(scripts, "c", {text, literal}, &extend).value.AsBool(true)) << strCase;
            // The names a<n>_<k> exist for positions inside the text alone, not for k = -1 or k =
            // n.
            if (k >= 0 && k < static_cast<int>(n))
            {
                const std::string strName = "a" + std::to_string(n) + "_" + std::to_string(k);
                EXPECT_EQ(strLiteral + "|" + strText,
                          RNTestRun(scripts, strName.c_str(), {}, &extend).value.AsString(nullptr).GetBuffer());
            }
        }
    }
}

// The machine keeps one argument list for its extension calls; every call still finds what
// a new list holds: its own arguments, with their kinds, ids and modified flags, and an
// empty return value, whatever the handler before it left.
TEST(RNScriptMachineTest, ExtensionCallsFindAFreshArgumentList)
{
    CRNScriptCollection scripts;
    // The order matters. The loop calls Probe twice from one place, so the second call could find
    // the first one's "r". Mangle then disturbs the list before a call with two arguments. The
    // rest pass an empty literal, a wide text and a text built at run time.
    ASSERT_FALSE(RNTestCompile(scripts, "string f(string w) { int i; for (i = 0; i < 2; i++) { Probe(\"abc\"); }"
                                        " Mangle(1); Probe(\"abc\", 2); Probe(\"\"); Probe(w + \"\"); Probe(\"x\" + \"y\");"
                                        " return ZeroText() + \"c\"; }")
                     .bThrown);
    CProbeExtend extend;
    const RNScriptOutcome outcome = RNTestRun(scripts, "f", {wideText("w")}, &extend);
    ASSERT_FALSE(outcome.bThrown) << outcome.strMessage;
    // 14 is the string kind, 72 and 81 the encodings of narrow and wide text, and 8 the long of
    // the literal 2. The fifth line keeps 81, so joining the wide w with an empty literal did not
    // change its encoding. Mangle and ZeroText leave no line, hence six.
    const std::vector<std::string> expected = {
        "1 return 0 | 14 72 abc modified",
        "1 return 0 | 14 72 abc modified",
        "2 return 0 | 14 72 abc modified | 8 2 modified",
        "1 return 0 | 14 72  modified",
        "1 return 0 | 14 81 w modified",
        "1 return 0 | 14 72 xy modified",
    };
    EXPECT_EQ(expected, extend.m_seen);
    // A returned string reaches the script as a copy, which ends at its zero byte.
    EXPECT_STREQ("ac", outcome.value.AsString(nullptr).GetBuffer());
}

// The loops that the machine carries out a sequence at a time count the same jumps as the
// same loops run step by step (with a double counter and a double literal).
TEST(RNScriptMachineTest, CommonSequencesCountTheJumpsOfTheirSteps)
{
    // Both members of a pair do the same work with the same jumps. The second has a double
    // counter, a 1.0 or 2.0, or s + "" in the comparison, which keeps the machine from taking the
    // sequence at once.
    const struct
    {
        const char* szFused;
        const char* szStepwise;
    } cases[] = {
        {"int f() { int i; int n; n = 0; for (i = 0; i < 5; i++) { n = n + 1; } return n; }",
         "int f() { double i; int n; n = 0; for (i = 0; i < 5; i++) { n = n + 1.0; } return n; }"},
        {"int f() { int i; int n; n = 0; for (i = 5; i > 0; i--) { if (i != 2) { n = n + 1; } } return n; }",
         "int f() { double i; int n; n = 0; for (i = 5; i > 0; i--) { if (i != 2) { n = n + 1.0; } } return n; }"},
        {"int f() { string s; int i; int n; s = \"a\"; n = 0; for (i = 0; i < 4; i++) { if (s == \"a\") { n++; } } return n; }",
         "int f() { string s; double i; int n; s = \"a\"; n = 0; for (i = 0; i < 4; i++) { if (s + \"\" == \"a\") { n++; } } return n; }"},
        // Assignments whose jump leads to another jump, nested in two conditions.
        {"int f() { int i; int n; n = 0; for (i = 0; i < 6; i++) { if (i > 1) { if (i != 4) { n = n + 2; } } } return n; }",
         "int f() { double i; int n; n = 0; for (i = 0; i < 6; i++) { if (i > 1) { if (i != 4) { n = n + 2.0; } } } return n; }"},
    };
    // The smallest jump limit under which the function completes.
    const auto neededJumps = [](const char* szSource) {
        // Tries limits upward from 1 and returns the first one that suffices, which is the number
        // of jumps the machine counted. If none below 500 is enough the result is 0, and the check
        // against 0 below keeps two such failures from passing as equal.
        for (uint64_t nLimit = 1; nLimit < 500; ++nLimit)
        {
            CRNScriptMachine::SetJumpLimit(nLimit);
            const RNScriptOutcome outcome = RNTestEval(szSource);
            // Set back straight after each run, so neither the next round nor a later test
            // inherits the small limit.
            CRNScriptMachine::SetJumpLimit(0);
            if (!outcome.bThrown)
                return nLimit;
        }
        return uint64_t(0);
    };
    for (const auto& c : cases)
    {
        // The two defaults differ so that a pair in which neither run yields an integer does not
        // compare equal as -1 and -2.
        EXPECT_EQ(RNTestEval(c.szStepwise).value.AsInt(-1), RNTestEval(c.szFused).value.AsInt(-2)) << c.szFused;
        const uint64_t nFused = neededJumps(c.szFused);
        EXPECT_NE(0u, nFused) << c.szFused;
        EXPECT_EQ(neededJumps(c.szStepwise), nFused) << c.szFused;
    }
}

namespace
{
// A type of the language and its kind.
struct KindName
{
    // Pasted into the generated sources as a type and used again as part of the function's name,
    // so it has to be the exact keyword.
    const char* szName;
    RNVariantType eKind;
};

const char* const g_szComparisons[] = {"<", ">", "<=", ">=", "==", "!="};
// Runs parallel to the spellings above; a change of order in one of them needs the same change in
// the other.
bool (*const g_pfnComparisons[])(const CRNVariant&, const CRNVariant&) = {
    RNVariantLess, RNVariantGreater, RNVariantLessEqual, RNVariantGreaterEqual, RNVariantEqual, RNVariantNotEqual};

CRNVariant int64Value(int64_t n)
{
    CRNVariant value;
    value.SetInt64(n);
    return value;
}

// Uses the conversion that a parameter goes through, so that expected values wrap just as the
// script's own do.
CRNVariant converted(RNVariantType eKind, const CRNVariant& value)
{
    CRNVariant result;
    result.ConvertTo(eKind, value);
    return result;
}
} // namespace

// Integer comparisons before a jump, of two variables, of a variable and a literal, and as a
// loop's condition after its step, give the variant operators' answers for every pair of
// integer kinds, signed and unsigned, narrow and wide.
TEST(RNScriptMachineTest, IntegerComparisonsGiveTheVariantOperatorsAnswers)
{
    const KindName kinds[] = {{"char", RN_VARIANT_CHAR}, {"byte", RN_VARIANT_BYTE},   {"short", RN_VARIANT_SHORT},
                 {"int", RN_VARIANT_INT},   {"uint", RN_VARIANT_UINT},   {"ulong", RN_VARIANT_ULONG},
                 {"int64", RN_VARIANT_INT64}, {"uint64", RN_VARIANT_UINT64}};
    // Values at the edges of the kinds, which become others when converted: 255 does not fit a
    // signed 8-bit kind, and -1 turns into the largest value of an unsigned one. The smallest
    // 32-bit value is written as a subtraction because its digits alone do not fit an int.
    const int64_t values[] = {0, -1, 127, 255, 65535, 2147483647, -2147483647 - 1, 4294967295LL, INT64_MAX};
    const char* const szLiterals[] = {"0", "-1", "200", "2147483647"};
    std::string strSource;
    for (size_t o = 0; o < 6; ++o)
    {
        const std::string strOp = g_szComparisons[o];
        for (const auto& a : kinds)
        {
            // Names are built from operator index and kinds, as in "v0intbyte" for int < byte. The
            // running loops below put the same name together again, so both places must agree.
            for (const auto& b : kinds)
                strSource += std::string("bool v") + std::to_string(o) + a.szName + b.szName + "(" + a.szName +
                             " a, " + b.szName + " b) { if (a " + strOp + " b) { return true; } return false; }\n";
            for (size_t l = 0; l < 4; ++l)
                strSource += std::string("bool l") + std::to_string(o) + a.szName + std::to_string(l) + "(" +
                             a.szName + " a) { if (a " + strOp + " " + szLiterals[l] +
                             ") { return true; } return false; }\n";
            // The loop's step and condition at once: how often the condition holds, up to 3.
            strSource += std::string("int s") + std::to_string(o) + a.szName + "(" + a.szName +
                         " a, int b) { int n; n = 0; for (; a " + strOp + " b; a++) { n++; if (n == 3) { break; } }"
                         " return n; }\n";
        }
    }
    CRNScriptCollection scripts;
    ASSERT_FALSE(RNTestCompile(scripts, strSource).bThrown);
    for (size_t o = 0; o < 6; ++o)
    {
        for (const auto& a : kinds)
        {
            for (const int64_t x : values)
            {
                const CRNVariant left = converted(a.eKind, int64Value(x));
                for (const auto& b : kinds)
                {
                    for (const int64_t y : values)
                    {
                        const CRNVariant right = converted(b.eKind, int64Value(y));
                        const std::string strName = std::string("v") + std::to_string(o) + a.szName + b.szName;
                        EXPECT_EQ(g_pfnComparisons[o](left, right),
                                  RNTestRun(scripts, strName.c_str(), {left, right}).value.AsBool(false))
                            << a.szName << " " << x << g_szComparisons[o] << b.szName << " " << y;
                    }
                }
                for (size_t l = 0; l < 4; ++l)
                {
                    // A literal in a script has the long kind, so the expected side uses a long
                    // too. For "-1" the script negates 1, with the same result.
                    const CRNVariant literal = RNTestLong(atoi(szLiterals[l]));
                    const std::string strName = std::string("l") + std::to_string(o) + a.szName + std::to_string(l);
                    EXPECT_EQ(g_pfnComparisons[o](left, literal),
                              RNTestRun(scripts, strName.c_str(), {left}).value.AsBool(false))
                        << a.szName << " " << x << g_szComparisons[o] << szLiterals[l];
                }
                // Small bounds, among them -1, which as an int meets unsigned counters, and 300,
                // which exceeds an 8-bit kind.
                for (const int64_t y : {int64_t(0), int64_t(2), int64_t(-1), int64_t(300)})
                {
                    // The same loop, step by step on variants.
                    CRNVariant counter = left;
                    const CRNVariant bound = converted(RN_VARIANT_INT, int64Value(y));
                    int nExpected = 0;
                    // The count goes up only while the comparison holds, and the loop ends at 3
                    // before another step, like the break in the script. From int 0 with < 2, the
                    // values 0 and 1 count and 2 ends it, giving 2.
                    while (g_pfnComparisons[o](counter, bound) && ++nExpected < 3)
                        counter = converted(a.eKind, RNVariantAdd(counter, RNTestInt(1)));
                    const std::string strName = std::string("s") + std::to_string(o) + a.szName;
                    EXPECT_EQ(nExpected, RNTestRun(scripts, strName.c_str(), {left, bound}).value.AsInt(-1))
                        << a.szName << " " << x << g_szComparisons[o] << y;
                }
            }
        }
    }
}

namespace
{
// A value that counts how often the machine reads it.
class CCountedProperty : public CRNFakeProperty
{
public:
    void GetValue(CRNVariant& out) const override
    {
        // Counted before the value is fetched. A second read could matter with a real object,
        // whose value may change between two reads.
        ++m_nReads;
        CRNFakeProperty::GetValue(out);
    }
    // Mutable because reading a value is a const operation in the interface.
    mutable int m_nReads = 0;
};

// The variable object "Obj": the member "x" is the counted property, any other member none.
class CObjectExtend : public IRNScriptExtendIF
{
public:
    // m_fake is the next extension and supplies Echo. It is a member and so is constructed after
    // the base, which means that only its address can be handed over at this point.
    CObjectExtend() : IRNScriptExtendIF(TVariableMap{{CRNString("Obj"), variable}}, TFunctionMap(), nullptr, &m_fake) {}
    CRNString GetDescription() const override { return CRNString("objects"); }
    CCountedProperty m_x;
    int m_nLookups = 0;
    CRNFakeScriptExtend m_fake;

private:
    static IRNVariantObjectIF* variable(IRNScriptExtendIF* pExtend, const CRNString&, const CRNString& strMember)
    {
        CObjectExtend& extend = *static_cast<CObjectExtend*>(pExtend);
        // Counted before the member is checked, so a lookup that finds nothing is included.
        ++extend.m_nLookups;
        return strMember == "x" ? &extend.m_x : nullptr;
    }
};
} // namespace

// + - and * of an integer variable and an extension's object, assigned, pushed or passed
// on, give the variant operators' answers, with the assignment's conversion, whatever the
// object holds; the object is asked for once, and a number in it read once.
TEST(RNScriptMachineTest, ExtensionObjectsInCommonSequencesGiveTheOperatorsAnswers)
{
    const KindName kinds[] = {{"int", RN_VARIANT_INT}, {"byte", RN_VARIANT_BYTE}, {"int64", RN_VARIANT_INT64},
                 {"uint", RN_VARIANT_UINT}, {"double", RN_VARIANT_DOUBLE}};
    // Ten values, of which index 8 is left as constructed to stand for an object without a value.
    // The others mix signed, unsigned, bool, double and texts; "ab" is no number, so arithmetic
    // with it may fail.
    std::vector<CRNVariant> objects(10);
    objects[0].SetInt(5);
    objects[1].SetLong(-3);
    objects[2].SetByte(250);
    objects[3].SetUInt64(18446744073709551615ULL);
    objects[4].SetBool(true);
    objects[5].SetDouble(2.5);
    objects[6] = RNTestText("12");
    objects[7] = RNTestText("ab");
    objects[9].SetShort(-2);
    const char* const szOperators[] = {"+", "-", "*"};
    CRNVariant (*const pfnOperators[])(const CRNVariant&, const CRNVariant&) = {RNVariantAdd, RNVariantSubtract,
                                                                                 RNVariantMultiply};
    std::string strSource;
    for (const auto& k : kinds)
    {
        for (size_t o = 0; o < 3; ++o)
        {
            const std::string strSuffix = std::string(k.szName) + std::to_string(o);
            // The parameter is copied into a local first, so that the sequence under test works on
            // a local variable of the given kind.
            const std::string strDeclare = std::string(k.szName) + " n; n = m; ";
            strSource += std::string(k.szName) + " a" + strSuffix + "(" + k.szName + " m) { " + strDeclare +
                         "n = n " + szOperators[o] + " Obj.x; return n; }\n";
            // Declared int for all kinds, which is harmless to the result: a return does not
            // convert, so the value keeps the kind the operator gave it.
            strSource += "int p" + strSuffix + "(" + k.szName + " m) { " + strDeclare + "return n " + szOperators[o] +
                         " Obj.x; }\n";
            strSource += "int e" + strSuffix + "(" + k.szName + " m) { " + strDeclare + "return Echo(n " +
                         szOperators[o] + " Obj.x); }\n";
        }
    }
    CRNScriptCollection scripts;
    ASSERT_FALSE(RNTestCompile(scripts, strSource).bThrown);
    CObjectExtend extend;
    for (const auto& k : kinds)
    {
        for (const CRNVariant& object : objects)
        {
            extend.m_x.m_value.Assign(object);
            // 300 does not fit a byte and starts there as 44; -7 becomes a large number in the
            // unsigned kind.
            for (const int32_t nStart : {7, -7, 300})
            {
                const CRNVariant start = converted(k.eKind, RNTestInt(nStart));
                for (size_t o = 0; o < 3; ++o)
                {
                    CRNVariant result;
                    // The operator may throw for this pair. The exception is caught and
                    // remembered, because then the script has to fail too instead of giving some
                    // value.
                    const RNCaught thrown = RNCatchOf([&] { result = pfnOperators[o](start, object); });
                    const std::string strCase = std::string(k.szName) + " " + std::to_string(nStart) + " " +
                                                szOperators[o] + " " + object.ToDebugString().GetBuffer();
                    for (const char cForm : {'a', 'p', 'e'})
                    {
                        const std::string strName = cForm + std::string(k.szName) + std::to_string(o);
                        // The extension serves many runs, so both counters start again at 0 for
                        // each; what is counted is one run of one function.
                        extend.m_nLookups = 0;
                        extend.m_x.m_nReads = 0;
                        const RNScriptOutcome outcome = RNTestRun(scripts, strName.c_str(), {start}, &extend);
                        // Checked ahead of the branch for failures: even when the operation
                        // throws, the object may have been looked up once and no more.
                        EXPECT_EQ(1, extend.m_nLookups) << strName << " " << strCase;
                        if (thrown.bThrown)
                        {
                            EXPECT_TRUE(outcome.bThrown) << strName << " " << strCase;
                            continue;
                        }
                        ASSERT_FALSE(outcome.bThrown) << strName << " " << strCase << ": " << outcome.strMessage;
                        // The assigned form a returns the variable and so the value after
                        // conversion to its kind. The forms p and e hand on the operator's result
                        // as it is.
                        const CRNVariant want = cForm == 'a' ? converted(k.eKind, result) : result;
                        EXPECT_EQ(want.GetType(), outcome.value.GetType()) << strName << " " << strCase;
                        EXPECT_STREQ(want.AsString(nullptr).GetBuffer(), outcome.value.AsString(nullptr).GetBuffer())
                            << strName << " " << strCase;
                        // The single read is demanded for integer variables with a numeric object.
                        // The range test relies on the order of the kinds from bool to uint64 in
                        // the enumeration; texts, empty values and the double variable are left
                        // out.
                        if (k.eKind != RN_VARIANT_DOUBLE && object.GetType() >= RN_VARIANT_BOOL &&
                            object.GetType() <= RN_VARIANT_UINT64)
                        {
                            EXPECT_EQ(1, extend.m_x.m_nReads) << strName << " " << strCase;
                        }
                    }
                }
            }
        }
    }
}

// A missing object or a failing lookup in such a sequence is reported with the line of the
// object, as step by step (a double variable) reports it.
TEST(RNScriptMachineTest, ExtensionObjectsInCommonSequencesFailOnTheirLines)
{
    // "missing" is a member the extension does not know, while "Throw" makes the lookup itself
    // fail.
    for (const char* szMember : {"missing", "Throw"})
    {
        std::vector<std::string> lines;
        for (const char* szKind : {"int", "double"})
        {
            TraceOn trace;
            const std::string strSource = std::string("void f() {\n ") + szKind + " n;\n n = 1;\n n = n +\n Fake." +
                                          szMember + ";\n}";
            CRNFakeScriptExtend extend;
            const RNScriptOutcome outcome = RNTestEval(strSource, {}, &extend);
            ASSERT_TRUE(outcome.bThrown) << strSource;
            EXPECT_EQ(RN_SCRIPT_UNEXPECTED_ERROR, outcome.nCode);
            EXPECT_EQ(5, outcome.nLine) << strSource;
            ASSERT_FALSE(g_records.empty());
            // The first record is the original error, written before the one that leaves Run.
            lines.push_back(g_records[0]);
        }
        // Index 0 is the int variable, index 1 the double. Equal texts mean that error, script
        // name and line do not depend on the way the machine took.
        EXPECT_EQ(lines[0], lines[1]);
    }
}
