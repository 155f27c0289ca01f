// CRNScriptProgram: decoding of an image's code into checked steps, and the interned names.
#include "RNScriptProgram.h"

#include "RNByteOrder.h"
#include "RNScriptBuiltins.h"
#include "RNScriptNumbers.h"
#include "RNScriptOpcode.h"

#include <cstring>
#include <map>
#include <string>

namespace
{
// Turns the bytes of an image into linked steps. The constructor interns the parameter names,
// follows the code from offset 0 and from each jump target it meets, and only then resolves the
// targets to step indices, since a forward target has no step yet while its jump is decoded. The
// fusing passes then rewrite the first step of certain sequences. Steps refer to one another by
// index, with -1 for none, and to names by interned id.
RN_ULONG readOffset(const RN_BYTE* p)
{
    return RNReadUInt32(RN_BYTE_ORDER_BIG, p);
}

// The shared behaviour of an unlisted opcode's group (its high four bits).
uint8_t unlistedAction(RN_BYTE nOpcode)
{
    // For example 21 (0x15) is in group 1 and gives TAKE_TWO, 33 (0x21) is in group 2 and gives
    // TAKE_TOP, and 12 (0x0C) falls to the default.
    switch (nOpcode >> 4)
    {
        case 1:
        case 4:
            return RN_SCRIPT_ACTION_TAKE_TWO;
        case 2:
            return RN_SCRIPT_ACTION_TAKE_TOP;
        case 3:
            return RN_SCRIPT_ACTION_LAST_BOOL;
        case 5:
            return RN_SCRIPT_ACTION_TAKE_ONE;
        default:
            return RN_SCRIPT_ACTION_NOTHING;
    }
}

// The byte offset of the step of that index, -1 for none.
int32_t offsetOf(int32_t nIndex)
{
    return nIndex >= 0 ? nIndex * static_cast<int32_t>(sizeof(RNScriptStep)) : -1;
}

// After these steps decodeFrom stops, so their nNext stays -1. A jump when false is not among
// them, because it goes on at the next step when it does not jump.
bool endsFlow(uint8_t nAction)
{
    return nAction == RN_SCRIPT_ACTION_TRAP || nAction == RN_SCRIPT_OP_END ||
           nAction == RN_SCRIPT_OP_RETURN_VALUE || nAction == RN_SCRIPT_OP_JUMP;
}
} // namespace

// A text ends at its first zero byte or at the pool's end. In a pool of the five bytes a b 0 c d,
// offset 0 gives ab, 3 gives cd, and 5 lies past the end and gives an empty text.
CRNString RNScriptPoolText(const RN_BYTE* pPool, RN_SIZE_T nPoolSize, RN_ULONG nOffset)
{
    CRNString strText;
    if (pPool == nullptr || nOffset >= static_cast<RN_ULONG>(nPoolSize))
        return strText;
    const RN_BYTE* pStart = pPool + nOffset;
    const RN_SIZE_T nLeft = nPoolSize - static_cast<RN_SIZE_T>(nOffset);
    const void* pZero = memchr(pStart, 0, static_cast<size_t>(nLeft));
    const RN_SIZE_T nLength =
        pZero == nullptr ? nLeft : static_cast<RN_SIZE_T>(static_cast<const RN_BYTE*>(pZero) - pStart);
    strText.SetData(pStart, nLength, RN_ENCODING_UTF8);
    return strText;
}

