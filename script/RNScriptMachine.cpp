// CRNScriptMachine: runs and script calls, parameter binding, the main loop and the replacement of its
// errors.
#include "RNScriptMachine.h"

#include "RNScriptNumbers.h"

#include "RNLog.h"
#include "RNScript.h"
#include "RNScriptBuiltins.h"
#include "RNScriptCollection.h"
#include "RNScriptException.h"
#include "RNScriptExtendIF.h"
#include "RNScriptOpcode.h"
#include "RNScriptParams.h"
#include "RNScriptProgram.h"
#include "RNThreadStorage.h"
#include "RNVariantOperators.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <memory>

namespace
{
// The machines of this thread by call depth, and the depth of the running script.
struct MachinePool : IRNThreadValue
{
    std::vector<std::unique_ptr<CRNScriptMachine>> machines;
    int nDepth = 0;
    // Counts the outermost runs: what a machine found in the collection stays valid within one.
    uint64_t nEpoch = 0;
    // The jumps and calls left to the outermost run, and the limit each one starts with.
    uint64_t nBudget = ~uint64_t(0);
    uint64_t nLimit = 0;
};

// Each thread's pool lives on the heap and goes when its thread ends; the plain pointer
// finds it without a call.
CRNThreadStorage g_pools;
thread_local MachinePool* t_pPool = nullptr;

MachinePool& threadPool()
{
    return RNThreadValueOf(g_pools, t_pPool);
}

// Takes one jump or call from the budget; true once it is spent. A spent budget stays at
// 0, so that a run whose failure an extension catches cannot go on without limit.
inline bool spend(uint64_t& nBudget)
{
    if (nBudget-- > 1)
        return false;
    nBudget = 0;
    return true;
}

// Leaves the depth, and the machine clean for its next run, on every way out.
struct DepthGuard
{
    explicit DepthGuard(MachinePool& pool) : m_pool(pool) { ++m_pool.nDepth; }
    ~DepthGuard() { --m_pool.nDepth; }
    MachinePool& m_pool;
};
} // namespace

CRNScriptMachine::CRNScriptMachine()
    : m_pScript(nullptr), m_pProgram(nullptr), m_pCollection(nullptr), m_pExtend(nullptr),
      m_pContext(nullptr), m_nDepth(0), m_pPool(nullptr), m_nNames(0), m_nCapacity(0), m_nRun(0), m_nTop(0),
      m_nStackSlots(0), m_nHigh(0), m_nArguments(0), m_nArgumentsHigh(0), m_nArgumentSlots(0), m_nFrames(0),
      m_nFrameSlots(0), m_bObjects(false), m_pCalleesProgram(nullptr), m_pCalleesCollection(nullptr),
      m_nCalleesEpoch(0), m_nLastComparison(0), m_nCurrent(-1)
{
}

void CRNScriptMachine::SetJumpLimit(uint64_t nLimit)
{
    threadPool().nLimit = nLimit;
}

void CRNScriptMachine::Run(const CRNScript& script, CRNScriptParams* pArguments,
                           CRNScriptCollection* pCollection, IRNScriptExtendIF* pExtend, void* pContext)
{
    if (script.GetProgram() == nullptr)
        throw new ERNScriptException(RN_MODULE_SCRIPT, "RNScript", __LINE__, RN_SCRIPT_NO_CODE,
                                     script.GetSourceName().GetBuffer(), 0, true);
    if (pArguments == nullptr || pCollection == nullptr)
        throw new ERNInvalidParamException(RN_MODULE_SCRIPT, "RNScript", __LINE__);
    pArguments->ClearReturnValue();
    std::vector<CRNVariant*> arguments;
    for (CRNScriptParamIterator it = pArguments->GetIterator(); !it.IsEnd(); it.Next())
        arguments.push_back(it.Get());
    runAtDepth(&threadPool(), script, arguments.data(), nullptr, static_cast<int>(arguments.size()), nullptr,
               *pArguments->GetReturnValue(), pCollection, pExtend, pContext);
}

