// The script operators over variant values, computed in the kind of the left operand.
#include "RNVariantOperators.h"

#include "RNException.h"

#include <cstdint>
#include <limits>

namespace
{
// Errors of the operators carry the variant's source file.
const char s_szFile[] = "RNVariant";

// Selects the computation as it passes from the public functions through arithmetic to
// integerOperation or floatingOperation.
enum Operation
{
    OP_MULTIPLY,
    OP_DIVIDE,
    OP_ADD,
    OP_SUBTRACT,
    OP_MODULO,
    OP_AND,
    OP_OR,
    OP_XOR,
    OP_SHIFT_LEFT,
    OP_SHIFT_RIGHT,
};

[[noreturn]] void throwInvalidParam(int nLine)
{
    // The exception is thrown as a pointer, so a handler must catch the pointer type. The noreturn
    // attribute on this function tells the compiler that cases ending in this call do not run on
    // into the next label.
    throw new ERNInvalidParamException(RN_MODULE_STD, s_szFile, nLine);
}

// arithmetic uses this to resolve the left operand before asking whether it is numeric.
bool isReference(const CRNVariant& value)
{
    return value.GetType() == RN_VARIANT_VARIANT_PTR || value.GetType() == RN_VARIANT_OBJECT;
}

// An integer kind: its width in bits and signedness.
struct IntegerKind
{
    RNVariantType eType;
    int nBits;
    bool bSigned;
};

bool integerKindOf(RNVariantType eType, IntegerKind& kind)
{
    // LONG and ULONG count as 32 bits on every platform. BOOL is absent, so truth values are not
    // computed with as integers. When no entry matches, kind is left untouched.
    static const IntegerKind s_kinds[] = {
        {RN_VARIANT_CHAR, 8, true},     {RN_VARIANT_BYTE, 8, false},   {RN_VARIANT_SHORT, 16, true},
        {RN_VARIANT_USHORT, 16, false}, {RN_VARIANT_INT, 32, true},    {RN_VARIANT_UINT, 32, false},
        {RN_VARIANT_LONG, 32, true},    {RN_VARIANT_ULONG, 32, false}, {RN_VARIANT_INT64, 64, true},
        {RN_VARIANT_UINT64, 64, false},
    };
    for (const IntegerKind& k : s_kinds)
    {
        if (k.eType == eType)
        {
            kind = k;
            return true;
        }
    }
    return false;
}

// The value's converting getter of the kind, widened to 64 bits by the kind's signedness.
uint64_t widenedAs(RNVariantType eType, const CRNVariant& value)
{
    // The getter first cuts the value to the kind, so the right operand may change before the
    // operation: beside a BYTE on the left, 300 becomes 44. Values that cannot be converted count
    // as 0. The default branch serves UINT64.
    switch (eType)
    {
        case RN_VARIANT_CHAR:
            return static_cast<uint64_t>(static_cast<int64_t>(value.AsChar(0)));
        case RN_VARIANT_BYTE:
            return value.AsByte(0);
        case RN_VARIANT_SHORT:
            return static_cast<uint64_t>(static_cast<int64_t>(value.AsShort(0)));
        case RN_VARIANT_USHORT:
            return value.AsUShort(0);
        case RN_VARIANT_INT:
            return static_cast<uint64_t>(static_cast<int64_t>(value.AsInt(0)));
        case RN_VARIANT_UINT:
            return value.AsUInt(0);
        case RN_VARIANT_LONG:
            return static_cast<uint64_t>(static_cast<int64_t>(value.AsLong(0)));
        case RN_VARIANT_ULONG:
            return value.AsULong(0);
        case RN_VARIANT_INT64:
            return static_cast<uint64_t>(value.AsInt64(0));
        default:
            return value.AsUInt64(0);
    }
}

// A widened value cut back to the width of its kind and sign-extended again when signed.
uint64_t cutToKind(const IntegerKind& kind, uint64_t nBits)
{
    // This return is also needed for correctness, because shifting a 64-bit value by 64 below
    // would be undefined.
    if (kind.nBits == 64)
        return nBits;
    const uint64_t nMask = (uint64_t(1) << kind.nBits) - 1;
    nBits &= nMask;
    // A set top bit means a negative value, so the upper bits are filled with ones. CHAR 100 + 100
    // gives 200 (0xC8), which becomes -56; for BYTE, 200 + 100 gives 300, which the mask reduces
    // to 44.
    if (kind.bSigned && (nBits >> (kind.nBits - 1)) != 0)
        nBits |= ~nMask;
    return nBits;
}

int64_t asSigned(uint64_t nBits)
{
    // Copying the bytes reinterprets them in two's complement without a converting cast.
    int64_t n;
    memcpy(&n, &nBits, sizeof(n));
    return n;
}

// Expects bits already cut by cutToKind, so the narrowing casts here do not change the value. The
// default branch serves UINT64.
CRNVariant makeInteger(RNVariantType eType, uint64_t nBits)
{
    CRNVariant result;
    switch (eType)
    {
        case RN_VARIANT_CHAR:
            result.SetChar(static_cast<int8_t>(asSigned(nBits)));
            break;
        case RN_VARIANT_BYTE:
            result.SetByte(static_cast<uint8_t>(nBits));
            break;
        case RN_VARIANT_SHORT:
            result.SetShort(static_cast<int16_t>(asSigned(nBits)));
            break;
        case RN_VARIANT_USHORT:
            result.SetUShort(static_cast<uint16_t>(nBits));
            break;
        case RN_VARIANT_INT:
            result.SetInt(static_cast<int32_t>(asSigned(nBits)));
            break;
        case RN_VARIANT_UINT:
            result.SetUInt(static_cast<uint32_t>(nBits));
            break;
        case RN_VARIANT_LONG:
            result.SetLong(static_cast<RN_LONG>(asSigned(nBits)));
            break;
        case RN_VARIANT_ULONG:
            result.SetULong(static_cast<RN_ULONG>(nBits));
            break;
        case RN_VARIANT_INT64:
            result.SetInt64(asSigned(nBits));
            break;
        default:
            result.SetUInt64(nBits);
            break;
    }
    return result;
}

// Both operands are already widened from the kind and thus within its range; the
// result is wrapped to the kind's width by cutToKind.
uint64_t integerOperation(Operation eOp, const IntegerKind& kind, uint64_t nLeft, uint64_t nRight, int nCount)
{
    // Multiplication, addition and subtraction run on unsigned 64-bit values, where overflow wraps
    // instead of being undefined. The low bits come out the same for signed and unsigned kinds, so
    // the later cut gives the right result for both.
    switch (eOp)
    {
        case OP_MULTIPLY:
            return nLeft * nRight;
        case OP_ADD:
            return nLeft + nRight;
        case OP_SUBTRACT:
            return nLeft - nRight;
        case OP_AND:
            return nLeft & nRight;
        case OP_OR:
            return nLeft | nRight;
        case OP_XOR:
            return nLeft ^ nRight;
        case OP_DIVIDE:
        case OP_MODULO:
        {
            // The divisor is tested after its conversion to the left kind, so 0.5 beside an INT,
            // or 256 beside a BYTE, counts as zero and throws too.
            if (nRight == 0)
                throwInvalidParam(__LINE__);
            if (!kind.bSigned)
                return eOp == OP_DIVIDE ? nLeft / nRight : nLeft % nRight;
            // Signed division truncates toward zero and the remainder takes the sign of the left
            // operand: -7 / 2 is -3 and -7 % 2 is -1.
            const int64_t l = asSigned(nLeft);
            const int64_t r = asSigned(nRight);
            // A divisor of -1 is handled apart because dividing the smallest int64_t by it would
            // overflow, which is undefined in C++.
            if (r == -1)
            {
                // The most negative 32-bit value has no positive counterpart; the
                // narrower kinds wrap like every other result, and so does int64.
                if (kind.nBits == 32 && l == std::numeric_limits<int32_t>::min())
                    throwInvalidParam(__LINE__);
                // Negating in unsigned arithmetic wraps: CHAR -128 gives 128, which cutToKind
                // turns back into -128. The remainder by -1 is always 0.
                return eOp == OP_DIVIDE ? 0 - nLeft : 0;
            }
            return static_cast<uint64_t>(eOp == OP_DIVIDE ? l / r : l % r);
        }
        case OP_SHIFT_LEFT:
        case OP_SHIFT_RIGHT:
        {
            const bool bNegative = kind.bSigned && asSigned(nLeft) < 0;
            // Kinds up to 32 bits shift as 32-bit values by the count modulo 32; the
            // 64-bit kinds use the count modulo 256, and 64 or more shifts every bit out.
            const int nWidth = kind.nBits == 64 ? 64 : 32;
            // Masking also makes negative counts usable: for an INT, 33 shifts by 1 and -1 shifts
            // by 31. For the 64-bit kinds, 256 shifts by 0.
            const int nShift = kind.nBits == 64 ? (nCount & 255) : (nCount & 31);
            // Only the 64-bit kinds can get here, with counts from 64 to 255. C++ leaves such
            // shifts undefined, so the result is given directly: the sign repeated for a negative
            // right shift, otherwise zero.
            if (nShift >= nWidth)
                return eOp == OP_SHIFT_RIGHT && bNegative ? ~uint64_t(0) : 0;
            if (eOp == OP_SHIFT_LEFT)
                return nLeft << nShift;
            // Inverting before and after the shift fills with ones from the left without shifting
            // a signed value. For -8 >> 1, the inverse is 7, which shifts to 3 and inverts to -4.
            if (bNegative)
                return ~(~nLeft >> nShift);
            // A non-negative or unsigned value is zero-extended already.
            const uint64_t nUnsigned = nWidth == 32 ? (nLeft & 0xFFFFFFFFu) : nLeft;
            return nUnsigned >> nShift;
        }
    }
    return 0;
}

// Modulo, the bit operations and the shifts have no floating form, and arithmetic throws for them.
bool isFloatingOperation(Operation eOp)
{
    return eOp == OP_MULTIPLY || eOp == OP_DIVIDE || eOp == OP_ADD || eOp == OP_SUBTRACT;
}

template <typename F> F floatingOperation(Operation eOp, F left, F right)
{
    switch (eOp)
    {
        case OP_MULTIPLY:
            return left * right;
        // A zero divisor is not tested here: IEEE arithmetic gives an infinity or a NaN, where the
        // integer path throws.
        case OP_DIVIDE:
            return left / right;
        case OP_ADD:
            return left + right;
        // Stands for subtraction, which holds only because callers check isFloatingOperation
        // first.
        default:
            return left - right;
    }
}

CRNVariant integerResult(Operation eOp, const IntegerKind& kind, const CRNVariant& left,
                         const CRNVariant& right)
{
    // Both operands are read in the left operand's kind, so the order of operands matters: INT 7
    // divided by DOUBLE 2.5 computes 7 / 2 and gives INT 3.
    const uint64_t nLeft = widenedAs(kind.eType, left);
    const uint64_t nRight = widenedAs(kind.eType, right);
    // The shift count is read as a long, independently of the left kind; the other operations
    // ignore it.
    const int nCount = (eOp == OP_SHIFT_LEFT || eOp == OP_SHIFT_RIGHT) ? right.AsLong(0) : 0;
    return makeInteger(kind.eType, cutToKind(kind, integerOperation(eOp, kind, nLeft, nRight, nCount)));
}

CRNVariant concatenate(const CRNVariant& left, const CRNVariant& right)
{
    // The right operand is appended in its text form, so "12" + 3 gives "123" and not 15.
    CRNString str(left.GetString());
    str.Append(right.AsString(nullptr));
    CRNVariant result;
    result.SetString(str);
    return result;
}

CRNVariant arithmetic(Operation eOp, const CRNVariant& left, const CRNVariant& right)
{
    // This test precedes the numeric check so that any text can be extended. A reference to a
    // string also gets here, through the recursive call below.
    if (eOp == OP_ADD && left.GetType() == RN_VARIANT_STRING)
        return concatenate(left, right);
    if (isReference(left))
    {
        CRNVariant scratch;
        // Only the left operand is resolved, since its kind steers the computation. The converting
        // getters resolve the right one when they read it.
        return arithmetic(eOp, left.ResolveReference(scratch), right);
    }
    if (!left.IsNumeric() || !right.IsNumeric())
        throwInvalidParam(__LINE__);
    const RNVariantType eType = left.GetType();
    IntegerKind kind;
    if (integerKindOf(eType, kind))
        return integerResult(eOp, kind, left, right);
    CRNVariant result;
    switch (eType)
    {
        case RN_VARIANT_FLOAT:
            if (!isFloatingOperation(eOp))
                throwInvalidParam(__LINE__);
            // The right operand is narrowed to float before the operation, so a double on the
            // right loses precision and the result stays FLOAT.
            result.SetFloat(floatingOperation(eOp, left.GetFloat(), right.AsFloat(0.0f)));
            return result;
        case RN_VARIANT_DOUBLE:
            if (!isFloatingOperation(eOp))
                throwInvalidParam(__LINE__);
            result.SetDouble(floatingOperation(eOp, left.GetDouble(), right.AsDouble(0.0)));
            return result;
        case RN_VARIANT_STRING:
        {
            // Outside addition, a text on the left is computed as a LONG: "7" * 2.9 reads the
            // right side as 2 and gives LONG 14.
            CRNVariant number;
            number.SetLong(left.AsLong(0));
            const IntegerKind longKind = {RN_VARIANT_LONG, 32, true};
            return integerResult(eOp, longKind, number, right);
        }
        case RN_VARIANT_BOOL:
        case RN_VARIANT_BINARY:
        case RN_VARIANT_DATETIME:
        case RN_VARIANT_SOCKET_ADDRESS:
        case RN_VARIANT_XML_DOCUMENT:
            throwInvalidParam(__LINE__);
        default:
            // Empty, and tags beyond the known kinds.
            return result;
    }
}

// Ordering of the left operand against the right one converted to its kind.
enum Order
{
    ORDER_LESS,
    ORDER_EQUAL,
    ORDER_GREATER,
    // A NaN takes part, or the left operand is empty: every ordering answers false.
    ORDER_NONE,
};

template <typename T> Order orderOf(T left, T right)
{
    // Three positive tests are needed: a NaN fails all of them and falls through to ORDER_NONE,
    // whereas treating "neither less nor greater" as equal would let it match everything.
    if (left < right)
        return ORDER_LESS;
    if (right < left)
        return ORDER_GREATER;
    if (left == right)
        return ORDER_EQUAL;
    return ORDER_NONE;
}

Order orderOfSign(int nCompare)
{
    return nCompare < 0 ? ORDER_LESS : (nCompare > 0 ? ORDER_GREATER : ORDER_EQUAL);
}

Order compare(const CRNVariant& left, const CRNVariant& right)
{
    const RNVariantType eType = left.GetType();
    IntegerKind kind;
    if (integerKindOf(eType, kind))
    {
        const uint64_t nLeft = widenedAs(eType, left);
        const uint64_t nRight = widenedAs(eType, right);
        // Signed kinds must be compared as signed, since -1 widened to 64 bits is the largest
        // unsigned value.
        return kind.bSigned ? orderOf(asSigned(nLeft), asSigned(nRight)) : orderOf(nLeft, nRight);
    }
    switch (eType)
    {
        case RN_VARIANT_FLOAT:
            return orderOf(left.GetFloat(), right.AsFloat(0.0f));
        case RN_VARIANT_DOUBLE:
            return orderOf(left.GetDouble(), right.AsDouble(0.0));
        case RN_VARIANT_STRING:
            // With a text on the left, the comparison is between texts even if both sides look
            // like numbers.
            return orderOfSign(left.GetString().Compare(right.AsString(nullptr)));
        case RN_VARIANT_SOCKET_ADDRESS:
        {
            CRNSocketAddress address(left.GetSocketAddress());
            return orderOfSign(address.Compare(right.AsSocketAddress(nullptr)));
        }
        case RN_VARIANT_VARIANT_PTR:
        case RN_VARIANT_OBJECT:
        {
            CRNVariant scratch;
            return compare(left.ResolveReference(scratch), right);
        }
        // These kinds have no ordering and throw, even though RNVariantEqual, which does not come
        // through here, can still be asked about them.
        case RN_VARIANT_BOOL:
        case RN_VARIANT_BINARY:
        case RN_VARIANT_DATETIME:
        case RN_VARIANT_XML_DOCUMENT:
            throwInvalidParam(__LINE__);
        default:
            return ORDER_NONE;
    }
}
} // namespace

