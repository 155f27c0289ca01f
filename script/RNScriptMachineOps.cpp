// CRNScriptMachine: operators, assignment, increments and extension calls, with inline paths for numbers.
#include "RNScriptMachine.h"

#include "RNScriptNumbers.h"

#include "RNLog.h"
#include "RNScript.h"
#include "RNScriptBuiltins.h"
#include "RNScriptCall.h"
#include "RNScriptCollection.h"
#include "RNScriptException.h"
#include "RNScriptExtendIF.h"
#include "RNScriptOpcode.h"
#include "RNScriptParams.h"
#include "RNScriptProgram.h"
#include "RNVariantOperators.h"

namespace
{
// The shared operators take variants, so they also cover operands that the number paths decline,
// such as objects, references held elsewhere and mixed kinds.
typedef CRNVariant (*BinaryOperator)(const CRNVariant&, const CRNVariant&);
typedef bool (*Comparison)(const CRNVariant&, const CRNVariant&);

// The default stands for shift right, so an action that is not a binary operator would shift too.
// step() passes only the ten listed actions to binary().
BinaryOperator binaryOperator(uint8_t nAction)
{
    switch (nAction)
    {
        case RN_SCRIPT_OP_MULTIPLY:
            return RNVariantMultiply;
        case RN_SCRIPT_OP_DIVIDE:
            return RNVariantDivide;
        case RN_SCRIPT_OP_MODULO:
            return RNVariantModulo;
        case RN_SCRIPT_OP_ADD:
            return RNVariantAdd;
        case RN_SCRIPT_OP_SUBTRACT:
            return RNVariantSubtract;
        case RN_SCRIPT_OP_BIT_AND:
            return RNVariantBitAnd;
        case RN_SCRIPT_OP_BIT_XOR:
            return RNVariantBitXor;
        case RN_SCRIPT_OP_BIT_OR:
            return RNVariantBitOr;
        case RN_SCRIPT_OP_SHIFT_LEFT:
            return RNVariantShiftLeft;
        default:
            return RNVariantShiftRight;
    }
}

// As in binaryOperator(), the last operator is the default: whatever is not listed is taken as a
// logical or.
Comparison comparison(uint8_t nAction)
{
    switch (nAction)
    {
        case RN_SCRIPT_OP_LESS:
            return RNVariantLess;
        case RN_SCRIPT_OP_GREATER:
            return RNVariantGreater;
        case RN_SCRIPT_OP_LESS_EQUAL:
            return RNVariantLessEqual;
        case RN_SCRIPT_OP_GREATER_EQUAL:
            return RNVariantGreaterEqual;
        case RN_SCRIPT_OP_EQUAL:
            return RNVariantEqual;
        case RN_SCRIPT_OP_NOT_EQUAL:
            return RNVariantNotEqual;
        case RN_SCRIPT_OP_LOGICAL_AND:
            return RNVariantLogicalAnd;
        default:
            return RNVariantLogicalOr;
    }
}

} // namespace