void CRNScriptMachine::runAtDepth(void* pPool, const CRNScript& script, CRNVariant* const* ppArguments,
                                  CRNScriptValue* pValues, int nCount, const CRNScriptMachine* pCaller,
                                  CRNVariant& result, CRNScriptCollection* pCollection,
                                  IRNScriptExtendIF* pExtend, void* pContext)
{
    MachinePool& pool = *static_cast<MachinePool*>(pPool);
    if (script.GetProgram() == nullptr)
        throw new ERNScriptException(RN_MODULE_SCRIPT, "RNScript", __LINE__, RN_SCRIPT_NO_CODE,
                                     script.GetSourceName().GetBuffer(), 0, true);
    // Unbounded recursion would overflow the native stack.
    if (pool.nDepth >= RN_SCRIPT_MAX_DEPTH)
        throw new ERNScriptException(RN_MODULE_SCRIPT, "RNScript", __LINE__, RN_SCRIPT_CALL_DEPTH_ERROR,
                                     script.GetSourceName().GetBuffer(), 0, true);
    const int nDepth = pool.nDepth;
    if (nDepth == 0)
    {
        ++pool.nEpoch;
        pool.nBudget = pool.nLimit == 0 ? ~uint64_t(0) : pool.nLimit;
    }
    if (spend(pool.nBudget))
        throw new ERNScriptException(RN_MODULE_SCRIPT, "RNScript", __LINE__, RN_SCRIPT_UNEXPECTED_ERROR,
                                     script.GetSourceName().GetBuffer(), 0, true);
    if (static_cast<size_t>(nDepth) >= pool.machines.size())
        pool.machines.emplace_back(new CRNScriptMachine());
    CRNScriptMachine& machine = *pool.machines[static_cast<size_t>(nDepth)];
    DepthGuard depth(pool);
    struct Finish
    {
        CRNScriptMachine& m;
        ~Finish() { m.finish(); }
    } finish{machine};
    machine.m_nDepth = nDepth;
    machine.m_pPool = pPool;
    machine.start(script, pCollection, pExtend, pContext);
    if (machine.m_pCalleesProgram != machine.m_pProgram || machine.m_pCalleesCollection != pCollection ||
        machine.m_nCalleesEpoch != pool.nEpoch)
    {
        machine.m_callees.assign(machine.m_pProgram->GetCalls().size(), nullptr);
        machine.m_calleesLooked.assign(machine.m_pProgram->GetCalls().size(), 0);
        machine.m_pCalleesProgram = machine.m_pProgram;
        machine.m_pCalleesCollection = pCollection;
        machine.m_nCalleesEpoch = pool.nEpoch;
    }
    machine.bind(ppArguments, pValues, nCount, pCaller);
    machine.execute(result, pCaller != nullptr ? static_cast<CRNScriptValue*>(&result) : nullptr);
}

void CRNScriptMachine::call(const RNScriptStep& s)
{
    if (m_nFrames == 0)
        raise(RN_SCRIPT_PARAMS_STACK_ERROR, __LINE__);
    const RNScriptCall& target = m_pProgram->GetCalls()[static_cast<size_t>(s.nOperand)];
    const size_t nFirst = m_frames[m_nFrames - 1];
    const size_t nCount = m_nArguments - nFirst;
    CRNScriptValue* pArguments = nCount > 0 ? &m_arguments[nFirst] : nullptr;
    if (target.nBuiltin < 0)
    {
        CRNScript*& pCallee = m_callees[static_cast<size_t>(s.nOperand)];
        if (!m_calleesLooked[static_cast<size_t>(s.nOperand)])
        {
            pCallee = m_pCollection->Find(target.strName.GetBuffer());
            m_calleesLooked[static_cast<size_t>(s.nOperand)] = 1;
        }
        if (pCallee != nullptr)
        {
            // The called script returns into the slot that takes its value: nothing else
            // changes this machine's stack while it runs.
            CRNScriptValue& slot = push();
            slot.Drop();
            runAtDepth(m_pPool, *pCallee, nullptr, pArguments, static_cast<int>(nCount), this, slot,
                       m_pCollection, m_pExtend, m_pContext);
            if (slot.HoldsObject())
                m_bObjects = true;
            // The arguments' slots are written whole when used again, and freed by finish.
            m_nArguments = nFirst;
            --m_nFrames;
            return;
        }
    }
    m_bObjects = true;
    m_result.Drop();
    if (target.nBuiltin >= 0)
    {
        m_pointers.resize(nCount);
        size_t nText = 0;
        for (size_t i = 0; i < nCount; ++i)
        {
            m_pointers[i] = &pArguments[i];
            const CRNScriptValue* pValue = variableOf(pArguments[i]);
            const CRNScriptValue& value = pValue != nullptr ? *pValue : pArguments[i];
            if (value.Kind() == RN_VARIANT_STRING)
                nText += static_cast<size_t>(value.HeldString()->GetLength());
        }
        chargeText(nText, __LINE__);
        CRNScriptBuiltins::Call(target.nBuiltin, m_pointers.data(), static_cast<int>(nCount), m_result,
                                *m_pScript, s.nOffset);
        if (m_result.Kind() == RN_VARIANT_STRING)
            chargeText(static_cast<size_t>(m_result.HeldString()->GetLength()), __LINE__);
    }
    else if (m_pExtend == nullptr || !callExtension(target.strName.GetBuffer(), pArguments, nCount, m_result))
    {
        raise(RN_SCRIPT_NO_FUNCTION_ERROR, __LINE__);
    }
    m_nArguments = nFirst;
    --m_nFrames;
    // The slot's old value goes to the result, which the next call or finish drops.
    push().Swap(m_result);
}