// Like the other binary operators down to the right shift, this hands over to arithmetic, where
// the left operand picks the kind of the result. Swapping the operands can change both kind and
// value.
CRNVariant RNVariantMultiply(const CRNVariant& left, const CRNVariant& right)
{
    return arithmetic(OP_MULTIPLY, left, right);
}

CRNVariant RNVariantDivide(const CRNVariant& left, const CRNVariant& right)
{
    return arithmetic(OP_DIVIDE, left, right);
}

// The only one of these operators that accepts arbitrary text on the left, which it concatenates.
CRNVariant RNVariantAdd(const CRNVariant& left, const CRNVariant& right)
{
    return arithmetic(OP_ADD, left, right);
}

CRNVariant RNVariantSubtract(const CRNVariant& left, const CRNVariant& right)
{
    return arithmetic(OP_SUBTRACT, left, right);
}

CRNVariant RNVariantModulo(const CRNVariant& left, const CRNVariant& right)
{
    return arithmetic(OP_MODULO, left, right);
}

CRNVariant RNVariantBitAnd(const CRNVariant& left, const CRNVariant& right)
{
    return arithmetic(OP_AND, left, right);
}

CRNVariant RNVariantBitOr(const CRNVariant& left, const CRNVariant& right)
{
    return arithmetic(OP_OR, left, right);
}