// Replaces the two topmost values by their result, which goes into the left operand's slot.
// Numbers are tried first, then two strings for +, then the shared operators. A path that declines
// has changed nothing, so the next one sees the same operands.
void CRNScriptMachine::binary(uint8_t nAction)
{
    require(2, __LINE__);
    CRNScriptValue& left = top(1);
    CRNScriptValue& right = top();
    // number() looks through a reference to one of this machine's variables. The result is later
    // written to the stack slot, not through the reference, so in a + 1 the variable a keeps its
    // value.
    const CRNScriptValue* pLeft = number(left);
    const CRNScriptValue* pRight = number(right);
    if (pLeft != nullptr && pRight != nullptr)
    {
        // The left operand decides the kind of the result, and the right one is cut to that kind
        // first. An integer on the left with a double on the right fits neither branch and goes to
        // the shared operator.
        if (pLeft->IsInteger() && pRight->IsWhole())
        {
            const RNVariantType eKind = pLeft->Kind();
            uint64_t nResult;
            // A false return means that this action has no result here, and control falls through
            // to the shared operator with both operands still in place.
            if (RNScriptIntegerResult(nAction, eKind, pLeft->Bits(),
                                      CRNScriptValue::CutTo(eKind, pRight->Bits()), nResult))
            {
                left.SetWhole(eKind, CRNScriptValue::CutTo(eKind, nResult));
                // The right slot is only given up, not emptied. Its old content stays until the
                // slot is used again, so code that pushes must overwrite or drop what it finds.
                --m_nTop;
                return;
            }
        }
        else if (pLeft->IsDouble() && (pRight->IsWhole() || pRight->IsDouble()))
        {
            double dResult;
            if (RNScriptRealResult(nAction, pLeft->Real(), RNScriptRealOf(*pRight), dResult))
            {
                left.SetReal(dResult);
                --m_nTop;
                return;
            }
        }
    }
    if (nAction == RN_SCRIPT_OP_ADD)
    {
        // Concatenation: a copy of the left string followed by the right one's bytes.
        CRNScriptValue* pLeftVariable = variableOf(left);
        const CRNScriptValue& leftValue = pLeftVariable != nullptr ? *pLeftVariable : left;
        CRNScriptValue* pRightVariable = variableOf(right);
        const CRNScriptValue& rightValue = pRightVariable != nullptr ? *pRightVariable : right;
        if (leftValue.Kind() == RN_VARIANT_STRING && rightValue.Kind() == RN_VARIANT_STRING)
        {
            const CRNString& strRight = *rightValue.HeldString();
            // A left string that lies on the stack itself is a temporary and can grow in place. In
            // s + "a" + "b" the first + copies s into a new temporary, and the second only appends
            // to it.
            if (pLeftVariable == nullptr)
            {
                // Only the appended bytes are charged, as the left text is not copied. The charge
                // comes before the work, so a run over its limit ends before the text grows.
                chargeText(static_cast<size_t>(strRight.GetLength()), __LINE__);
                left.HeldString()->AppendBytes(strRight.GetBuffer(), strRight.GetLength());
                left.SetModified(true);
            }
            else
            {
                const CRNString& strLeft = *leftValue.HeldString();
                // Here both texts are copied, so both count: a variable of 100 bytes plus a text
                // of 28 is charged as 128 bytes, which is two jumps.
                chargeText(static_cast<size_t>(strLeft.GetLength()) + strRight.GetLength(), __LINE__);
                // The result is built apart from both operands because the variable must keep its
                // text, and in s + s both sides are the same string. It takes the left side's
                // encoding.
                CRNString strResult(strLeft.GetEncoding());
                strResult.Reserve(strLeft.GetLength() + strRight.GetLength());
                strResult.AppendBytes(strLeft.GetBuffer(), strLeft.GetLength());
                strResult.AppendBytes(strRight.GetBuffer(), strRight.GetLength());
                // This drops the reference in the stack slot, not the variable it designates, and
                // makes room for the new string.
                left.Drop();
                left.SetType(RN_VARIANT_STRING);
                *left.HeldString() = std::move(strResult);
            }
            --m_nTop;
            return;
        }
    }
    // The operator reads left, so its result is held separately until left can be dropped. If the
    // operator throws, both operands are still on the stack.
    CRNVariant result = binaryOperator(nAction)(left, right);
    left.Drop();
    left.AssignFrom(result, true);
    --m_nTop;
}

// Replaces two values by a bool and also returns it, so a caller can branch without reading the
// stack. The outcome is kept in m_nLastComparison for RN_SCRIPT_ACTION_LAST_BOOL.
bool CRNScriptMachine::compare(uint8_t nAction)
{
    require(2, __LINE__);
    CRNScriptValue& left = top(1);
    const CRNScriptValue* pLeft = number(left);
    const CRNScriptValue* pRight = number(top());
    bool bResult;
    // The logical and and or also arrive here, but the test on nAction sends them to the shared
    // functions. Both of their operands have been evaluated by then.
    if (pLeft != nullptr && pRight != nullptr && nAction <= RN_SCRIPT_OP_NOT_EQUAL &&
        ((pLeft->IsInteger() && pRight->IsWhole()) ||
         (pLeft->IsDouble() && (pRight->IsWhole() || pRight->IsDouble()))))
    {
        if (pLeft->IsDouble())
        {
            bResult = RNScriptOrdered(nAction, pLeft->Real(), RNScriptRealOf(*pRight));
        }
        else
        {
            // The right operand's bits are passed uncut, unlike in binary(), together with the
            // left operand's kind.
            bResult = RNScriptOrderedWhole(nAction, pLeft->Kind(), pLeft->Bits(), pRight->Bits());
        }
    }
    else
    {
        bResult = comparison(nAction)(left, top());
    }
    left.SetWhole(RN_VARIANT_BOOL, bResult ? 1 : 0);
    --m_nTop;
    m_nLastComparison = bResult ? 2 : 1;
    return bResult;
}