void CRNScriptMachine::start(const CRNScript& script, CRNScriptCollection* pCollection,
                             IRNScriptExtendIF* pExtend, void* pContext)
{
    // The counters were left at zero by the constructor or the last finish.
    const CRNScriptProgram* pProgram = script.GetProgram();
    const size_t nNames = pProgram->GetNames().size();
    if (nNames > m_nCapacity)
    {
        m_variables.resize(2 * nNames);
        m_declared.resize(nNames, 0);
        m_nCapacity = nNames;
    }
    m_pScript = &script;
    m_pProgram = pProgram;
    m_pCollection = pCollection;
    m_pExtend = pExtend;
    m_pContext = pContext;
    m_nNames = nNames;
    // A local counts as declared when its mark is this run's number: nothing to reset.
    if (++m_nRun == 0)
    {
        m_declared.assign(m_declared.size(), 0);
        m_nRun = 1;
    }
}

void CRNScriptMachine::finish()
{
    // Numbers and references left behind are overwritten before they are read again:
    // bind sets every parameter, a first declaration drops its local, and every push,
    // argument and call result is written whole. Only held objects are freed here.
    if (m_pProgram != nullptr)
    {
        CRNScriptValue* const pVariables = m_variables.data();
        for (const int32_t nLocal : m_pProgram->GetLocals())
            releaseObject(pVariables[static_cast<size_t>(nLocal)]);
        CRNScriptValue* const pParameters = pVariables + m_nNames;
        for (const RNScriptParameter& parameter : m_pProgram->GetParameters())
            releaseObject(pParameters[static_cast<size_t>(parameter.nNameId)]);
    }
    if (m_bObjects)
    {
        CRNScriptValue* const pStack = m_stack.data();
        for (size_t i = 0, n = m_nHigh; i < n; ++i)
            releaseObject(pStack[i]);
        CRNScriptValue* const pArguments = m_arguments.data();
        for (size_t i = 0, n = m_nArgumentsHigh; i < n; ++i)
            releaseObject(pArguments[i]);
        releaseObject(m_result);
        releaseObject(m_leftObject);
        releaseObject(m_rightObject);
        m_bObjects = false;
    }
    m_nLastComparison = 0;
    m_nNames = 0;
    m_nTop = 0;
    m_nHigh = 0;
    m_nArguments = 0;
    m_nArgumentsHigh = 0;
    m_nFrames = 0;
    m_nCurrent = -1;
    m_pScript = nullptr;
    m_pProgram = nullptr;
}

void CRNScriptMachine::bind(CRNVariant* const* ppArguments, CRNScriptValue* pValues, int nCount,
                            const CRNScriptMachine* pCaller)
{
    const std::vector<RNScriptParameter>& parameters = m_pProgram->GetParameters();
    const RNScriptParameter* const pParameters = parameters.data();
    const size_t nParameters = parameters.size();
    if (static_cast<size_t>(nCount) != nParameters)
        throw new ERNScriptException(RN_MODULE_SCRIPT, "RNScript", __LINE__, RN_SCRIPT_PARAMS_COUNT_ERROR,
                                     m_pScript->GetSourceName().GetBuffer(), 0, true);
    CRNScriptValue* const pSlots = m_variables.data() + m_nNames;
    for (size_t i = 0; i < nParameters; ++i)
    {
        CRNScriptValue& target = pSlots[static_cast<size_t>(pParameters[i].nNameId)];
        const RNVariantType eKind = static_cast<RNVariantType>(pParameters[i].nKind);
        const CRNScriptValue* pNumber =
            pValues != nullptr && pCaller != nullptr ? pCaller->number(pValues[i]) : nullptr;
        if (pNumber != nullptr && pNumber->IsWhole() && eKind >= RN_VARIANT_BOOL &&
            eKind <= RN_VARIANT_UINT64)
        {
            // A converted copy, as ConvertTo gives it: the converting getter of the kind,
            // whose bytes the store keeps.
            const uint64_t nBits = pNumber->Bits();
            target.SetWhole(eKind, eKind == RN_VARIANT_BOOL ? (nBits != 0) : nBits);
            continue;
        }
        target.Drop();
        target.ConvertTo(eKind, pValues != nullptr ? static_cast<CRNVariant&>(pValues[i]) : *ppArguments[i]);
    }
}

void CRNScriptMachine::chargeText(size_t nBytes, int nLine) const
{
    MachinePool& pool = *static_cast<MachinePool*>(m_pPool);
    const uint64_t nUnits = nBytes / 64;
    if (nUnits >= pool.nBudget)
    {
        pool.nBudget = 0;
        raise(RN_SCRIPT_UNEXPECTED_ERROR, nLine);
    }
    pool.nBudget -= nUnits;
}

