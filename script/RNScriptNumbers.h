// The machine's arithmetic and comparisons on numbers held inline and on texts, with the variant operators' results.
#pragma once

#include "RNScriptOpcode.h"
#include "RNScriptValue.h"

// The result of + - or *, whose lower bits depend only on the operands' lower bits, so
// that the operands need not be cut to the kind first; false for any other operator.
inline bool RNScriptWrappingResult(uint8_t nAction, uint64_t nLeft, uint64_t nRight, uint64_t& nResult)
{
    if (nAction == RN_SCRIPT_OP_ADD)
        nResult = nLeft + nRight;
    else if (nAction == RN_SCRIPT_OP_SUBTRACT)
        nResult = nLeft - nRight;
    else if (nAction == RN_SCRIPT_OP_MULTIPLY)
        nResult = nLeft * nRight;
    else
        return false;
    return true;
}

// The integer result of left and right (right already converted to the left kind), or
// false where the operator itself must decide (division by 0, -1 and the other operators).
inline bool RNScriptIntegerResult(uint8_t nAction, RNVariantType eKind, uint64_t nLeft, uint64_t nRight,
                                  uint64_t& nResult)
{
    if (RNScriptWrappingResult(nAction, nLeft, nRight, nResult))
        return true;
    const bool bSigned = CRNScriptValue::IsSignedKind(eKind);
    switch (nAction)
    {
        case RN_SCRIPT_OP_BIT_AND:
            nResult = nLeft & nRight;
            return true;
        case RN_SCRIPT_OP_BIT_OR:
            nResult = nLeft | nRight;
            return true;
        case RN_SCRIPT_OP_BIT_XOR:
            nResult = nLeft ^ nRight;
            return true;
        case RN_SCRIPT_OP_DIVIDE:
        case RN_SCRIPT_OP_MODULO:
        {
            if (nRight == 0 || (bSigned && static_cast<int64_t>(nRight) == -1))
                return false;
            if (!bSigned)
                nResult = nAction == RN_SCRIPT_OP_DIVIDE ? nLeft / nRight : nLeft % nRight;
            else
            {
                const int64_t l = static_cast<int64_t>(nLeft);
                const int64_t r = static_cast<int64_t>(nRight);
                nResult = static_cast<uint64_t>(nAction == RN_SCRIPT_OP_DIVIDE ? l / r : l % r);
            }
            return true;
        }
        default:
            return false;
    }
}

// The double result of + - * /, or false for the operators that refuse a double.
inline bool RNScriptRealResult(uint8_t nAction, double dLeft, double dRight, double& dResult)
{
    switch (nAction)
    {
        case RN_SCRIPT_OP_MULTIPLY:
            dResult = dLeft * dRight;
            return true;
        case RN_SCRIPT_OP_DIVIDE:
            dResult = dLeft / dRight;
            return true;
        case RN_SCRIPT_OP_ADD:
            dResult = dLeft + dRight;
            return true;
        case RN_SCRIPT_OP_SUBTRACT:
            dResult = dLeft - dRight;
            return true;
        default:
            return false;
    }
}

// The double that AsDouble answers for a value of kinds 1 to 11 or 13.
inline double RNScriptRealOf(const CRNScriptValue& value)
{
    if (value.IsDouble())
        return value.Real();
    const uint64_t nBits = value.Bits();
    return CRNScriptValue::IsSignedKind(value.Kind()) ? static_cast<double>(static_cast<int64_t>(nBits))
                                                      : static_cast<double>(nBits);
}

template <typename T> bool RNScriptOrdered(uint8_t nAction, T left, T right)
{
    switch (nAction)
    {
        case RN_SCRIPT_OP_LESS:
            return left < right;
        case RN_SCRIPT_OP_GREATER:
            return left > right;
        case RN_SCRIPT_OP_LESS_EQUAL:
            return left <= right;
        case RN_SCRIPT_OP_GREATER_EQUAL:
            return left >= right;
        case RN_SCRIPT_OP_EQUAL:
            return left == right;
        default:
            return left != right;
    }
}

// The outcomes of left against right for which a comparison (48 to 53) is true, as a mask:
// 1 for less, 2 for equal, 4 for greater.
inline uint8_t RNScriptOutcomes(uint8_t nAction)
{
    switch (nAction)
    {
        case RN_SCRIPT_OP_LESS:
            return 1;
        case RN_SCRIPT_OP_GREATER:
            return 4;
        case RN_SCRIPT_OP_LESS_EQUAL:
            return 3;
        case RN_SCRIPT_OP_GREATER_EQUAL:
            return 6;
        case RN_SCRIPT_OP_EQUAL:
            return 2;
        default:
            return 5;
    }
}

// Whether the outcome of left against right is one of the mask's, without a branch.
template <typename T> bool RNScriptTakes(uint8_t nOutcomes, T left, T right)
{
    const int nOrder = (left > right) - (left < right) + 1;
    return ((nOutcomes >> nOrder) & 1) != 0;
}

// RNScriptOrderedWhole by the comparison's outcomes.
inline bool RNScriptTakesWhole(uint8_t nOutcomes, RNVariantType eKind, uint64_t nLeft, uint64_t nRightBits)
{
    // The low 32 bits of both decide for int and long: left is cut to the kind already.
    if (CRNScriptValue::IsSigned32(eKind))
        return RNScriptTakes(nOutcomes, static_cast<int32_t>(nLeft), static_cast<int32_t>(nRightBits));
    const uint64_t nRight = CRNScriptValue::CutTo(eKind, nRightBits);
    return CRNScriptValue::IsSignedKind(eKind)
               ? RNScriptTakes(nOutcomes, static_cast<int64_t>(nLeft), static_cast<int64_t>(nRight))
               : RNScriptTakes(nOutcomes, nLeft, nRight);
}

// The comparison of an integer of the kind with right, which is cut to that kind first.
inline bool RNScriptOrderedWhole(uint8_t nAction, RNVariantType eKind, uint64_t nLeft, uint64_t nRightBits)
{
    const uint64_t nRight = CRNScriptValue::CutTo(eKind, nRightBits);
    return CRNScriptValue::IsSignedKind(eKind)
               ? RNScriptOrdered(nAction, static_cast<int64_t>(nLeft), static_cast<int64_t>(nRight))
               : RNScriptOrdered(nAction, nLeft, nRight);
}

// A comparison (48 to 53) of two strings as the variant operators make it: the left string
// with a copy of the right one. False when the right string holds a zero byte or is of
// another unit width than 1, where the copy could differ from it; a literal never does.
[[gnu::always_inline]] inline bool RNScriptOrderedText(uint8_t nAction, const CRNString& strLeft,
                                                      const CRNString& strRight, bool& bResult,
                                                      bool bLiteral = false)
{
    if (!bLiteral && (strRight.DirectUnitWidth() != 1 || CRNScriptValue::HasZeroByte(strRight)))
        return false;
    if ((nAction == RN_SCRIPT_OP_EQUAL || nAction == RN_SCRIPT_OP_NOT_EQUAL) && strLeft.DirectUnitWidth() == 1)
    {
        // Compare answers 0 for a left string of width 1 exactly when both hold the same bytes.
        const RN_LONG nLength = strLeft.DirectLength();
        const bool bSame =
            nLength == strRight.DirectLength() &&
            RNScriptSameBytes(strLeft.DirectBuffer(), strRight.DirectBuffer(), static_cast<size_t>(nLength));
        bResult = bSame == (nAction == RN_SCRIPT_OP_EQUAL);
        return true;
    }
    bResult = RNScriptOrdered(nAction, strLeft.Compare(strRight), 0);
    return true;
}