CRNVariant RNVariantBitXor(const CRNVariant& left, const CRNVariant& right)
{
    return arithmetic(OP_XOR, left, right);
}

CRNVariant RNVariantShiftLeft(const CRNVariant& left, const CRNVariant& right)
{
    return arithmetic(OP_SHIFT_LEFT, left, right);
}

// Signed kinds keep their sign, while unsigned kinds are filled with zeros.
CRNVariant RNVariantShiftRight(const CRNVariant& left, const CRNVariant& right)
{
    return arithmetic(OP_SHIFT_RIGHT, left, right);
}

bool RNVariantLess(const CRNVariant& left, const CRNVariant& right)
{
    return compare(left, right) == ORDER_LESS;
}

bool RNVariantLessEqual(const CRNVariant& left, const CRNVariant& right)
{
    const Order eOrder = compare(left, right);
    // Both outcomes are named instead of negating "greater", so that ORDER_NONE answers false.
    return eOrder == ORDER_LESS || eOrder == ORDER_EQUAL;
}

// Not interchangeable with RNVariantLess on swapped operands, because the conversion would then
// follow the other kind.
bool RNVariantGreater(const CRNVariant& left, const CRNVariant& right)
{
    return compare(left, right) == ORDER_GREATER;
}

bool RNVariantGreaterEqual(const CRNVariant& left, const CRNVariant& right)
{
    const Order eOrder = compare(left, right);
    return eOrder == ORDER_GREATER || eOrder == ORDER_EQUAL;
}