CRNScriptProgram::CRNScriptProgram(const RN_BYTE* pPool, RN_SIZE_T nPoolSize, const RN_BYTE* pParams,
                                   RN_SIZE_T nParamsSize, const RN_BYTE* pCode, RN_SIZE_T nCodeSize)
    : m_pPool(pPool), m_nPoolSize(nPoolSize), m_pCode(pCode), m_nCodeSize(nCodeSize), m_nEntry(-1)
{
    // Only whole entries are read: of 12 bytes, the entries at 0 and 5 are taken and the last two
    // bytes are ignored. Parameters of the same name share one id.
    for (RN_SIZE_T n = 0; n + RN_SCRIPT_PARAM_ENTRY_SIZE <= nParamsSize; n += RN_SCRIPT_PARAM_ENTRY_SIZE)
    {
        RNScriptParameter parameter;
        parameter.nKind = pParams[n];
        parameter.nNameId = internName(RNScriptPoolText(pPool, nPoolSize, readOffset(pParams + n + 1)));
        m_parameters.push_back(parameter);
    }

    // One slot more than the code has bytes, because a jump or straight code may arrive exactly at
    // nCodeSize, which gets a trap step. -1 marks an offset not decoded yet.
    m_stepAt.assign(static_cast<size_t>(nCodeSize) + 1, -1);
    std::vector<RN_SIZE_T> pending;
    m_nEntry = decodeFrom(0, pending);
    // decodeFrom may add targets while this runs. It still ends, because an offset is decoded only
    // once and only decoding adds targets.
    while (!pending.empty())
    {
        const RN_SIZE_T nTarget = pending.back();
        pending.pop_back();
        if (m_stepAt[nTarget] < 0)
            decodeFrom(nTarget, pending);
    }
    // Each target up to nCodeSize has its step by now, so the byte offset in nInteger gives a step
    // index in nOperand. A target beyond the code gets -1.
    for (RNScriptStep& step : m_steps)
    {
        if (step.nAction == RN_SCRIPT_OP_JUMP || step.nAction == RN_SCRIPT_OP_JUMP_FALSE)
        {
            const int64_t nTarget = step.nInteger;
            step.nOperand = nTarget <= nCodeSize ? m_stepAt[static_cast<size_t>(nTarget)] : -1;
        }
    }

    // A jump when false that goes on into a jump goes on at that jump's target: both
    // leave an empty stack, so nothing else changes.
    for (RNScriptStep& step : m_steps)
    {
        if (step.nAction != RN_SCRIPT_OP_JUMP_FALSE || step.nNext < 0)
            continue;
        const RNScriptStep& next = m_steps[static_cast<size_t>(step.nNext)];
        if (next.nAction == RN_SCRIPT_OP_JUMP && next.nOperand >= 0)
            step.nNext = next.nOperand;
    }

    // Fusing works on step indices and copies the shortened nNext from above, so the byte offsets
    // and text pointers are derived only after it.
    fuse();
    for (RNScriptStep& step : m_steps)
    {
        step.nAfterAt = offsetOf(step.nAfter);
        step.nTargetAt = offsetOf(step.nTarget);
        // The literals are all known now and stay where they are.
        if (step.nAction == RN_SCRIPT_OP_PUSH_STRING || step.nAction == RN_SCRIPT_ACTION_FUSED_LITERAL_ARGUMENT ||
            step.nAction == RN_SCRIPT_ACTION_FUSED_LITERAL_COMPARE)
            step.pText = &m_literals[static_cast<size_t>(step.nOperand)];
        else if (step.nAction == RN_SCRIPT_ACTION_FUSED_TEXT_COMPARE)
            step.pText = &m_literals[static_cast<size_t>(step.nSecond)];
    }

    // In the end an entry is 0 for a name that is no parameter, 1 for a parameter that a decoded
    // step also declares, and RN_SCRIPT_ONLY_PARAMETER for one that none declares. m_locals gets
    // each declared name once, in step order.
    m_parameterNames.assign(m_names.size(), 0);
    for (const RNScriptParameter& parameter : m_parameters)
        m_parameterNames[static_cast<size_t>(parameter.nNameId)] = 1;
    std::vector<uint8_t> declared(m_names.size(), 0);
    for (const RNScriptStep& step : m_steps)
    {
        if (step.nAction == RN_SCRIPT_OP_DECLARE && !declared[static_cast<size_t>(step.nOperand)])
        {
            declared[static_cast<size_t>(step.nOperand)] = 1;
            m_locals.push_back(step.nOperand);
        }
    }
    for (size_t n = 0; n < m_names.size(); ++n)
    {
        if (m_parameterNames[n] != 0 && !declared[n])
            m_parameterNames[n] = RN_SCRIPT_ONLY_PARAMETER;
    }
    // Nothing reads the image after decoding.
    m_nameIndex.clear();
    m_pPool = nullptr;
    m_pCode = nullptr;
}

