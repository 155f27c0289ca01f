// The script machine against Lua 5.4 on the same small programs: loops, recursion, text building,
// text comparison with a literal, extension function calls and extension property reads.
#include "RNBenchHarness.h"
#include "RNMemoryStream.h"
#include "RNScriptCollection.h"
#include "RNScriptCompiler.h"
#include "RNScriptExtendIF.h"
#include "RNScriptParams.h"

#include <lua.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// The same text stands as a literal in the script and Lua programs. It must be changed in all of
// them together, or the comparisons in the call programs fail and their count drops to 0.
const char s_szModel[] = "KX-2000 Series";

// The same programs in both languages. The script language has only its C-like for loop;
// the Lua loops use the numeric for.
const char s_szScript[] =
    "int64 loop() { int i; int64 s; s = 0; for (i = 0; i < 1000000; i++) { s = s + i; } return s; }\n"
    "int fib(int n) { if (n < 2) { return n; } return fib(n - 1) + fib(n - 2); }\n"
    "int recursion() { return fib(24); }\n"
    "int text() { string s; int i; s = \"\"; for (i = 0; i < 20000; i++) { s = s + \"x\"; } return Len(s); }\n"
    "int compare() { string s; int i; int n; s = \"KX-2000 Series\"; n = 0;"
    " for (i = 0; i < 100000; i++) { if (s == \"KX-2000 Series\") { n = n + 1; } } return n; }\n"
    "int call() { int i; int n; n = 0;"
    " for (i = 0; i < 100000; i++) { if (Lookup(\"Model\") == \"KX-2000 Series\") { n = n + 1; } } return n; }\n"
    "int property() { int i; int n; n = 0; for (i = 0; i < 100000; i++) { n = n + Target.Count; } return n; }\n";

// The numeric for includes its upper bound, so 0 to 999999 makes the same 1000000 passes as the
// script's i < 1000000.
const char s_szLuaLoop[] = "local s = 0 for i = 0, 999999 do s = s + i end return s";
const char s_szLuaRecursion[] =
    "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end return fib(24)";
const char s_szLuaText[] = "local s = '' for i = 0, 19999 do s = s .. 'x' end return #s";
// Lua interns short strings such as this one of 14 characters, so its == compares two pointers.
// That is the speed the script's text comparison is held against.
const char s_szLuaCompare[] = "local s = 'KX-2000 Series' local n = 0"
                              " for i = 0, 99999 do if s == 'KX-2000 Series' then n = n + 1 end end return n";
const char s_szLuaCall[] = "local n = 0"
                           " for i = 0, 99999 do if Lookup('Model') == 'KX-2000 Series' then n = n + 1 end end return n";
const char s_szLuaProperty[] = "local n = 0 for i = 0, 99999 do n = n + Target.Count end return n";

// The property that the extension's variable object "Target" answers for "Count".
class CBenchCount : public IRNVariantObjectIF
{
public:
    // The property is a constant 3 and ignores writes, so the benchmark measures the path to the
    // object and not any work inside it.
    RNVariantType GetType() const override { return RN_VARIANT_LONG; }
    void SetValue(const CRNVariant&) override {}
    void GetValue(CRNVariant& out) const override { out.SetLong(3); }
};

// One object with static storage answers every read, so the pointer that target hands out stays
// valid and nothing is allocated per read.
CBenchCount s_count;

// The object name is ignored, since the map in CBenchExtend registers this function under "Target"
// alone. Any member but Count gives null.
IRNVariantObjectIF* target(IRNScriptExtendIF*, const CRNString&, const CRNString& strMember)
{
    return strMember.CompareText("Count") == 0 ? &s_count : nullptr;
}

// Lookup (name): the model text for "Model", else an empty text.
void lookup(IRNScriptExtendIF*, const CRNString&, CRNScriptParams* pArguments, void*)
{
    // The count is tested first, so GetAt(0) is not reached when the call has no argument.
    const bool bModel = pArguments->GetCount() == 1 && pArguments->GetAt(0)->AsString(nullptr) == "Model";
    pArguments->GetReturnValue()->SetText(bModel ? s_szModel : "", RN_ENCODING_UTF8);
}

class CBenchExtend : public IRNScriptExtendIF
{
public:
    // Ties the names used in the scripts to the two functions above: variables go through the
    // first map, functions through the second.
    CBenchExtend()
        : IRNScriptExtendIF(TVariableMap{{CRNString("Target"), target}}, TFunctionMap{{CRNString("Lookup"), lookup}},
                            nullptr, nullptr)
    {
    }
    CRNString GetDescription() const override { return CRNString("benchmark extension"); }
};

// The Lua twin of lookup. The returned 1 tells Lua how many values on the stack are results.
int luaLookup(lua_State* L)
{
    const char* szName = luaL_checkstring(L, 1);
    lua_pushstring(L, strcmp(szName, "Model") == 0 ? s_szModel : "");
    return 1;
}

// Lua calls __index with the table and the key, so the key is argument 2. The Target table itself
// stays empty, which makes every read of Target.Count come here; a stored field would bypass the
// function.
int luaTargetIndex(lua_State* L)
{
    const char* szKey = luaL_checkstring(L, 2);
    if (strcmp(szKey, "Count") == 0)
        lua_pushinteger(L, 3);
    else
        lua_pushnil(L);
    return 1;
}

