// The script machine against Lua 5.4 on the same small programs: a loop, recursion and string building.
#include "RNMemoryStream.h"
#include "RNScriptCollection.h"
#include "RNScriptCompiler.h"
#include "RNScriptParams.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// The same three programs in both languages; the Lua loops are written as while loops,
// the form of the script language's for loop with its condition and step.
const char s_szScript[] = "int64 loop() { int i; int64 s; s = 0; for (i = 0; i < 1000000; i++) { s = s + i; }"
                          " return s; }\n"
                          "int fib(int n) { if (n < 2) { return n; } return fib(n - 1) + fib(n - 2); }\n"
                          "int recursion() { return fib(24); }\n"
                          "int text() { string s; int i; s = \"\"; for (i = 0; i < 20000; i++) { s = s + \"x\"; }"
                          " return Len(s); }\n";

const char s_szLuaLoop[] = "local s = 0 local i = 0 while i < 1000000 do s = s + i i = i + 1 end return s";
const char s_szLuaRecursion[] =
    "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end return fib(24)";
const char s_szLuaText[] = "local s = '' local i = 0 while i < 20000 do s = s .. 'x' i = i + 1 end return #s";

CRNScriptCollection& scripts()
{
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
            abort();
        }
        return pScripts;
    }();
    return *s_pScripts;
}

void runScript(benchmark::State& state, const char* szFunction, int64_t nExpected)
{
    CRNScriptCollection& collection = scripts();
    CRNScript* pScript = collection.Find(szFunction);
    for (auto _ : state)
    {
        CRNScriptParams params;
        try
        {
            pScript->Run(&params, &collection, nullptr, nullptr);
        }
        catch (ERNException* p)
        {
            state.SkipWithError(p->GetMessage().GetBuffer());
            p->Destroy();
            return;
        }
        if (params.GetReturnValue()->AsInt64(0) != nExpected)
        {
            state.SkipWithError("wrong result");
            return;
        }
    }
}

void runLua(benchmark::State& state, const char* szChunk, int64_t nExpected)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    if (luaL_loadstring(L, szChunk) != LUA_OK)
    {
        state.SkipWithError(lua_tostring(L, -1));
        lua_close(L);
        return;
    }
    for (auto _ : state)
    {
        lua_pushvalue(L, -1);
        if (lua_pcall(L, 0, 1, 0) != LUA_OK || lua_tointeger(L, -1) != nExpected)
        {
            state.SkipWithError("lua failed");
            break;
        }
        lua_pop(L, 1);
    }
    lua_close(L);
}

void BM_ScriptLoop(benchmark::State& state)
{
    runScript(state, "loop", 499999500000LL);
}
void BM_LuaLoop(benchmark::State& state)
{
    runLua(state, s_szLuaLoop, 499999500000LL);
}
void BM_ScriptRecursion(benchmark::State& state)
{
    runScript(state, "recursion", 46368);
}
void BM_LuaRecursion(benchmark::State& state)
{
    runLua(state, s_szLuaRecursion, 46368);
}
void BM_ScriptText(benchmark::State& state)
{
    runScript(state, "text", 20000);
}
void BM_LuaText(benchmark::State& state)
{
    runLua(state, s_szLuaText, 20000);
}
} // namespace

BENCHMARK(BM_ScriptLoop)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_LuaLoop)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ScriptRecursion)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_LuaRecursion)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ScriptText)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_LuaText)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