// The order of the passes matters: fuseOperations makes the steps that the later loops look for,
// and string literals come last because fuseOperations must still find them as plain PUSH_STRING.
// Only the first step of a sequence is rewritten, and its nNext and nOperand stay, so a jump into
// the middle still finds a step of its own there.
void CRNScriptProgram::fuse()
{
    fuseOperations();
    // variable, fused operation, assignment (and a jump after it).
    for (RNScriptStep& first : m_steps)
    {
        if (first.nAction != RN_SCRIPT_OP_PUSH_VARIABLE || first.nNext < 0)
            continue;
        // Take push x, push a, push 1, ADD, ASSIGN: the push of a is already the fused arithmetic,
        // with nAfter at the ASSIGN. The push of x takes over its operands, so nLeft is the id of
        // a and pLiteral holds 1, while nOperand stays the id of x.
        const RNScriptStep& operation = m_steps[static_cast<size_t>(first.nNext)];
        if (operation.nAction != RN_SCRIPT_ACTION_FUSED_ARITHMETIC || operation.nAfter < 0)
            continue;
        const RNScriptStep& assignment = m_steps[static_cast<size_t>(operation.nAfter)];
        if (assignment.nAction != RN_SCRIPT_OP_ASSIGN || assignment.nNext < 0)
            continue;
        const RNScriptStep& after = m_steps[static_cast<size_t>(assignment.nNext)];
        first.nAction = RN_SCRIPT_ACTION_FUSED_ASSIGN;
        first.nLeft = operation.nOperand;
        first.nFusedAction = operation.nFusedAction;
        first.nSecond = operation.nSecond;
        first.pLiteral = operation.pLiteral;
        first.nAfter = assignment.nNext;
        first.nTarget = after.nAction == RN_SCRIPT_OP_JUMP ? after.nOperand : -1;
        // A jump to a jump goes on at the second one's target, past both.
        int32_t nOnward = first.nTarget;
        // If the assignment is followed by a jump to step 7, itself a jump to step 12, nTarget is
        // 7, nOnward 12 and nJumps 2. No third jump is followed.
        first.nJumps = 1;
        if (first.nTarget >= 0)
        {
            const RNScriptStep& target = m_steps[static_cast<size_t>(first.nTarget)];
            if (target.nAction == RN_SCRIPT_OP_JUMP && target.nOperand >= 0)
            {
                nOnward = target.nOperand;
                first.nJumps = 2;
            }
        }
        first.nOnwardAt = offsetOf(nOnward);
    }
    // A loop's step and its condition: an increment of the variable that the comparison
    // it jumps to tests.
    for (RNScriptStep& increment : m_steps)
    {
        if (increment.nAction != RN_SCRIPT_ACTION_FUSED_INCREMENT)
            continue;
        // nTarget needs no check: fuseOperations makes an increment step only where the jump's
        // target is resolved.
        const RNScriptStep& condition = m_steps[static_cast<size_t>(increment.nTarget)];
        if (condition.nAction == RN_SCRIPT_ACTION_FUSED_COMPARE && condition.nOperand == increment.nOperand)
            increment.nAction = RN_SCRIPT_ACTION_FUSED_STEP_COMPARE;
    }
    // An argument list opened for a fused + - or * whose value is its next argument.
    for (RNScriptStep& open : m_steps)
    {
        if (open.nAction != RN_SCRIPT_OP_ARGS_OPEN || open.nNext < 0)
            continue;
        // The operands stay in the arithmetic step. Its nTarget is set only when an ARG_ADD
        // follows it, and leads past that ARG_ADD.
        const RNScriptStep& operation = m_steps[static_cast<size_t>(open.nNext)];
        if (operation.nAction == RN_SCRIPT_ACTION_FUSED_ARITHMETIC && operation.nTarget >= 0)
            open.nAction = RN_SCRIPT_ACTION_FUSED_ARGUMENT;
    }
    // A string literal that is the next argument, or that the value below it is compared
    // with before a jump when false. The sequences above read the literals they take
    // from their own steps, so that a literal may also begin one of these.
    for (RNScriptStep& literal : m_steps)
    {
        if (literal.nAction != RN_SCRIPT_OP_PUSH_STRING || literal.nNext < 0)
            continue;
        const RNScriptStep& next = m_steps[static_cast<size_t>(literal.nNext)];
        const RNScriptStep* pJump = next.nNext >= 0 ? &m_steps[static_cast<size_t>(next.nNext)] : nullptr;
        if (next.nAction == RN_SCRIPT_OP_ARG_ADD)
        {
            literal.nAction = RN_SCRIPT_ACTION_FUSED_LITERAL_ARGUMENT;
            literal.nAfter = next.nNext;
        }
        else if (next.nAction >= RN_SCRIPT_OP_LESS && next.nAction <= RN_SCRIPT_OP_NOT_EQUAL && pJump != nullptr &&
                 pJump->nAction == RN_SCRIPT_OP_JUMP_FALSE && pJump->nOperand >= 0)
        {
            literal.nAction = RN_SCRIPT_ACTION_FUSED_LITERAL_COMPARE;
            literal.nFusedAction = next.nAction;
            literal.nTarget = pJump->nOperand;
            literal.nAfter = pJump->nNext;
        }
    }
}

