// CRNScriptMachine, the state of one run of a compiled script and its main loop.
#pragma once

#include "RNScriptException.h"
#include "RNScriptParams.h"
#include "RNScriptValue.h"
#include "RNTypes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CRNScript;
class CRNScriptCollection;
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

    // Limits the jumps and script calls of every outermost run on this thread (texts
    // copied or handed to built-ins count a jump per 64 bytes); the run that exceeds it
    // ends with UNEXPECTED_ERROR. 0, the default, sets no limit. The
    // fuzz targets use it to run damaged images that may loop for ever.
    static void SetJumpLimit(uint64_t nLimit);

    CRNScriptMachine();
    CRNScriptMachine(const CRNScriptMachine&) = delete;
    CRNScriptMachine& operator=(const CRNScriptMachine&) = delete;

private:
    // One run at this machine's depth; pCaller is the machine whose values the
    // arguments are (or null), so that references into it are read directly.
    // The arguments are either variants (ppArguments) or a caller's values (pValues).
    [[gnu::always_inline]] inline static void
    runAtDepth(void* pPool, const CRNScript& script, CRNVariant* const* ppArguments, CRNScriptValue* pValues,
               int nCount, const CRNScriptMachine* pCaller, CRNVariant& result,
               CRNScriptCollection* pCollection, IRNScriptExtendIF* pExtend, void* pContext);
    [[gnu::always_inline]] inline void start(const CRNScript& script, CRNScriptCollection* pCollection,
                                             IRNScriptExtendIF* pExtend, void* pContext);
    [[gnu::always_inline]] inline void bind(CRNVariant* const* ppArguments, CRNScriptValue* pValues,
                                            int nCount, const CRNScriptMachine* pCaller);
    // pFast is the result again when it is a machine value, so that numbers go in directly.
    void execute(CRNVariant& result, CRNScriptValue* pFast);
    [[gnu::always_inline]] inline void finish();

    [[noreturn]] void raise(RN_LONG nCode, int nLine) const;
    // Charges text work to the jump limit, one jump per 64 bytes, so that a limited run
    // also ends when it copies or scans ever larger texts.
    void chargeText(size_t nBytes, int nLine) const;
    void require(size_t nValues, int nLine) const
    {
        if (m_nTop < nValues)
            raise(RN_SCRIPT_STACK_ERROR, nLine);
    }
    // The next slot of a list of values that grows a slot at a time: its slots, the
    // slots in use and their high mark follow.
    static CRNScriptValue& nextSlot(std::vector<CRNScriptValue>& slots, size_t& nSlots, size_t& nUsed,
                                    size_t& nHigh)
    {
        if (nUsed == nSlots)
        {
            slots.emplace_back();
            nSlots = slots.size();
        }
        CRNScriptValue& slot = slots[nUsed++];
        if (nUsed > nHigh)
            nHigh = nUsed;
        return slot;
    }
    CRNScriptValue& push() { return nextSlot(m_stack, m_nStackSlots, m_nTop, m_nHigh); }
    void openArguments()
    {
        if (m_nFrames == m_nFrameSlots)
        {
            m_frames.emplace_back();
            m_nFrameSlots = m_frames.size();
        }
        m_frames[m_nFrames++] = m_nArguments;
    }
    // The next slot of the open argument list.
    CRNScriptValue& addArgument()
    {
        return nextSlot(m_arguments, m_nArgumentSlots, m_nArguments, m_nArgumentsHigh);
    }
    static void releaseObject(CRNScriptValue& value)
    {
        if (value.HoldsObject())
            value.Drop();
    }
    CRNScriptValue& top(size_t nBelow = 0) { return m_stack[m_nTop - 1 - nBelow]; }
    // The value behind a stack value when it is a number held by this machine (itself, or
    // a variable it refers to); null otherwise.
    const CRNScriptValue* number(const CRNScriptValue& value) const
    {
        if (value.Kind() <= RN_VARIANT_DOUBLE)
            return &value;
        const CRNScriptValue* pVariable = variableOf(value);
        return pVariable != nullptr && pVariable->Kind() <= RN_VARIANT_DOUBLE ? pVariable : nullptr;
    }
    // number(), and for an extension object the number it holds, read into scratch.
    const CRNScriptValue* numberOrObject(const CRNScriptValue& value, CRNScriptValue& scratch)
    {
        if (value.Kind() != RN_VARIANT_OBJECT)
            return number(value);
        m_bObjects = true;
        scratch.Drop();
        const CRNVariant& resolved = value.ResolveReference(scratch);
        return &resolved == &scratch && scratch.Kind() <= RN_VARIANT_DOUBLE ? &scratch : nullptr;
    }
    // The string behind a stack value when it is one held by this machine (itself, or a
    // variable it refers to); null otherwise.
    const CRNString* text(const CRNScriptValue& value) const
    {
        const CRNScriptValue* pValue = value.Kind() == RN_VARIANT_STRING ? &value : variableOf(value);
        return pValue != nullptr && pValue->Kind() == RN_VARIANT_STRING ? pValue->HeldString() : nullptr;
    }
    bool ownsVariable(const CRNVariant* pVariant) const
    {
        const uintptr_t nAt = reinterpret_cast<uintptr_t>(pVariant);
        const uintptr_t nFirst = reinterpret_cast<uintptr_t>(m_variables.data());
        return nAt >= nFirst && nAt < nFirst + 2 * m_nNames * sizeof(CRNScriptValue);
    }
    // The machine's own variable that a reference value designates; null otherwise.
    CRNScriptValue* variableOf(const CRNScriptValue& value) const
    {
        CRNVariant* pTarget = value.Target();
        return pTarget != nullptr && ownsVariable(pTarget) ? static_cast<CRNScriptValue*>(pTarget) : nullptr;
    }

    void binary(uint8_t nAction);
    bool compare(uint8_t nAction);
    void assign();
    void step(uint8_t nAction);
    void increment(uint8_t nAction);
    void pushVariable(const RNScriptStep& step);
    void call(const RNScriptStep& step);
    // Calls the extension, completing its script exceptions with this script's name and line.
    bool callExtension(const char* szName, CRNScriptValue* pArguments, size_t nCount, CRNScriptValue& result);
    // Gives an argument variant of the extension's list what Assign (value) gives a new one.
    static void assignArgument(CRNVariant& argument, const CRNScriptValue& value);

    const CRNScript* m_pScript;
    const CRNScriptProgram* m_pProgram;
    CRNScriptCollection* m_pCollection;
    IRNScriptExtendIF* m_pExtend;
    void* m_pContext;
    int m_nDepth;
    // The machines of this thread, which nested calls use.
    void* m_pPool;
    // Locals by name id, then parameters by name id.
    std::vector<CRNScriptValue> m_variables;
    size_t m_nNames;
    // Per name id: the number of the run in which the local was declared. A local is
    // fresh at its first declaration in a run, so nothing is reset between runs.
    std::vector<uint32_t> m_declared;
    // The names that the variables have room for.
    size_t m_nCapacity;
    uint32_t m_nRun;
    std::vector<CRNScriptValue> m_stack;
    size_t m_nTop;
    // The slots that the stack, the argument values and the list starts have.
    size_t m_nStackSlots;
    size_t m_nHigh;
    // The argument lists under construction: their values, and where each list starts.
    std::vector<CRNScriptValue> m_arguments;
    size_t m_nArguments;
    size_t m_nArgumentsHigh;
    size_t m_nArgumentSlots;
    std::vector<size_t> m_frames;
    size_t m_nFrames;
    size_t m_nFrameSlots;
    std::vector<CRNVariant*> m_pointers;
    // Set when the run took a path that may leave held objects in the stack, the
    // arguments or the result; the number paths never do, and finish then has nothing to free.
    bool m_bObjects;
    // The scripts that the call sites name, found once per outermost run, and whether
    // each site has looked (a name the collection lacks is looked up once too).
    std::vector<CRNScript*> m_callees;
    std::vector<uint8_t> m_calleesLooked;
    // The argument list of this machine's extension calls, refilled for each call.
    CRNScriptParams m_extensionArguments;
    std::vector<CRNVariant*> m_extensionVariants;
    const CRNScriptProgram* m_pCalleesProgram;
    CRNScriptCollection* m_pCalleesCollection;
    uint64_t m_nCalleesEpoch;
    CRNScriptValue m_result;
    // The values that extension objects among the operands hold.
    CRNScriptValue m_leftObject;
    CRNScriptValue m_rightObject;
    // The last comparison's bool: 0 before any in this run, else 1 for false and 2 for true.
    uint8_t m_nLastComparison;
    int32_t m_nCurrent;
};