void CRNScriptMachine::raise(RN_LONG nCode, int nLine) const
{
    RN_ULONG nScriptLine = 0;
    if (m_nCurrent >= 0)
        nScriptLine =
            m_pScript->GetSourceLineAt(m_pProgram->GetSteps()[static_cast<size_t>(m_nCurrent)].nOffset);
    throw new ERNScriptException(RN_MODULE_SCRIPT, "RNScript", nLine, nCode,
                                 m_pScript->GetSourceName().GetBuffer(), nScriptLine, true);
}

void CRNScriptMachine::execute(CRNVariant& result, CRNScriptValue* pFast)
{
    // Threaded dispatch: every handler jumps to the next one through the table, so that
    // the processor predicts each handler's successor on its own. The table is filled once,
    // by the first thread to get here, under the lock.
    static std::atomic<bool> s_bTableReady{false};
    static void* s_apTable[256];
    if (!s_bTableReady.load(std::memory_order_acquire))
    {
        static std::mutex s_mutex;
        std::lock_guard<std::mutex> lock(s_mutex);
        if (!s_bTableReady.load(std::memory_order_relaxed))
        {
            for (void*& pHandler : s_apTable)
                pHandler = &&op_other;
            s_apTable[RN_SCRIPT_OP_DECLARE] = &&op_declare;
            s_apTable[RN_SCRIPT_OP_JUMP] = &&op_jump;
            s_apTable[RN_SCRIPT_OP_JUMP_FALSE] = &&op_jump_false;
            s_apTable[RN_SCRIPT_OP_ARGS_OPEN] = &&op_args_open;
            s_apTable[RN_SCRIPT_OP_ARG_ADD] = &&op_arg_add;
            s_apTable[RN_SCRIPT_OP_RETURN_VALUE] = &&op_return_value;
            s_apTable[RN_SCRIPT_OP_END] = &&op_end;
            for (int nOp :
                 {RN_SCRIPT_OP_MULTIPLY, RN_SCRIPT_OP_DIVIDE, RN_SCRIPT_OP_MODULO, RN_SCRIPT_OP_ADD,
                  RN_SCRIPT_OP_SUBTRACT, RN_SCRIPT_OP_BIT_AND, RN_SCRIPT_OP_BIT_XOR, RN_SCRIPT_OP_BIT_OR})
                s_apTable[nOp] = &&op_arithmetic;
            for (int nOp : {RN_SCRIPT_OP_LESS, RN_SCRIPT_OP_GREATER, RN_SCRIPT_OP_LESS_EQUAL,
                            RN_SCRIPT_OP_GREATER_EQUAL, RN_SCRIPT_OP_EQUAL, RN_SCRIPT_OP_NOT_EQUAL})
                s_apTable[nOp] = &&op_compare;
            s_apTable[RN_SCRIPT_OP_ASSIGN] = &&op_assign;
            for (int nOp : {RN_SCRIPT_OP_POST_INCREMENT, RN_SCRIPT_OP_POST_DECREMENT, RN_SCRIPT_OP_PRE_INCREMENT,
                            RN_SCRIPT_OP_PRE_DECREMENT})
                s_apTable[nOp] = &&op_increment;
            s_apTable[RN_SCRIPT_OP_PUSH_DECIMAL] = &&op_push_decimal;
            s_apTable[RN_SCRIPT_OP_PUSH_HEX] = &&op_push_hex;
            s_apTable[RN_SCRIPT_OP_PUSH_REAL] = &&op_push_real;
            s_apTable[RN_SCRIPT_OP_PUSH_STRING] = &&op_push_string;
            s_apTable[RN_SCRIPT_OP_PUSH_TRUE] = &&op_push_true;
            s_apTable[RN_SCRIPT_OP_PUSH_FALSE] = &&op_push_false;
            s_apTable[RN_SCRIPT_OP_PUSH_NULL] = &&op_push_null;
            s_apTable[RN_SCRIPT_OP_PUSH_VARIABLE] = &&op_push_variable;
            s_apTable[RN_SCRIPT_OP_CALL] = &&op_call;
            s_apTable[RN_SCRIPT_ACTION_TRAP] = &&op_trap;
            s_apTable[RN_SCRIPT_ACTION_FUSED_COMPARE] = &&op_fused_compare;
            s_apTable[RN_SCRIPT_ACTION_FUSED_ARITHMETIC] = &&op_fused_arithmetic;
            s_apTable[RN_SCRIPT_ACTION_FUSED_INCREMENT] = &&op_fused_increment;
            s_apTable[RN_SCRIPT_ACTION_FUSED_ASSIGN] = &&op_fused_assign;
            s_apTable[RN_SCRIPT_ACTION_FUSED_ARGUMENT] = &&op_fused_argument;
            s_apTable[RN_SCRIPT_ACTION_FUSED_TEXT_COMPARE] = &&op_fused_text_compare;
            s_apTable[RN_SCRIPT_ACTION_FUSED_STEP_COMPARE] = &&op_fused_step_compare;
            s_bTableReady.store(true, std::memory_order_release);
        }
    }

    uint64_t& nBudget = static_cast<MachinePool*>(m_pPool)->nBudget;
#define RN_SCRIPT_COUNT_JUMP()                                                                               \
    do                                                                                                       \
    {                                                                                                        \
        if (spend(nBudget))                                                                                  \
            raise(RN_SCRIPT_UNEXPECTED_ERROR, __LINE__);                                                     \
    } while (0)
    const RNScriptStep* const pSteps = m_pProgram->GetSteps().data();
    const uint8_t* const pParameterNames = m_pProgram->GetParameterNames().data();
    // The variables stay in place for the whole run (nested calls run on other machines),
    // so the loop keeps them, and the run's number, in registers.
    CRNScriptValue* const pVariables = m_variables.data();
    CRNScriptValue* const pParameters = pVariables + m_nNames;
    uint32_t* const pDeclared = m_declared.data();
    const uint32_t nRun = m_nRun;
    // The local, else the parameter, of the name; null when the extension would be asked.
    const auto localOrParameter = [pVariables, pParameters, pDeclared, nRun,
                                   pParameterNames](int32_t nId) -> CRNScriptValue*
    {
        const size_t n = static_cast<size_t>(nId);
        const uint8_t nParameter = pParameterNames[n];
        if (nParameter == RN_SCRIPT_ONLY_PARAMETER)
            return pParameters + n;
        if (pDeclared[n] == nRun)
            return pVariables + n;
        return nParameter != 0 ? pParameters + n : nullptr;
    };
    // The + - or * of a fused step on integers, whose result bytes the stores keep: its
    // left operand, or null when the step goes on one by one.
    const auto fusedOperation = [&localOrParameter](const RNScriptStep& operation,
                                                    uint64_t& nResult) -> const CRNScriptValue*
    {
        const CRNScriptValue* pLeft = localOrParameter(operation.nOperand);
        const CRNScriptValue* pRight = operation.nSecond >= 0 ? localOrParameter(operation.nSecond) : nullptr;
        if (pLeft != nullptr && pLeft->IsInteger() &&
            (operation.nSecond < 0 || (pRight != nullptr && pRight->IsWhole())) &&
            RNScriptWrappingResult(
                operation.nFusedAction, pLeft->Low(),
                pRight != nullptr ? pRight->Bits() : static_cast<uint64_t>(operation.nInteger), nResult))
            return pLeft;
        return nullptr;
    };
    const RNScriptStep* s = nullptr;
    int32_t nPc = m_pProgram->GetEntry();
#define RN_SCRIPT_NEXT()                                                                                     \
    do                                                                                                       \
    {                                                                                                        \
        m_nCurrent = nPc;                                                                                    \
        s = pSteps + nPc;                                                                                    \
        nPc = s->nNext;                                                                                      \
        goto* s_apTable[s->nAction];                                                                       \
    } while (0)
    // The end of a fused comparison: the jump when false takes the bool and empties the stack.
#define RN_SCRIPT_FUSED_JUMP(bResult)                                                                        \
    do                                                                                                       \
    {                                                                                                        \
        m_nLastComparison = (bResult) ? 2 : 1;                                                               \
        m_nTop = 0;                                                                                          \
        nPc = (bResult) ? s->nAfter : s->nTarget;                                                            \
        RN_SCRIPT_COUNT_JUMP();                                                                              \
        RN_SCRIPT_NEXT();                                                                                    \
    } while (0)
    try
    {
        if (nPc < 0)
            raise(RN_SCRIPT_INVALID_POINTER, __LINE__);
        RN_SCRIPT_NEXT();

    op_declare:
    {
        const size_t nId = static_cast<size_t>(s->nOperand);
        CRNScriptValue& local = pVariables[nId];
        if (pDeclared[nId] != nRun)
        {
            // The first declaration in this run: whatever an earlier run left goes.
            pDeclared[nId] = nRun;
            local.Drop();
        }
        if (local.Kind() != static_cast<RNVariantType>(s->nKind))
            local.SetType(static_cast<RNVariantType>(s->nKind));
        RN_SCRIPT_NEXT();
    }
    op_jump:
        // Every value on the stack at a jump is the leftover of a finished statement;
        // dropping them keeps loops from growing the stack.
        m_nTop = 0;
        nPc = s->nOperand;
        if (nPc < 0)
            raise(RN_SCRIPT_INVALID_POINTER, __LINE__);
        RN_SCRIPT_COUNT_JUMP();
        RN_SCRIPT_NEXT();
    op_jump_false:
    {
        require(1, __LINE__);
        const CRNScriptValue& condition = top();
        const CRNScriptValue* pNumber = number(condition);
        const bool bTrue =
            pNumber != nullptr && pNumber->IsWhole() ? pNumber->Bits() != 0 : condition.AsBool(false);
        m_nTop = 0;
        if (!bTrue)
        {
            nPc = s->nOperand;
            if (nPc < 0)
                raise(RN_SCRIPT_INVALID_POINTER, __LINE__);
        }
        // Either way may lead backwards: the way on can be a jump's target (see the program).
        RN_SCRIPT_COUNT_JUMP();
        RN_SCRIPT_NEXT();
    }
    op_args_open:
        openArguments();
        RN_SCRIPT_NEXT();
    op_arg_add:
    {
        if (m_nFrames == 0)
            raise(RN_SCRIPT_PARAMS_STACK_ERROR, __LINE__);
        require(1, __LINE__);
        // The argument slot's old value goes to the free stack slot, whose next push
        // writes it whole (and may reuse its string).
        addArgument().Swap(top());
        --m_nTop;
        RN_SCRIPT_NEXT();
    }
    op_return_value:
    {
        require(1, __LINE__);
        // The result is empty: it receives a plain copy of the value.
        const CRNScriptValue* pNumber = pFast != nullptr ? number(top()) : nullptr;
        if (pNumber != nullptr && pNumber->IsWhole())
            pFast->SetWhole(pNumber->Kind(), pNumber->Low());
        else if (pNumber != nullptr && pNumber->IsDouble())
            pFast->SetReal(pNumber->Real());
        else
            result.SetValue(top());
        return;
    }
    op_end:
        return;
    op_arithmetic:
    {
        require(2, __LINE__);
        CRNScriptValue& left = top(1);
        // An extension object's value is read once here; the operators would read it again.
        const CRNScriptValue* pLeft = numberOrObject(left, m_leftObject);
        const CRNScriptValue* pRight = numberOrObject(top(), m_rightObject);
        uint64_t nResult;
        if (pLeft != nullptr && pRight != nullptr && pLeft->IsInteger() && pRight->IsWhole() &&
            RNScriptWrappingResult(s->nAction, pLeft->Low(), pRight->Bits(), nResult))
        {
            left.SetWhole(pLeft->Kind(), nResult);
            --m_nTop;
        }
        else if (pLeft != nullptr && pRight != nullptr && pLeft->IsInteger() && pRight->IsWhole() &&
                 RNScriptIntegerResult(s->nAction, pLeft->Kind(), pLeft->Bits(),
                                       CRNScriptValue::CutTo(pLeft->Kind(), pRight->Bits()), nResult))
        {
            left.SetWhole(pLeft->Kind(), CRNScriptValue::CutTo(pLeft->Kind(), nResult));
            --m_nTop;
        }
        else
        {
            m_bObjects = true;
            binary(s->nAction);
        }
        RN_SCRIPT_NEXT();
    }
    op_compare:
    {
        require(2, __LINE__);
        CRNScriptValue& left = top(1);
        const CRNScriptValue* pLeft = numberOrObject(left, m_leftObject);
        const CRNScriptValue* pRight = numberOrObject(top(), m_rightObject);
        bool bResult;
        const CRNString* pLeftText = nullptr;
        const CRNString* pRightText = nullptr;
        if (pLeft != nullptr && pRight != nullptr && pLeft->IsInteger() && pRight->IsWhole())
        {
            bResult = RNScriptOrderedWhole(s->nAction, pLeft->Kind(), pLeft->Bits(), pRight->Bits());
        }
        else if ((pLeftText = text(left)) != nullptr && (pRightText = text(top())) != nullptr &&
                 RNScriptOrderedText(s->nAction, *pLeftText, *pRightText, bResult))
        {
            m_bObjects = true;
        }
        else
        {
            m_bObjects = true;
            compare(s->nAction);
            RN_SCRIPT_NEXT();
        }
        left.SetWhole(RN_VARIANT_BOOL, bResult ? 1 : 0);
        m_nLastComparison = bResult ? 2 : 1;
        --m_nTop;
        RN_SCRIPT_NEXT();
    }
    op_assign:
    {
        require(2, __LINE__);
        CRNScriptValue* pVariable = variableOf(top(1));
        const CRNScriptValue* pRight = number(top());
        if (pVariable != nullptr && pRight != nullptr && pRight->IsWhole() && pVariable->IsWhole())
        {
            pVariable->StoreWhole(pRight->Bits());
            --m_nTop;
        }
        else
        {
            m_bObjects = true;
            assign();
        }
        RN_SCRIPT_NEXT();
    }
    op_increment:
    {
        require(1, __LINE__);
        CRNScriptValue& value = top();
        CRNScriptValue* pVariable = variableOf(value);
        if (pVariable != nullptr && pVariable->IsInteger())
        {
            const uint8_t nAction = s->nAction;
            const bool bUp = nAction == RN_SCRIPT_OP_POST_INCREMENT || nAction == RN_SCRIPT_OP_PRE_INCREMENT;
            const uint64_t nOld = pVariable->Bits();
            pVariable->StoreWhole(bUp ? nOld + 1 : nOld - 1);
            if (nAction == RN_SCRIPT_OP_POST_INCREMENT || nAction == RN_SCRIPT_OP_POST_DECREMENT)
                value.SetWhole(pVariable->Kind(), nOld);
        }
        else
        {
            m_bObjects = true;
            increment(s->nAction);
        }
        RN_SCRIPT_NEXT();
    }
    op_push_decimal:
        push().SetWhole(RN_VARIANT_LONG, static_cast<uint64_t>(s->nInteger));
        RN_SCRIPT_NEXT();
    op_push_hex:
        push().SetWhole(RN_VARIANT_ULONG, static_cast<uint64_t>(s->nInteger));
        RN_SCRIPT_NEXT();
    op_push_real:
        push().SetReal(s->dReal);
        RN_SCRIPT_NEXT();
    op_push_string:
    {
        m_bObjects = true;
        push().SetFreshString(m_pProgram->GetLiterals()[static_cast<size_t>(s->nOperand)]);
        RN_SCRIPT_NEXT();
    }
    op_push_true:
        push().SetWhole(RN_VARIANT_BOOL, 1);
        RN_SCRIPT_NEXT();
    op_push_false:
        push().SetWhole(RN_VARIANT_BOOL, 0);
        RN_SCRIPT_NEXT();
    op_push_null:
        push().SetNothing();
        RN_SCRIPT_NEXT();
    op_push_variable:
    {
        CRNScriptValue* pVariable = localOrParameter(s->nOperand);
        if (pVariable != nullptr)
            push().SetReference(pVariable);
        else
        {
            m_bObjects = true;
            pushVariable(*s);
        }
        RN_SCRIPT_NEXT();
    }
    op_call:
        call(*s);
        RN_SCRIPT_NEXT();
    op_fused_compare:
    {
        // variable, operand, comparison, jump when false: the bool is taken by the jump,
        // which leaves the stack empty.
        const CRNScriptValue* pLeft = localOrParameter(s->nOperand);
        const CRNScriptValue* pRight = s->nSecond >= 0 ? localOrParameter(s->nSecond) : nullptr;
        bool bResult;
        if (pLeft != nullptr && pLeft->IsInteger() &&
            (s->nSecond < 0 || (pRight != nullptr && pRight->IsWhole())))
        {
            bResult = RNScriptOrderedWhole(s->nFusedAction, pLeft->Kind(), pLeft->Bits(),
                                           pRight != nullptr ? pRight->Bits() : static_cast<uint64_t>(s->nInteger));
            RN_SCRIPT_FUSED_JUMP(bResult);
        }
        if (pLeft != nullptr && pLeft->Kind() == RN_VARIANT_STRING && pRight != nullptr &&
            pRight->Kind() == RN_VARIANT_STRING &&
            RNScriptOrderedText(s->nFusedAction, *pLeft->HeldString(), *pRight->HeldString(), bResult))
            RN_SCRIPT_FUSED_JUMP(bResult);
        goto op_push_variable;
    }
    op_fused_text_compare:
    {
        // variable, string literal, comparison, jump when false.
        const CRNScriptValue* pLeft = localOrParameter(s->nOperand);
        bool bResult;
        if (pLeft != nullptr && pLeft->Kind() == RN_VARIANT_STRING &&
            RNScriptOrderedText(s->nFusedAction, *pLeft->HeldString(),
                                m_pProgram->GetLiterals()[static_cast<size_t>(s->nSecond)], bResult, true))
            RN_SCRIPT_FUSED_JUMP(bResult);
        goto op_push_variable;
    }
    op_fused_arithmetic:
    {
        // variable, operand, + - or *: the result is pushed, or added to the arguments
        // when an argument step takes it next.
        uint64_t nResult;
        const CRNScriptValue* pLeft = fusedOperation(*s, nResult);
        if (pLeft != nullptr)
        {
            if (s->nTarget >= 0 && m_nFrames != 0)
            {
                // The argument step that follows would move the value into the open list.
                addArgument().SetWhole(pLeft->Kind(), nResult);
                nPc = s->nTarget;
            }
            else
            {
                push().SetWhole(pLeft->Kind(), nResult);
                nPc = s->nAfter;
            }
            RN_SCRIPT_NEXT();
        }
        goto op_push_variable;
    }
    op_fused_argument:
    {
        // An argument list opened for a fused + - or * that is its next argument.
        openArguments();
        const RNScriptStep& operation = pSteps[s->nNext];
        uint64_t nResult;
        const CRNScriptValue* pLeft = fusedOperation(operation, nResult);
        if (pLeft != nullptr)
        {
            addArgument().SetWhole(pLeft->Kind(), nResult);
            nPc = operation.nTarget;
        }
        RN_SCRIPT_NEXT();
    }
    op_fused_assign:
    {
        // variable, variable or literal, variable or literal, + - or *, assignment: the
        // variable is left on the stack, unless the jump that follows drops it.
        CRNScriptValue* pTarget = localOrParameter(s->nOperand);
        uint64_t nResult;
        const CRNScriptValue* pLeft =
            pTarget != nullptr && pTarget->IsWhole() ? fusedOperation(pSteps[s->nNext], nResult) : nullptr;
        if (pLeft != nullptr)
        {
            // The operation's value has the left operand's kind; the assignment converts it.
            pTarget->StoreWhole(CRNScriptValue::CutTo(pLeft->Kind(), nResult));
            if (s->nTarget >= 0)
            {
                m_nTop = 0;
                nPc = s->nTarget;
                RN_SCRIPT_COUNT_JUMP();
            }
            else
            {
                push().SetReference(pTarget);
                nPc = s->nAfter;
            }
            RN_SCRIPT_NEXT();
        }
        goto op_push_variable;
    }
    op_fused_increment:
    {
        // variable, increment or decrement, jump: the value left on the stack is dropped by the jump.
        CRNScriptValue* pVariable = localOrParameter(s->nOperand);
        if (pVariable != nullptr && pVariable->IsInteger())
        {
            const bool bUp = s->nFusedAction == RN_SCRIPT_OP_POST_INCREMENT ||
                             s->nFusedAction == RN_SCRIPT_OP_PRE_INCREMENT;
            const uint64_t nOld = pVariable->Low();
            pVariable->StoreWhole(bUp ? nOld + 1 : nOld - 1);
            m_nTop = 0;
            nPc = s->nTarget;
            RN_SCRIPT_COUNT_JUMP();
            RN_SCRIPT_NEXT();
        }
        goto op_push_variable;
    }
    op_fused_step_compare:
    {
        // A fused increment and the fused comparison that its jump leads to, at once when
        // the variable and the comparison's operand are integers.
        CRNScriptValue* pVariable = localOrParameter(s->nOperand);
        const RNScriptStep& condition = pSteps[s->nTarget];
        const CRNScriptValue* pRight = condition.nSecond >= 0 ? localOrParameter(condition.nSecond) : nullptr;
        if (pVariable != nullptr && pVariable->IsInteger() &&
            (condition.nSecond < 0 || (pRight != nullptr && pRight->IsWhole())))
        {
            const bool bUp = s->nFusedAction == RN_SCRIPT_OP_POST_INCREMENT ||
                             s->nFusedAction == RN_SCRIPT_OP_PRE_INCREMENT;
            const uint64_t nOld = pVariable->Low();
            pVariable->StoreWhole(bUp ? nOld + 1 : nOld - 1);
            RN_SCRIPT_COUNT_JUMP();
            m_nCurrent = s->nTarget;
            s = &condition;
            const bool bResult =
                RNScriptOrderedWhole(s->nFusedAction, pVariable->Kind(), pVariable->Bits(),
                                     pRight != nullptr ? pRight->Bits() : static_cast<uint64_t>(s->nInteger));
            RN_SCRIPT_FUSED_JUMP(bResult);
        }
        goto op_fused_increment;
    }
    op_trap:
        raise(RN_SCRIPT_INVALID_POINTER, __LINE__);
    op_other:
        m_bObjects = true;
        step(s->nAction);
        RN_SCRIPT_NEXT();
    }
    catch (ERNException* pException)
    {
        pException->Destroy();
    }
    catch (...)
    {
    }
#undef RN_SCRIPT_FUSED_JUMP
#undef RN_SCRIPT_NEXT
#undef RN_SCRIPT_COUNT_JUMP
    // Whatever failed inside the loop reaches the caller as this script's unexpected error.
    raise(RN_SCRIPT_UNEXPECTED_ERROR, __LINE__);
}

