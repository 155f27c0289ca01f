// CRNScriptMachine, the state of one run of a compiled script and its main loop.
#pragma once

#include "RNScriptException.h"
#include "RNScriptValue.h"
#include "RNTypes.h"

#include <cstddef>
#include <vector>

class CRNScript;
class CRNScriptCollection;
class CRNScriptParams;
class CRNScriptProgram;
class IRNScriptExtendIF;
struct RNScriptStep;

// Runs one script on a stack of variants. The machines of a thread are kept by call
// depth and reused, so a nested script call allocates nothing once the depth has been
// reached before. Script calls nest at most RN_SCRIPT_MAX_DEPTH deep on one thread,
// counted across extensions that run scripts themselves.
class CRNScriptMachine
{
public:
    static const int RN_SCRIPT_MAX_DEPTH = 256;

    // CRNScript::Run: binds the arguments, runs the code and leaves the result in the
    // arguments' return value. Raises NO_CODE, PARAMS_COUNT_ERROR (script line 0) or,
    // for any failure while the code runs, UNEXPECTED_ERROR with the script's source name
    // and the line of the current instruction.
    static void Run(const CRNScript& script, CRNScriptParams* pArguments, CRNScriptCollection* pCollection,
                    IRNScriptExtendIF* pExtend, void* pContext);

    CRNScriptMachine();
    CRNScriptMachine(const CRNScriptMachine&) = delete;
    CRNScriptMachine& operator=(const CRNScriptMachine&) = delete;

private:
    // One run at this machine's depth; pCaller is the machine whose values the
    // arguments are (or null), so that references into it are read directly.
    static void runAtDepth(const CRNScript& script, CRNVariant* const* ppArguments, int nCount,
                           const CRNScriptMachine* pCaller, CRNVariant& result,
                           CRNScriptCollection* pCollection, IRNScriptExtendIF* pExtend, void* pContext);
    void start(const CRNScript& script, CRNScriptCollection* pCollection, IRNScriptExtendIF* pExtend,
               void* pContext);
    void bind(CRNVariant* const* ppArguments, int nCount, const CRNScriptMachine* pCaller);
    void execute(CRNVariant& result);
    void finish();

    [[noreturn]] void raise(RN_LONG nCode, int nLine) const;
    void require(size_t nValues, int nLine) const
    {
        if (m_nTop < nValues)
            raise(RN_SCRIPT_STACK_ERROR, nLine);
    }
    CRNScriptValue& push();
    CRNScriptValue& top(size_t nBelow = 0) { return m_stack[m_nTop - 1 - nBelow]; }
    // The value behind a stack value when it is a number held by this machine (itself, or
    // a variable it refers to); null otherwise.
    const CRNScriptValue* number(const CRNScriptValue& value) const;
    bool ownsVariable(const CRNVariant* pVariant) const;
    CRNScriptValue* variableOf(const CRNScriptValue& value);

    void binary(uint8_t nAction);
    bool compare(uint8_t nAction);
    void assign();
    void step(uint8_t nAction);
    void pushVariable(const RNScriptStep& step);
    void call(const RNScriptStep& step);
    // Calls the extension, completing its script exceptions with this script's name and line.
    bool callExtension(const char* szName, CRNScriptValue* pArguments, size_t nCount, CRNScriptValue& result);

    const CRNScript* m_pScript;
    const CRNScriptProgram* m_pProgram;
    CRNScriptCollection* m_pCollection;
    IRNScriptExtendIF* m_pExtend;
    void* m_pContext;
    int m_nDepth;
    // Locals by name id, then parameters by name id.
    std::vector<CRNScriptValue> m_variables;
    size_t m_nNames;
    std::vector<uint8_t> m_declared;
    std::vector<CRNScriptValue> m_stack;
    size_t m_nTop;
    size_t m_nHigh;
    // The argument lists under construction: their values, and where each list starts.
    std::vector<CRNScriptValue> m_arguments;
    size_t m_nArguments;
    size_t m_nArgumentsHigh;
    std::vector<size_t> m_frames;
    std::vector<CRNVariant*> m_pointers;
    std::vector<CRNScript*> m_callees;
    CRNScriptValue m_result;
    CRNScriptValue m_lastComparison;
    int32_t m_nCurrent;
};
