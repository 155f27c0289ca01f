// The script language's operators over variant values: arithmetic, bitwise, comparison and logic.
#pragma once

#include "RNVariant.h"

// The result, or the comparison, takes the kind of the left operand; the right operand
// is converted to that kind by its converting getter with default 0. A string on the
// left makes the arithmetic and bitwise operators work on long values, except +, which
// concatenates. Variant references and objects are followed to the value behind them.
// Operand kinds that the operator does not take, a non-numeric operand of an
// arithmetic or bitwise operator, an integer division or remainder by zero and the
// 32-bit division of the most negative value by -1 throw ERNInvalidParamException.
// Integer results wrap around at the width of their kind.
CRNVariant RNVariantMultiply(const CRNVariant& left, const CRNVariant& right);
CRNVariant RNVariantDivide(const CRNVariant& left, const CRNVariant& right);
CRNVariant RNVariantAdd(const CRNVariant& left, const CRNVariant& right);
CRNVariant RNVariantSubtract(const CRNVariant& left, const CRNVariant& right);
CRNVariant RNVariantModulo(const CRNVariant& left, const CRNVariant& right);
CRNVariant RNVariantBitAnd(const CRNVariant& left, const CRNVariant& right);
CRNVariant RNVariantBitOr(const CRNVariant& left, const CRNVariant& right);
CRNVariant RNVariantBitXor(const CRNVariant& left, const CRNVariant& right);
// Shift counts are the right operand's AsLong (0): modulo 32 for kinds up to 32 bits,
// modulo 256 for the 64-bit kinds, where 64 or more shifts every bit out.
CRNVariant RNVariantShiftLeft(const CRNVariant& left, const CRNVariant& right);
CRNVariant RNVariantShiftRight(const CRNVariant& left, const CRNVariant& right);

// An empty left operand answers false; a NaN compares false with everything.
bool RNVariantLess(const CRNVariant& left, const CRNVariant& right);
bool RNVariantLessEqual(const CRNVariant& left, const CRNVariant& right);
bool RNVariantGreater(const CRNVariant& left, const CRNVariant& right);
bool RNVariantGreaterEqual(const CRNVariant& left, const CRNVariant& right);
// left.IsEqual (right) and its negation: compared in the left kind.
bool RNVariantEqual(const CRNVariant& left, const CRNVariant& right);
bool RNVariantNotEqual(const CRNVariant& left, const CRNVariant& right);
// Both operands are already evaluated; their AsBool (false) values are combined.
bool RNVariantLogicalAnd(const CRNVariant& left, const CRNVariant& right);
bool RNVariantLogicalOr(const CRNVariant& left, const CRNVariant& right);

// The complement: integer kinds narrower than 32 bits and int give an int, the other
// integer kinds keep theirs, a string gives a long; every other kind an empty variant.
CRNVariant RNVariantBitNot(const CRNVariant& operand);