// Looks at up to four steps from each variable push. They are found through nNext and not by
// position, because straight code may run on into a step that was decoded earlier and has a lower
// index.
void CRNScriptProgram::fuseOperations()
{
    const auto at = [this](int32_t nIndex) -> const RNScriptStep*
    { return nIndex >= 0 ? &m_steps[static_cast<size_t>(nIndex)] : nullptr; };
    for (RNScriptStep& first : m_steps)
    {
        if (first.nAction != RN_SCRIPT_OP_PUSH_VARIABLE)
            continue;
        const RNScriptStep* pSecond = at(first.nNext);
        const RNScriptStep* pThird = pSecond != nullptr ? at(pSecond->nNext) : nullptr;
        if (pThird == nullptr)
            continue;
        const uint8_t nOperator = pThird->nAction;
        // An earlier turn of this loop may already have fused the second step. It still counts as
        // a variable push, since its nOperand and nNext are unchanged.
        const bool bVariable = pSecond->nAction == RN_SCRIPT_OP_PUSH_VARIABLE ||
                               (pSecond->nAction >= RN_SCRIPT_ACTION_FUSED_COMPARE &&
                                pSecond->nAction <= RN_SCRIPT_ACTION_FUSED_INCREMENT) ||
                               pSecond->nAction == RN_SCRIPT_ACTION_FUSED_TEXT_COMPARE;
        const bool bOperand = pSecond->nAction == RN_SCRIPT_OP_PUSH_DECIMAL || bVariable;
        const RNScriptStep* pFourth = at(pThird->nNext);
        const bool bCompare = nOperator >= RN_SCRIPT_OP_LESS && nOperator <= RN_SCRIPT_OP_NOT_EQUAL &&
                              pFourth != nullptr && pFourth->nAction == RN_SCRIPT_OP_JUMP_FALSE &&
                              pFourth->nOperand >= 0;
        if (bCompare && (bOperand || pSecond->nAction == RN_SCRIPT_OP_PUSH_STRING))
        {
            first.nAction = bOperand ? RN_SCRIPT_ACTION_FUSED_COMPARE : RN_SCRIPT_ACTION_FUSED_TEXT_COMPARE;
            // nTarget is the way on when the comparison is false, nAfter when it is true. For push
            // i, push 10, LESS_EQUAL, JUMP_FALSE the lines at the end of the loop set nOutcomes to
            // 3, nSecond to -1 and nInteger to 10.
            first.nTarget = pFourth->nOperand;
            first.nAfter = pFourth->nNext;
        }
        else if (bOperand && (nOperator == RN_SCRIPT_OP_ADD || nOperator == RN_SCRIPT_OP_SUBTRACT ||
                              nOperator == RN_SCRIPT_OP_MULTIPLY))
        {
            first.nAction = RN_SCRIPT_ACTION_FUSED_ARITHMETIC;
            first.nAfter = pThird->nNext;
            const RNScriptStep* pAfter = at(pThird->nNext);
            if (pAfter != nullptr && pAfter->nAction == RN_SCRIPT_OP_ARG_ADD && pAfter->nNext >= 0)
                first.nTarget = pAfter->nNext;
        }
        else if (pSecond->nAction >= RN_SCRIPT_OP_POST_INCREMENT &&
                 pSecond->nAction <= RN_SCRIPT_OP_PRE_DECREMENT && pThird->nAction == RN_SCRIPT_OP_JUMP &&
                 pThird->nOperand >= 0)
        {
            first.nAction = RN_SCRIPT_ACTION_FUSED_INCREMENT;
            first.nFusedAction = pSecond->nAction;
            first.nInteger = pSecond->nAction == RN_SCRIPT_OP_POST_INCREMENT ||
                                     pSecond->nAction == RN_SCRIPT_OP_PRE_INCREMENT
                                 ? 1
                                 : -1;
            first.nTarget = pThird->nOperand;
            // The shared lines below would overwrite nFusedAction with the jump and nInteger with
            // 0.
            continue;
        }
        else
        {
            continue;
        }
        first.nFusedAction = nOperator;
        first.nOutcomes = bCompare ? RNScriptOutcomes(nOperator) : 0;
        // A name id for a variable, a literal's index for a string, and -1 when the operand is the
        // decimal.
        first.nSecond = bVariable || pSecond->nAction == RN_SCRIPT_OP_PUSH_STRING ? pSecond->nOperand : -1;
        first.nInteger = pSecond->nAction == RN_SCRIPT_OP_PUSH_DECIMAL ? pSecond->nInteger : 0;
        if (pSecond->nAction == RN_SCRIPT_OP_PUSH_DECIMAL)
        {
            m_numbers.emplace_back();
            m_numbers.back().SetWhole(RN_VARIANT_LONG, static_cast<uint64_t>(pSecond->nInteger));
            // The step keeps this address, so m_numbers must not move its elements as it grows.
            first.pLiteral = &m_numbers.back();
        }
    }
}