CRNScriptCollection& scripts()
{
    // Compiled at the first call and then kept for the whole process. The collection is never
    // deleted, so no destruction order at exit has to be considered.
    static CRNScriptCollection* s_pScripts = [] {
        CRNScriptCollection* pScripts = new CRNScriptCollection();
        CRNMemoryStream stream;
        stream.Open(RN_OPEN_MODE_WRITE);
        stream.Write(reinterpret_cast<const RN_BYTE*>(s_szScript), static_cast<RN_SIZE_T>(strlen(s_szScript)));
        stream.Close();
        CRNScriptCompiler compiler;
        try
        {
            compiler.Compile("bench", &stream, pScripts);
        }
        catch (ERNException* p)
        {
            fprintf(stderr, "%s\n", p->GetMessage().GetBuffer());
            p->Destroy();
            // Without the compiled scripts no benchmark here has anything to run, so a compile
            // error ends the program after its message is printed.
            abort();
        }
        return pScripts;
    }();
    return *s_pScripts;
}

// A Lua state with the C function Lookup and the table Target, whose __index is a C function.
lua_State* newLua()
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_register(L, "Lookup", luaLookup);
    // Two tables are pushed: the lower becomes Target, the upper its metatable. lua_setfield pops
    // the function into the metatable, lua_setmetatable pops the metatable, and lua_setglobal pops
    // Target, so the stack is empty again.
    lua_newtable(L);
    lua_newtable(L);
    lua_pushcfunction(L, luaTargetIndex);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    lua_setglobal(L, "Target");
    return L;
}

// Runs our script and the Lua chunk round-robin; both must answer nExpected.
void compareWithLua(benchmark::State& state, const char* szFunction, const char* szChunk, int64_t nExpected)
{
    CRNScriptCollection& collection = scripts();
    // The name must be one of the functions in s_szScript, because the result is used without a
    // further test.
    CRNScript* pScript = collection.Find(szFunction);
    CBenchExtend extend;
    lua_State* L = newLua();
    // Loading compiles the chunk without running it and leaves it as a function on top of the
    // stack. So neither side's compile time is measured. On failure the error text is there
    // instead, and it must be read before lua_close frees it.
    if (luaL_loadstring(L, szChunk) != LUA_OK)
    {
        state.SkipWithError(lua_tostring(L, -1));
        lua_close(L);
        return;
    }
    CRNBenchHarness harness(state);
    harness.Ours("script", [&] {
        // Fresh parameters for every run, so a return value of an earlier run cannot pass for this
        // one.
        CRNScriptParams params;
        try
        {
            pScript->Run(&params, &collection, &extend, nullptr);
        }
        catch (ERNException* p)
        {
            fprintf(stderr, "%s\n", p->GetMessage().GetBuffer());
            p->Destroy();
            return false;
        }
        return params.GetReturnValue()->AsInt64(0) == nExpected;
    });
    harness.Peer("Lua", [&] {
        // lua_pcall consumes the function it calls, so a copy is pushed and the original stays for
        // the next run. The call leaves one value, the result or an error text, and the pop
        // removes it, so the stack does not grow.
        lua_pushvalue(L, -1);
        bool bRight = lua_pcall(L, 0, 1, 0) == LUA_OK && lua_tointeger(L, -1) == nExpected;
        lua_pop(L, 1);
        return bRight;
    }, 3.0);
    // Both functions hold references to locals of this method, so the run has to finish before the
    // Lua state is closed.
    harness.Run();
    lua_close(L);
}

void BM_ScriptLoop(benchmark::State& state)
{
    // The sum of 0 to 999999 is 999999 * 1000000 / 2 = 499999500000. It does not fit in 32 bits,
    // which is why the script declares s as int64.
    compareWithLua(state, "loop", s_szLuaLoop, 499999500000LL);
}
void BM_ScriptRecursion(benchmark::State& state)
{
    // With fib(0) = 0 and fib(1) = 1, fib(24) is 46368, reached through 150049 calls of fib.
    compareWithLua(state, "recursion", s_szLuaRecursion, 46368);
}
void BM_ScriptText(benchmark::State& state)
{
    // Each Lua append builds a new string, so the lengths 1 to 20000 add up to about 200 million
    // characters written. The time is dominated by copying rather than by the loop.
    compareWithLua(state, "text", s_szLuaText, 20000);
}
void BM_ScriptCompare(benchmark::State& state)
{
    compareWithLua(state, "compare", s_szLuaCompare, 100000);
}
void BM_ScriptCall(benchmark::State& state)
{
    compareWithLua(state, "call", s_szLuaCall, 100000);
}
void BM_ScriptProperty(benchmark::State& state)
{
    // 100000 reads of the constant 3.
    compareWithLua(state, "property", s_szLuaProperty, 300000);
}
} // namespace

RN_BENCH_COMPARE(BM_ScriptLoop);
RN_BENCH_COMPARE(BM_ScriptRecursion);
RN_BENCH_COMPARE(BM_ScriptText);
RN_BENCH_COMPARE(BM_ScriptCompare);
RN_BENCH_COMPARE(BM_ScriptCall);
RN_BENCH_COMPARE(BM_ScriptProperty);
