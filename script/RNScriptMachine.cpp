// CRNScriptMachine: parameter binding, the main loop and the replacement of its errors.
#include "RNScriptMachine.h"

#include "RNLog.h"
#include "RNScript.h"
#include "RNScriptBuiltins.h"
#include "RNScriptCollection.h"
#include "RNScriptException.h"
#include "RNScriptExtendIF.h"
#include "RNScriptOpcode.h"
#include "RNScriptParams.h"
#include "RNScriptProgram.h"
#include "RNVariantOperators.h"

#include <functional>
#include <memory>

namespace
{
// The machines of this thread by call depth, and the depth of the running script.
struct MachinePool
{
    std::vector<std::unique_ptr<CRNScriptMachine>> machines;
    int nDepth = 0;
};

thread_local MachinePool t_pool;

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
      m_pContext(nullptr), m_nDepth(0), m_nNames(0), m_nTop(0), m_nHigh(0), m_nArguments(0),
      m_nArgumentsHigh(0), m_nCurrent(-1)
{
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
    runAtDepth(script, arguments.data(), static_cast<int>(arguments.size()), nullptr,
               *pArguments->GetReturnValue(), pCollection, pExtend, pContext);
}

void CRNScriptMachine::runAtDepth(const CRNScript& script, CRNVariant* const* ppArguments, int nCount,
                                  const CRNScriptMachine* pCaller, CRNVariant& result,
                                  CRNScriptCollection* pCollection, IRNScriptExtendIF* pExtend,
                                  void* pContext)
{
    MachinePool& pool = t_pool;
    if (script.GetProgram() == nullptr)
        throw new ERNScriptException(RN_MODULE_SCRIPT, "RNScript", __LINE__, RN_SCRIPT_NO_CODE,
                                     script.GetSourceName().GetBuffer(), 0, true);
    // Unbounded recursion would overflow the native stack.
    if (pool.nDepth >= RN_SCRIPT_MAX_DEPTH)
        throw new ERNScriptException(RN_MODULE_SCRIPT, "RNScript", __LINE__, RN_SCRIPT_CALL_DEPTH_ERROR,
                                     script.GetSourceName().GetBuffer(), 0, true);
    const int nDepth = pool.nDepth;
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
    machine.start(script, pCollection, pExtend, pContext);
    machine.bind(ppArguments, nCount, pCaller);
    machine.execute(result);
}

void CRNScriptMachine::start(const CRNScript& script, CRNScriptCollection* pCollection,
                             IRNScriptExtendIF* pExtend, void* pContext)
{
    m_pScript = &script;
    m_pProgram = script.GetProgram();
    m_pCollection = pCollection;
    m_pExtend = pExtend;
    m_pContext = pContext;
    m_nNames = m_pProgram->GetNames().size();
    if (m_variables.size() < 2 * m_nNames)
        m_variables.resize(2 * m_nNames);
    m_declared.assign(m_nNames, 0);
    m_callees.assign(m_pProgram->GetCalls().size(), nullptr);
    m_nTop = 0;
    m_nHigh = 0;
    m_nArguments = 0;
    m_nArgumentsHigh = 0;
    m_frames.clear();
    m_nCurrent = -1;
}

void CRNScriptMachine::finish()
{
    for (size_t i = 0; i < 2 * m_nNames; ++i)
        m_variables[i].Drop();
    for (size_t i = 0; i < m_nHigh; ++i)
        m_stack[i].Drop();
    for (size_t i = 0; i < m_nArgumentsHigh; ++i)
        m_arguments[i].Drop();
    m_result.Drop();
    m_lastComparison.Drop();
    m_nNames = 0;
    m_nTop = 0;
    m_nHigh = 0;
    m_nArguments = 0;
    m_nArgumentsHigh = 0;
    m_frames.clear();
    m_pScript = nullptr;
    m_pProgram = nullptr;
}

void CRNScriptMachine::bind(CRNVariant* const* ppArguments, int nCount, const CRNScriptMachine* pCaller)
{
    const std::vector<RNScriptParameter>& parameters = m_pProgram->GetParameters();
    if (static_cast<size_t>(nCount) != parameters.size())
        throw new ERNScriptException(RN_MODULE_SCRIPT, "RNScript", __LINE__, RN_SCRIPT_PARAMS_COUNT_ERROR,
                                     m_pScript->GetSourceName().GetBuffer(), 0, true);
    for (size_t i = 0; i < parameters.size(); ++i)
    {
        CRNScriptValue& target = m_variables[m_nNames + static_cast<size_t>(parameters[i].nNameId)];
        const RNVariantType eKind = static_cast<RNVariantType>(parameters[i].nKind);
        const CRNScriptValue* pNumber =
            pCaller != nullptr ? pCaller->number(*static_cast<CRNScriptValue*>(ppArguments[i])) : nullptr;
        if (pNumber != nullptr && pNumber->IsWhole() && eKind >= RN_VARIANT_BOOL &&
            eKind <= RN_VARIANT_UINT64)
        {
            // A converted copy, as ConvertTo gives it: the converting getter of the kind.
            const uint64_t nBits = pNumber->Bits();
            target.SetWhole(eKind,
                            eKind == RN_VARIANT_BOOL ? (nBits != 0) : CRNScriptValue::CutTo(eKind, nBits));
            continue;
        }
        target.Drop();
        target.ConvertTo(eKind, *ppArguments[i]);
    }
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

CRNScriptValue& CRNScriptMachine::push()
{
    if (m_nTop == m_stack.size())
        m_stack.emplace_back();
    CRNScriptValue& slot = m_stack[m_nTop++];
    if (m_nTop > m_nHigh)
        m_nHigh = m_nTop;
    return slot;
}

bool CRNScriptMachine::ownsVariable(const CRNVariant* pVariant) const
{
    if (m_nNames == 0)
        return false;
    std::less<const CRNVariant*> before;
    const CRNVariant* pFirst = m_variables.data();
    return !before(pVariant, pFirst) && before(pVariant, pFirst + 2 * m_nNames);
}

const CRNScriptValue* CRNScriptMachine::number(const CRNScriptValue& value) const
{
    if (value.Kind() <= RN_VARIANT_DOUBLE)
        return &value;
    const CRNVariant* pTarget = value.Target();
    if (pTarget == nullptr || !ownsVariable(pTarget))
        return nullptr;
    const CRNScriptValue* pVariable = static_cast<const CRNScriptValue*>(pTarget);
    return pVariable->Kind() <= RN_VARIANT_DOUBLE ? pVariable : nullptr;
}

CRNScriptValue* CRNScriptMachine::variableOf(const CRNScriptValue& value)
{
    CRNVariant* pTarget = value.Target();
    return pTarget != nullptr && ownsVariable(pTarget) ? static_cast<CRNScriptValue*>(pTarget) : nullptr;
}

void CRNScriptMachine::execute(CRNVariant& result)
{
    const std::vector<RNScriptStep>& steps = m_pProgram->GetSteps();
    int32_t nPc = m_pProgram->GetEntry();
    try
    {
        for (;;)
        {
            if (nPc < 0)
                raise(RN_SCRIPT_INVALID_POINTER, __LINE__);
            m_nCurrent = nPc;
            const RNScriptStep& s = steps[static_cast<size_t>(nPc)];
            nPc = s.nNext;
            switch (s.nAction)
            {
                case RN_SCRIPT_OP_DECLARE:
                {
                    CRNScriptValue& local = m_variables[static_cast<size_t>(s.nOperand)];
                    m_declared[static_cast<size_t>(s.nOperand)] = 1;
                    if (local.Kind() != static_cast<RNVariantType>(s.nKind))
                        local.SetType(static_cast<RNVariantType>(s.nKind));
                    break;
                }
                case RN_SCRIPT_OP_JUMP:
                    // Every value on the stack at a jump is the leftover of a finished
                    // statement; dropping them keeps loops from growing the stack.
                    m_nTop = 0;
                    nPc = s.nOperand;
                    break;
                case RN_SCRIPT_OP_JUMP_FALSE:
                {
                    require(1, __LINE__);
                    const CRNScriptValue& condition = top();
                    const CRNScriptValue* pNumber = number(condition);
                    bool bTrue;
                    if (pNumber != nullptr && pNumber->IsWhole())
                        bTrue = pNumber->Bits() != 0;
                    else
                        bTrue = condition.AsBool(false);
                    m_nTop = 0;
                    if (!bTrue)
                        nPc = s.nOperand;
                    break;
                }
                case RN_SCRIPT_OP_ARGS_OPEN:
                    m_frames.push_back(m_nArguments);
                    break;
                case RN_SCRIPT_OP_ARG_ADD:
                {
                    if (m_frames.empty())
                        raise(RN_SCRIPT_PARAMS_STACK_ERROR, __LINE__);
                    require(1, __LINE__);
                    if (m_nArguments == m_arguments.size())
                        m_arguments.emplace_back();
                    CRNScriptValue& argument = m_arguments[m_nArguments++];
                    if (m_nArguments > m_nArgumentsHigh)
                        m_nArgumentsHigh = m_nArguments;
                    argument.Drop();
                    argument.Swap(top());
                    --m_nTop;
                    break;
                }
                case RN_SCRIPT_OP_RETURN_VALUE:
                    require(1, __LINE__);
                    result.SetValue(top());
                    return;
                case RN_SCRIPT_OP_END:
                    return;
                case RN_SCRIPT_OP_ASSIGN:
                    assign();
                    break;
                case RN_SCRIPT_OP_PUSH_DECIMAL:
                    push().SetWhole(RN_VARIANT_LONG, static_cast<uint64_t>(s.nInteger));
                    break;
                case RN_SCRIPT_OP_PUSH_HEX:
                    push().SetWhole(RN_VARIANT_ULONG, static_cast<uint64_t>(s.nInteger));
                    break;
                case RN_SCRIPT_OP_PUSH_REAL:
                    push().SetReal(s.dReal);
                    break;
                case RN_SCRIPT_OP_PUSH_STRING:
                {
                    CRNScriptValue& slot = push();
                    slot.Drop();
                    slot.SetType(RN_VARIANT_STRING);
                    slot.SetString(m_pProgram->GetLiterals()[static_cast<size_t>(s.nOperand)]);
                    break;
                }
                case RN_SCRIPT_OP_PUSH_TRUE:
                    push().SetWhole(RN_VARIANT_BOOL, 1);
                    break;
                case RN_SCRIPT_OP_PUSH_FALSE:
                    push().SetWhole(RN_VARIANT_BOOL, 0);
                    break;
                case RN_SCRIPT_OP_PUSH_NULL:
                    push().SetNothing();
                    break;
                case RN_SCRIPT_OP_PUSH_VARIABLE:
                    pushVariable(s);
                    break;
                case RN_SCRIPT_OP_CALL:
                    call(s);
                    break;
                case RN_SCRIPT_ACTION_TRAP:
                    raise(RN_SCRIPT_INVALID_POINTER, __LINE__);
                default:
                    step(s.nAction);
                    break;
            }
        }
    }
    catch (ERNException* pException)
    {
        pException->Destroy();
    }
    catch (...)
    {
    }
    // Whatever failed inside the loop reaches the caller as this script's unexpected error.
    raise(RN_SCRIPT_UNEXPECTED_ERROR, __LINE__);
}

void CRNScriptMachine::pushVariable(const RNScriptStep& s)
{
    const size_t nId = static_cast<size_t>(s.nOperand);
    if (m_declared[nId])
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