// Stores the right value in what the left one designates and pops only the right one. The left
// value stays as the value of the assignment, so a = b = 1 can go on from it.
void CRNScriptMachine::assign()
{
    require(2, __LINE__);
    CRNScriptValue& left = top(1);
    CRNScriptValue& right = top();
    CRNScriptValue* pVariable = variableOf(left);
    if (pVariable != nullptr)
    {
        const RNVariantType eKind = pVariable->Kind();
        const CRNScriptValue* pRight = number(right);
        // The variable keeps its own kind. A double assigned to an integer variable is not taken
        // here but converted at the end of the method.
        if (pRight != nullptr && pRight->IsWhole() && eKind >= RN_VARIANT_BOOL && eKind <= RN_VARIANT_UINT64)
        {
            pVariable->StoreWhole(pRight->Bits());
            --m_nTop;
            return;
        }
        if (pRight != nullptr && (pRight->IsWhole() || pRight->IsDouble()) && eKind == RN_VARIANT_DOUBLE)
        {
            pVariable->StoreReal(RNScriptRealOf(*pRight));
            --m_nTop;
            return;
        }
        // The test is on the kind of the right stack value itself, not on what it refers to. In a
        // = b, with b a string variable, the right side is a reference, so b is not robbed of its
        // text and the copy below is used.
        if (eKind == RN_VARIANT_STRING && right.Kind() == RN_VARIANT_STRING)
        {
            // The right value is a temporary: its string moves into the variable when the
            // bytes differ, which is what the copy would leave.
            const CRNString& strHeld = *pVariable->HeldString();
            const CRNString& strNew = *right.HeldString();
            if (strHeld.GetLength() != strNew.GetLength() || strHeld.Compare(strNew) != 0)
                pVariable->SwapString(right);
            --m_nTop;
            return;
        }
    }
    // The conversion to the left side's real type is finished in a separate variant before
    // anything is stored, so the target is unchanged if it throws, and the right side may refer to
    // the target itself.
    CRNVariant converted;
    converted.ConvertTo(left.GetRealType(), right);
    left.SetValue(converted);
    --m_nTop;
}