// Names with equal bytes share an id, and ids count up from 0, so they can index m_names and the
// per-name vectors. The constructor clears m_nameIndex at its end; a later call would give a known
// name a second id.
int32_t CRNScriptProgram::internName(const CRNString& strName)
{
    const std::string strKey(strName.GetBuffer(), static_cast<size_t>(strName.GetLength()));
    std::map<std::string, int32_t>::const_iterator found = m_nameIndex.find(strKey);
    if (found != m_nameIndex.end())
        return found->second;
    m_names.push_back(strName);
    const int32_t nId = static_cast<int32_t>(m_names.size() - 1);
    m_nameIndex[strKey] = nId;
    return nId;
}

// Recording the index under its code offset lets another path to that offset find this step.
// Appending may move the steps, so decodeFrom holds indices across this call.
int32_t CRNScriptProgram::addStep(const RNScriptStep& step, RN_SIZE_T nOffset)
{
    m_steps.push_back(step);
    const int32_t nIndex = static_cast<int32_t>(m_steps.size() - 1);
    m_stepAt[static_cast<size_t>(nOffset)] = nIndex;
    return nIndex;
}

// Decodes straight on from nOffset and answers the index of the first step. nOffset cannot leave
// m_stepAt, because a step that would run past the code is a trap and ends the loop.
int32_t CRNScriptProgram::decodeFrom(RN_SIZE_T nOffset, std::vector<RN_SIZE_T>& pending)
{
    int32_t nFirst = -1;
    int32_t nPrevious = -1;
    for (;;)
    {
        int32_t nIndex = m_stepAt[static_cast<size_t>(nOffset)];
        const bool bKnown = nIndex >= 0;
        if (!bKnown)
            nIndex = addStep(decodeAt(nOffset, pending), nOffset);
        // Done before the return below, so that a path joining known code is linked to it.
        if (nPrevious >= 0)
            m_steps[static_cast<size_t>(nPrevious)].nNext = nIndex;
        if (nFirst < 0)
            nFirst = nIndex;
        const RNScriptStep& step = m_steps[static_cast<size_t>(nIndex)];
        if (bKnown || endsFlow(step.nAction))
            return nFirst;
        nPrevious = nIndex;
        nOffset += 1 + RNScriptOperandSize(m_pCode[nOffset]);
    }
}