void CRNScriptMachine::pushVariable(const RNScriptStep& s)
{
    const size_t nId = static_cast<size_t>(s.nOperand);
    if (m_declared[nId] == m_nRun)
    {
        push().SetReference(&m_variables[nId]);
        return;
    }
    if (m_pProgram->GetParameterNames()[nId])
    {
        push().SetReference(&m_variables[m_nNames + nId]);
        return;
    }
    if (m_pExtend == nullptr)
        raise(RN_SCRIPT_NO_VARIABLE_ERROR, __LINE__);
    IRNVariantObjectIF* pObject = nullptr;
    const CRNString& strName = m_pProgram->GetNames()[nId];
    try
    {
        pObject = m_pExtend->GetVariable(strName.GetBuffer());
    }
    catch (ERNScriptException* pException)
    {
        pException->SetScriptName(m_pScript->GetSourceName().GetBuffer());
        pException->SetScriptLine(m_pScript->GetSourceLineAt(s.nOffset));
        RNLogException(RN_MODULE_SCRIPT, "RNScript", __LINE__, pException);
        throw;
    }
    if (pObject == nullptr)
        raise(RN_SCRIPT_NO_VARIABLE_ERROR, __LINE__);
    CRNScriptValue& slot = push();
    slot.Drop();
    slot.SetObject(pObject);
}