// Carries out one action that needs no operand from the step. Binary operators, comparisons and
// stack actions return from the first switch; what is left is treated as a unary operator on the
// top value.
void CRNScriptMachine::step(uint8_t nAction)
{
    switch (nAction)
    {
        case RN_SCRIPT_OP_MULTIPLY:
        case RN_SCRIPT_OP_DIVIDE:
        case RN_SCRIPT_OP_MODULO:
        case RN_SCRIPT_OP_ADD:
        case RN_SCRIPT_OP_SUBTRACT:
        case RN_SCRIPT_OP_BIT_AND:
        case RN_SCRIPT_OP_BIT_XOR:
        case RN_SCRIPT_OP_BIT_OR:
        case RN_SCRIPT_OP_SHIFT_LEFT:
        case RN_SCRIPT_OP_SHIFT_RIGHT:
            binary(nAction);
            return;
        case RN_SCRIPT_OP_LESS:
        case RN_SCRIPT_OP_GREATER:
        case RN_SCRIPT_OP_LESS_EQUAL:
        case RN_SCRIPT_OP_GREATER_EQUAL:
        case RN_SCRIPT_OP_EQUAL:
        case RN_SCRIPT_OP_NOT_EQUAL:
        case RN_SCRIPT_OP_LOGICAL_AND:
        case RN_SCRIPT_OP_LOGICAL_OR:
            compare(nAction);
            return;
        case RN_SCRIPT_ACTION_TAKE_TWO:
            require(2, __LINE__);
            m_nTop -= 2;
            return;
        case RN_SCRIPT_ACTION_TAKE_TOP:
            // One value is taken, but two are required: the action must leave a value below it.
            require(2, __LINE__);
            --m_nTop;
            return;
        case RN_SCRIPT_ACTION_LAST_BOOL:
        {
            // Two values go and one comes, so push() reuses a slot that exists and the stack never
            // grows here.
            require(2, __LINE__);
            m_nTop -= 2;
            // What a copy of the comparison's bool gives: empty before any comparison.
            CRNScriptValue& slot = push();
            // The reused slot may still hold an earlier value, which has to go for the empty case.
            // After a comparison the stored 1 or 2 becomes 0 or 1.
            slot.Drop();
            if (m_nLastComparison != 0)
                slot.SetWhole(RN_VARIANT_BOOL, m_nLastComparison - 1);
            return;
        }
        case RN_SCRIPT_ACTION_TAKE_ONE:
            require(1, __LINE__);
            --m_nTop;
            return;
        case RN_SCRIPT_ACTION_NOTHING:
            return;
        default:
            break;
    }

    // The unary operators: 80 to 87.
    require(1, __LINE__);
    CRNScriptValue& value = top();
    const CRNScriptValue* pNumber = number(value);
    switch (nAction)
    {
        // The operand stays as it is, so a reference to a variable remains a reference.
        case RN_SCRIPT_OP_PLUS:
            return;
        case RN_SCRIPT_OP_MINUS:
        {
            if (pNumber != nullptr && pNumber->IsInteger())
            {
                const RNVariantType eKind = pNumber->Kind();
                // The subtraction is unsigned and wraps: 5 gives 2^64 - 5, whose low 32 bits are
                // 0xFFFFFFFB, which is -5 in a signed 32-bit kind. A referenced variable is not
                // changed, as only the slot is written.
                value.SetWhole(eKind, CRNScriptValue::CutTo(eKind, 0 - pNumber->Bits()));
                return;
            }
            if (pNumber != nullptr && pNumber->IsDouble())
            {
                value.SetReal(pNumber->Real() * -1.0);
                return;
            }
            CRNVariant minusOne;
            minusOne.SetInt(-1);
            CRNVariant result = RNVariantMultiply(value, minusOne);
            value.Drop();
            value.AssignFrom(result, true);
            return;
        }
        case RN_SCRIPT_OP_POST_INCREMENT:
        case RN_SCRIPT_OP_POST_DECREMENT:
        case RN_SCRIPT_OP_PRE_INCREMENT:
        case RN_SCRIPT_OP_PRE_DECREMENT:
            increment(nAction);
            return;
        case RN_SCRIPT_OP_NOT:
        {
            bool bTrue;
            // A whole number is true when any bit is set, so 7 becomes false and 0 becomes true.
            // Doubles and other kinds are left to AsBool().
            if (pNumber != nullptr && pNumber->IsWhole())
                bTrue = pNumber->Bits() != 0;
            else
                bTrue = value.AsBool(false);
            value.SetWhole(RN_VARIANT_BOOL, bTrue ? 0 : 1);
            return;
        }
        default:
        {
            CRNVariant result = RNVariantBitNot(value);
            value.Drop();
            value.AssignFrom(result, true);
            return;
        }
    }
}

// Changes the value that the top designates. The prefix forms leave the reference on the stack,
// while the postfix forms put the old value in its place: with i at 5, i++ leaves 5 on the stack
// and 6 in i.
void CRNScriptMachine::increment(uint8_t nAction)
{
    require(1, __LINE__);
    CRNScriptValue& value = top();
    const bool bUp = nAction == RN_SCRIPT_OP_POST_INCREMENT || nAction == RN_SCRIPT_OP_PRE_INCREMENT;
    const bool bPost = nAction == RN_SCRIPT_OP_POST_INCREMENT || nAction == RN_SCRIPT_OP_POST_DECREMENT;
    CRNScriptValue* pVariable = variableOf(value);
    // Only integer variables of this machine are changed directly. Doubles, strings and references
    // to values outside it go through the shared operators.
    if (pVariable != nullptr && pVariable->IsInteger())
    {
        const uint64_t nOld = pVariable->Bits();
        const RNVariantType eKind = pVariable->Kind();
        pVariable->StoreWhole(bUp ? nOld + 1 : nOld - 1);
        if (bPost)
            value.SetWhole(eKind, nOld);
        return;
    }
    CRNVariant one;
    one.SetInt(1);
    CRNVariant old;
    // The old value has to be saved before SetValue() below, which can change the variable that
    // the stack value refers to.
    if (bPost)
        old.SetValue(value);
    CRNVariant changed = bUp ? RNVariantAdd(value, one) : RNVariantSubtract(value, one);
    value.SetValue(changed);
    if (bPost)
    {
        value.Drop();
        value.AssignFrom(old, true);
    }
    return;
}

// A call on the machine's argument values whose result is the machine's result. A
// handler of the list form gets the machine's one argument list, refilled for the call.
class CRNScriptMachine::ExtensionCall : public CRNScriptCall
{
public:
    ExtensionCall(CRNScriptMachine& machine, const CRNScriptValue* pArguments, size_t nCount)
        : CRNScriptCall(pArguments, static_cast<int>(nCount), machine.m_result, machine.m_pSpareText,
                        machine.m_callTexts),
          m_machine(machine), m_pArguments(pArguments), m_nCount(nCount)
    {
    }