// The step starts as a trap without links and changes only if its opcode and whole operand lie
// inside the code. decodeFrom fills in nNext, and the constructor resolves the jumps.
RNScriptStep CRNScriptProgram::decodeAt(RN_SIZE_T nOffset, std::vector<RN_SIZE_T>& pending)
{
    RNScriptStep step;
    step.nAction = RN_SCRIPT_ACTION_TRAP;
    step.nKind = 0;
    step.nOperand = 0;
    step.nNext = -1;
    step.nOffset = nOffset;
    step.nInteger = 0;
    step.nFusedAction = 0;
    step.nOutcomes = 0;
    step.nSecond = -1;
    step.pLiteral = nullptr;
    step.nOnwardAt = -1;
    step.nLeft = -1;
    step.nJumps = 0;
    step.nTarget = -1;
    step.nAfter = -1;
    // The opcode, or its operand, would lie beyond the code area.
    if (nOffset >= m_nCodeSize)
        return step;
    const RN_BYTE nOpcode = m_pCode[nOffset];
    const int nSize = RNScriptOperandSize(nOpcode);
    // With 6 bytes of code, a PUSH_DECIMAL at offset 2 needs 2 + 1 + 4 = 7, so it stays a trap and
    // its operand is not read.
    if (static_cast<int64_t>(nOffset) + 1 + nSize > m_nCodeSize)
        return step;
    const RN_BYTE* pOperand = m_pCode + nOffset + 1;
    step.nAction = RNScriptIsListedOpcode(nOpcode) ? nOpcode : unlistedAction(nOpcode);
    switch (nOpcode)
    {
        case RN_SCRIPT_OP_DECLARE:
            step.nOperand = internName(RNScriptPoolText(m_pPool, m_nPoolSize, readOffset(pOperand)));
            step.nKind = pOperand[4];
            break;
        case RN_SCRIPT_OP_JUMP:
        case RN_SCRIPT_OP_JUMP_FALSE:
            step.nInteger = readOffset(pOperand);
            if (step.nInteger <= m_nCodeSize)
                pending.push_back(static_cast<RN_SIZE_T>(step.nInteger));
            break;
        case RN_SCRIPT_OP_PUSH_DECIMAL:
            // Read as signed: the bytes FF FF FF FE give -2. The hexadecimal form below has no
            // such cast.
            step.nInteger = static_cast<int32_t>(readOffset(pOperand));
            break;
        case RN_SCRIPT_OP_PUSH_HEX:
            step.nInteger = readOffset(pOperand);
            break;
        case RN_SCRIPT_OP_PUSH_REAL:
        {
            const uint64_t nBits = RNReadUInt64(RN_BYTE_ORDER_BIG, pOperand);
            // Copies the bit pattern without converting the number: 0x3FF0000000000000 becomes
            // 1.0.
            memcpy(&step.dReal, &nBits, sizeof(nBits));
            break;
        }
        case RN_SCRIPT_OP_PUSH_STRING:
        {
            // Unscrambled; a pool byte equal to the mask gives a zero, which ends the text.
            const CRNString strPool = RNScriptPoolText(m_pPool, m_nPoolSize, readOffset(pOperand));
            // The stored bytes BE BD become 41 42, the text AB; with an FF between them the text
            // would end after A. A literal thus holds no zero byte, as RNScriptOrderedText assumes
            // for bLiteral.
            std::string strText(strPool.GetBuffer(), static_cast<size_t>(strPool.GetLength()));
            for (size_t i = 0; i < strText.size(); ++i)
            {
                strText[i] = static_cast<char>(static_cast<RN_BYTE>(strText[i]) ^ RN_SCRIPT_LITERAL_MASK);
                if (strText[i] == 0)
                {
                    strText.resize(i);
                    break;
                }
            }
            m_literals.push_back(CRNString(strText.c_str()));
            step.nOperand = static_cast<int32_t>(m_literals.size() - 1);
            break;
        }
        case RN_SCRIPT_OP_PUSH_VARIABLE:
            step.nOperand = internName(RNScriptPoolText(m_pPool, m_nPoolSize, readOffset(pOperand)));
            break;
        case RN_SCRIPT_OP_CALL:
        {
            RNScriptCall call;
            call.strName = RNScriptPoolText(m_pPool, m_nPoolSize, readOffset(pOperand));
            // The name is looked up here, once per CALL step, and the answer is kept beside it in
            // m_calls.
            call.nBuiltin = CRNScriptBuiltins::Find(call.strName.GetBuffer());
            m_calls.push_back(call);
            step.nOperand = static_cast<int32_t>(m_calls.size() - 1);
            break;
        }
        default:
            break;
    }
    return step;
}
