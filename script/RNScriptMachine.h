// CRNScriptMachine, the state of one run of a compiled script and its main loop.
#pragma once

#include "RNScriptException.h"
#include "RNScriptParams.h"
#include "RNScriptValue.h"
#include "RNTypes.h"

#include <cstddef>
#include <cstdint>
#include <deque>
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
    ~CRNScriptMachine();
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
    void chargeText(size_t nBytes, int nLine);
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
    // The extension's variable object that a variable step names; NO_VARIABLE_ERROR for none.
    IRNVariantObjectIF* extensionObject(const RNScriptStep& step);
    // A fused + - or * of an integer variable and an extension's variable object: the
    // object is asked for as its push step would, and its value read once as the operation
    // step would. True with the result when the value is a whole number; otherwise the
    // steps up to the operation are done as they would be (pFirst, when given, the variable
    // and the object pushed, the operator applied) and nPc is the step after the operation.
    bool objectOperation(const RNScriptStep& operation, CRNScriptValue& left, CRNScriptValue* pFirst,
                         uint64_t& nResult, int32_t& nPc);
    void call(const RNScriptStep& step);
    // Calls the extension, completing its script exceptions with this script's name and line.
    // The result is left in m_result.
    bool callExtension(const char* szName, CRNScriptValue* pArguments, size_t nCount);
    class ExtensionCall;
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
    // Per name id: the variable that the name designates, the local once its declaration
    // has run in this run, else the parameter of that name, else m_unheld.
    std::vector<CRNScriptValue*> m_slots;
    // Of a kind that no check takes, so that the common sequences need no test for a slot
    // without variable; never written.
    CRNScriptValue m_unheld;
    // The names that the variables have room for.
    size_t m_nCapacity;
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
    // A string that an extension's text result can take, owned; and the converted texts
    // of the call's arguments.
    CRNString* m_pSpareText;
    std::deque<CRNString> m_callTexts;
    const CRNScriptProgram* m_pCalleesProgram;
    CRNScriptCollection* m_pCalleesCollection;
    uint64_t m_nCalleesEpoch;
    CRNScriptValue m_result;
    // The values that extension objects among the operands hold.
    CRNScriptValue m_leftObject;
    CRNScriptValue m_rightObject;
    // The reference to an object that a fused operation reads.
    CRNScriptValue m_objectOperand;
    // The last comparison's bool: 0 before any in this run, else 1 for false and 2 for true.
    uint8_t m_nLastComparison;
    // The step being carried out, for the source line of a failure; null before the first.
    const RNScriptStep* m_pCurrent;
    // The jumps and script calls left to this run and the runs it starts (see SetJumpLimit).
    uint64_t m_nBudget;
};