    // Fills the list only when a handler asks for it. Each call fills it again, so changes made to
    // the arguments or the return value since the last call are lost.
    CRNScriptParams& GetParams() override
    {
        // The list holds what a new one would: copies of the arguments, an empty return
        // value and the caller as context. Its variants are the ones it was last filled
        // with, unless a handler changed the list.
        CRNScriptParams& arguments = m_machine.m_extensionArguments;
        std::vector<CRNVariant*>& variants = m_machine.m_extensionVariants;
        // The counts are compared first, so the loop below cannot index past the end of variants.
        // It compares only the pointers and finds entries that were added, removed or exchanged.
        bool bSame = arguments.GetCount() == static_cast<int>(variants.size());
        size_t nIndex = 0;
        for (CRNScriptParamIterator it = arguments.GetIterator(); bSame && !it.IsEnd(); it.Next())
            bSame = it.Get() == variants[nIndex++];
        if (!bSame || variants.size() != m_nCount)
        {
            // The remembered pointers are cleared along with the list's entries, so that none is
            // used after its entry has been removed.
            arguments.RemoveAll();
            variants.clear();
            for (size_t i = 0; i < m_nCount; ++i)
                variants.push_back(arguments.AddNew());
        }
        for (nIndex = 0; nIndex < m_nCount; ++nIndex)
            assignArgument(*variants[nIndex], m_pArguments[nIndex]);
        arguments.ClearReturnValue();
        arguments.SetContext(GetCaller());
        return arguments;
    }

    void TakeParamsResult() override { m_machine.m_result.TakeFrom(m_machine.m_extensionArguments.ReturnValue()); }

private:
    CRNScriptMachine& m_machine;
    const CRNScriptValue* m_pArguments;
    size_t m_nCount;
};

// Needs a current step, as a failure reads its offset for the source line. The extension's answer
// is returned as it is, and the result waits in m_result.
bool CRNScriptMachine::callExtension(const char* szName, CRNScriptValue* pArguments, size_t nCount)
{
    // The result is empty; a string it held is kept for a text result.
    CRNString* pString = m_result.ReleaseString();
    // One spare string is kept at most. When there is one already, the released string is deleted,
    // which does nothing for null.
    if (m_pSpareText == nullptr)
        m_pSpareText = pString;
    else
        delete pString;
    ExtensionCall call(*this, pArguments, nCount);
    bool bDone = false;
    try
    {
        bDone = m_pExtend->CallFunction(szName, call, nullptr, m_pContext);
    }
    catch (ERNScriptException* pException)
    {
        // The name and line are set on the exception object itself, and the same pointer is thrown
        // on, so ownership stays with whoever catches it at last. Other exception types pass
        // through without them.
        pException->SetScriptName(m_pScript->GetSourceName().GetBuffer());
        pException->SetScriptLine(m_pScript->GetSourceLineAt(m_pCurrent->nOffset));
        RNLogException(RN_MODULE_SCRIPT, "RNScript", __LINE__, pException);
        throw;
    }
    // The script receives a copy of the result: one that differs from the value (a text
    // with a zero byte, of width 2) is made so.
    if (!(m_result.Kind() <= RN_VARIANT_DOUBLE || m_result.IsPlainText() || m_result.Kind() >= RN_VARIANT_VARIANT_PTR))
    {
        CRNScriptValue copy;
        copy.Assign(m_result);
        // The swap puts the copy in place, and the original result is destroyed with the local at
        // the end of the block.
        m_result.Swap(copy);
    }
    return bDone;
}

void CRNScriptMachine::assignArgument(CRNVariant& argument, const CRNScriptValue& value)
{
    // A plain text copied over a string of the same id leaves what a copy into a new
    // variant leaves, and keeps the held string and its buffer.
    if (value.IsPlainText() && argument.GetType() == RN_VARIANT_STRING &&
        argument.GetString().GetEncoding() == value.HeldString()->GetEncoding())
    {
        argument.SetString(*value.HeldString());
        argument.SetModified(value.IsModified());
        return;
    }
    // Clears what the previous call left in the reused variant, including its type, before the new
    // value is assigned.
    argument.Reset();
    argument.Assign(value);
}