// Equality is left to CRNVariant::IsEqual and need not agree with an ORDER_EQUAL from compare,
// which converts the right operand first.
bool RNVariantEqual(const CRNVariant& left, const CRNVariant& right)
{
    return left.IsEqual(right);
}

bool RNVariantNotEqual(const CRNVariant& left, const CRNVariant& right)
{
    return !left.IsEqual(right);
}

bool RNVariantLogicalAnd(const CRNVariant& left, const CRNVariant& right)
{
    // The right operand is not converted when the left one is false. Values without a truth
    // reading count as false.
    return left.AsBool(false) && right.AsBool(false);
}

bool RNVariantLogicalOr(const CRNVariant& left, const CRNVariant& right)
{
    return left.AsBool(false) || right.AsBool(false);
}

// Unlike arithmetic, this widens the kinds below 32 bits to INT: BYTE 5 gives INT -6, not BYTE
// 250. UINT 5 stays UINT and gives 4294967290.
CRNVariant RNVariantBitNot(const CRNVariant& operand)
{
    CRNVariant result;
    switch (operand.GetType())
    {
        case RN_VARIANT_CHAR:
        case RN_VARIANT_BYTE:
        case RN_VARIANT_SHORT:
        case RN_VARIANT_USHORT:
        case RN_VARIANT_INT:
            result.SetInt(~operand.AsInt(0));
            break;
        case RN_VARIANT_UINT:
            result.SetUInt(~operand.GetUInt());
            break;
        case RN_VARIANT_LONG:
            result.SetLong(~operand.GetLong());
            break;
        case RN_VARIANT_ULONG:
            result.SetULong(~operand.GetULong());
            break;
        case RN_VARIANT_INT64:
            result.SetInt64(~operand.GetInt64());
            break;
        case RN_VARIANT_UINT64:
            result.SetUInt64(~operand.GetUInt64());
            break;
        case RN_VARIANT_STRING:
            // A text is read as a LONG, with 0 as the default, so "5" gives LONG -6.
            result.SetLong(~operand.AsLong(0));
            break;
        case RN_VARIANT_VARIANT_PTR:
        case RN_VARIANT_OBJECT:
        {
            CRNVariant scratch;
            return RNVariantBitNot(operand.ResolveReference(scratch));
        }
        // The remaining kinds, among them BOOL, FLOAT and DOUBLE, give an empty variant instead of
        // an exception.
        default:
            break;
    }
    return result;
}
