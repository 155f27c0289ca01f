// CRNScriptValue, the variant that the script machine keeps in its variables, stack and arguments.
#pragma once

#include "RNByteOrder.h"
#include "RNVariant.h"

#include <cstdint>
#include <cstring>

// RN_SCRIPT_LIKELY: the branch that the machine's common cases take, laid out first where
// the compiler can. RN_SCRIPT_BRANCH: a condition that a branch decides, not a conditional
// move: where the next step hangs on it, the processor can then start that step before
// the condition is known.
#if defined(__GNUC__)
#define RN_SCRIPT_LIKELY(x) __builtin_expect(!!(x), 1)
#define RN_SCRIPT_BRANCH(x) __builtin_expect_with_probability(!!(x), 1, 0.999)
#else
#define RN_SCRIPT_LIKELY(x) (x)
#define RN_SCRIPT_BRANCH(x) (x)
#endif

// Whether the first and the last sizeof (T) of n bytes at a and b, which together cover
// them, are the same; n lies between sizeof (T) and twice that.
template <class T> [[gnu::always_inline]] inline bool RNScriptSameEnds(const char* a, const char* b, size_t n)
{
    T a1, a2, b1, b2;
    memcpy(&a1, a, sizeof(T));
    memcpy(&b1, b, sizeof(T));
    memcpy(&a2, a + n - sizeof(T), sizeof(T));
    memcpy(&b2, b + n - sizeof(T), sizeof(T));
    return ((a1 ^ b1) | (a2 ^ b2)) == 0;
}

// Whether n bytes at a and b are the same; texts of up to 16 bytes without a call.
[[gnu::always_inline]] inline bool RNScriptSameBytes(const char* a, const char* b, size_t n)
{
    if (n > 16)
        return memcmp(a, b, n) == 0;
    if (n >= 8)
        return RNScriptSameEnds<uint64_t>(a, b, n);
    if (n >= 4)
        return RNScriptSameEnds<uint32_t>(a, b, n);
    for (size_t i = 0; i < n; ++i)
    {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

// A CRNVariant with inline access to the numbers it holds, so that the machine's common
// integer and double work needs no call into the variant. Every write has the effect
// the variant's own setters would have: the kind, the value bytes and the modified flag.
class CRNScriptValue final : public CRNVariant
{
public:
    CRNScriptValue() {}
    CRNScriptValue(const CRNScriptValue& other) : CRNVariant(other) {}
    CRNScriptValue& operator=(const CRNScriptValue& other)
    {
        Assign(other);
        return *this;
    }

    RNVariantType Kind() const { return m_eType; }
    bool IsInteger() const { return m_eType >= RN_VARIANT_CHAR && m_eType <= RN_VARIANT_UINT64; }
    // Kinds 1 to 11: bool and the integers.
    bool IsWhole() const { return m_eType >= RN_VARIANT_BOOL && m_eType <= RN_VARIANT_UINT64; }
    bool IsDouble() const { return m_eType == RN_VARIANT_DOUBLE; }
    // The target of a variable reference, null for any other kind.
    CRNVariant* Target() const
    {
        if (m_eType != RN_VARIANT_VARIANT_PTR)
            return nullptr;
        CRNVariant* p;
        memcpy(&p, m_abValue, sizeof(p));
        return p;
    }

    // The value of kinds 1 to 11 widened to 64 bits by the kind's signedness.
    uint64_t Bits() const { return CutTo(m_eType, raw()); }
    // The value bytes as a number whose low bits of the kind's width are the value's; for
    // wrapping arithmetic, whose result bits depend only on the operands' lower bits.
    uint64_t Low() const { return raw(); }
    double Real() const
    {
        double d;
        memcpy(&d, m_abValue, sizeof(d));
        return d;
    }

    static bool IsSignedKind(RNVariantType eType) { return kind(eType).bSigned; }
    // The width in bits of the number kinds (bool takes one byte).
    static int WidthOf(RNVariantType eType) { return 64 - kind(eType).nShift; }
    // Bits of any width cut to the kind and widened again by its signedness: what the
    // converting getter of an integer kind answers for an integer value. The kinds that
    // scripts declare most (int, long, int64) take no table and no variable shift.
    static uint64_t CutTo(RNVariantType eType, uint64_t nBits)
    {
        if (IsSigned32(eType))
            return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(nBits)));
        if (Is64(eType))
            return nBits;
        return kind(eType).Cut(nBits);
    }
    // The integer kinds of 32 and 64 bits (6 to 11).
    static bool IsWide(RNVariantType eType)
    {
        return static_cast<uint32_t>(eType) - RN_VARIANT_INT <= uint32_t(RN_VARIANT_UINT64 - RN_VARIANT_INT);
    }
    // CutTo for the integer kinds of 32 and 64 bits; 6 to 9 are int, uint, long and ulong,
    // the unsigned ones odd.
    static uint64_t WideCut(RNVariantType eType, uint64_t nBits)
    {
        const uint64_t n32 = (eType & 1) != 0 ? static_cast<uint64_t>(static_cast<uint32_t>(nBits))
                                              : static_cast<uint64_t>(static_cast<int32_t>(nBits));
        return eType >= RN_VARIANT_INT64 ? nBits : n32;
    }
    // Bits of a value of those kinds.
    uint64_t WideBits() const { return WideCut(m_eType, raw()); }
    // StoreWhole of a value of those kinds.
    void StoreWide(uint64_t nBits)
    {
        const uint64_t nMask = m_eType >= RN_VARIANT_INT64 ? ~uint64_t(0) : uint64_t(0xFFFFFFFFu);
        const uint64_t nValue = nBits & nMask;
        if (nValue != (raw() & nMask))
        {
            store(m_eType, nValue);
            m_bModified = true;
        }
    }
    // The two signed 32-bit kinds, int and long.
    static bool IsSigned32(RNVariantType eType) { return eType == RN_VARIANT_INT || eType == RN_VARIANT_LONG; }
    // The two 64-bit integer kinds.
    static bool Is64(RNVariantType eType) { return (eType | 1) == RN_VARIANT_UINT64; }
    // The bits that hold a value of the kind: all 64 for kinds past the table.
    static uint64_t MaskOf(RNVariantType eType)
    {
        if (IsSigned32(eType))
            return 0xFFFFFFFFu;
        if (Is64(eType))
            return ~uint64_t(0);
        return ~uint64_t(0) >> kind(eType).nShift;
    }
    // Kinds 14 to 18 own an object that a drop frees.
    bool HoldsObject() const { return m_eType >= RN_VARIANT_STRING && m_eType <= RN_VARIANT_XML_DOCUMENT; }

    // A fresh value of kind 1 to 11 (as a new variant given to its setter would be).
    void SetWhole(RNVariantType eType, uint64_t nBits)
    {
        release();
        m_eType = eType;
        store(eType, nBits);
        m_bModified = true;
    }
    void SetReal(double dValue)
    {
        release();
        m_eType = RN_VARIANT_DOUBLE;
        memset(m_abValue, 0, sizeof(m_abValue));
        memcpy(m_abValue, &dValue, sizeof(dValue));
        m_bModified = true;
    }
    void SetReference(CRNVariant* pTarget)
    {
        release();
        m_eType = RN_VARIANT_VARIANT_PTR;
        memset(m_abValue, 0, sizeof(m_abValue));
        memcpy(m_abValue, &pTarget, sizeof(pTarget));
        m_bModified = true;
    }
    // A value of a kind that no check of the machine takes: what the slot of a name that no
    // local or parameter holds points at.
    void SetUnheld()
    {
        release();
        m_eType = static_cast<RNVariantType>(0x7F);
        memset(m_abValue, 0, sizeof(m_abValue));
        m_bModified = false;
    }
    // A fresh reference to an extension's object, as a new variant given to SetObject
    // would be (kind 20, modified); the object must not be null.
    void SetObjectReference(IRNVariantObjectIF* pObject)
    {
        release();
        m_eType = RN_VARIANT_OBJECT;
        memset(m_abValue, 0, sizeof(m_abValue));
        memcpy(m_abValue, &pObject, sizeof(pObject));
        m_bModified = true;
    }
    void SetNothing()
    {
        release();
        m_eType = RN_VARIANT_EMPTY;
        memset(m_abValue, 0, sizeof(m_abValue));
        m_bModified = false;
    }
    // The setter of this value's own kind 1 to 11 with a value of that kind: the flag is
    // set only when the value changes.
    void StoreWhole(uint64_t nBits)
    {
        if (m_eType == RN_VARIANT_BOOL)
            nBits = nBits != 0;
        // Two values of one kind are equal when the bytes of its width are.
        if (((nBits ^ raw()) & MaskOf(m_eType)) != 0)
        {
            store(m_eType, nBits);
            m_bModified = true;
        }
    }
    // The setter of the double kind on a double value.
    void StoreReal(double dValue)
    {
        if (!(dValue == Real()))
        {
            memcpy(m_abValue, &dValue, sizeof(dValue));
            m_bModified = true;
        }
    }

    // A fresh string value of the text, as SetType and SetString give it on an empty value:
    // kind 14, the text (an empty one tagged UTF-8), modified. A string already held is
    // reused, so that its buffer is too.
    void SetFreshString(const CRNString& strText)
    {
        if (m_eType != RN_VARIANT_STRING)
        {
            Drop();
            SetType(RN_VARIANT_STRING);
        }
        CRNString& strHeld = *HeldString();
        const RN_LONG nLength = strText.DirectLength();
        if (nLength == 0)
        {
            strHeld.Empty();
            strHeld.SetEncoding(RN_ENCODING_UTF8);
        }
        else if (strHeld.DirectLength() != nLength || strHeld.DirectEncoding() != strText.DirectEncoding() ||
                 !RNScriptSameBytes(strHeld.DirectBuffer(), strText.DirectBuffer(), static_cast<size_t>(nLength)))
        {
            // A held string with the same bytes and id is the copy already.
            strHeld.Assign(strText);
        }
        m_bModified = true;
    }
    bool IsModified() const { return m_bModified; }
    // An empty value takes the string as the one it holds, as SetType (string) would make
    // one: kind 14, modified.
    void AdoptString(CRNString* pString)
    {
        m_eType = RN_VARIANT_STRING;
        memset(m_abValue, 0, sizeof(m_abValue));
        memcpy(m_abValue, &pString, sizeof(pString));
        m_bModified = true;
    }
    // A string value gives up its held string, which the caller then owns, and is empty
    // and not modified; null for any other kind, which is dropped.
    CRNString* ReleaseString()
    {
        CRNString* pString = m_eType == RN_VARIANT_STRING ? HeldString() : nullptr;
        if (pString == nullptr)
        {
            Drop();
            return nullptr;
        }
        m_eType = RN_VARIANT_EMPTY;
        memset(m_abValue, 0, sizeof(m_abValue));
        m_bModified = false;
        return pString;
    }
    // A string of width 1 with at least one byte and no zero byte inside: a copy of it
    // (Assign) has the same bytes, length and id.
    bool IsPlainText() const
    {
        if (m_eType != RN_VARIANT_STRING)
            return false;
        const CRNString& str = *HeldString();
        return str.DirectLength() > 0 && str.DirectUnitWidth() == 1 && !HasZeroByte(str);
    }
    // Whether the string's data holds a zero byte.
    static bool HasZeroByte(const CRNString& str)
    {
        const char* p = str.DirectBuffer();
        const size_t n = static_cast<size_t>(str.DirectLength());
        // Names and short texts: two words that together cover the bytes, a zero byte
        // being one whose word less 1 in every byte borrows into its top bit.
        if (n >= 8 && n <= 16)
        {
            uint64_t a, b;
            memcpy(&a, p, 8);
            memcpy(&b, p + n - 8, 8);
            const uint64_t nLow = 0x0101010101010101u, nHigh = 0x8080808080808080u;
            return (((a - nLow) & ~a) | ((b - nLow) & ~b)) & nHigh;
        }
        if (n >= 4 && n < 8)
        {
            uint32_t a, b;
            memcpy(&a, p, 4);
            memcpy(&b, p + n - 4, 4);
            const uint32_t nLow = 0x01010101u, nHigh = 0x80808080u;
            return (((a - nLow) & ~a) | ((b - nLow) & ~b)) & nHigh;
        }
        return memchr(p, 0, n) != nullptr;
    }
    // What Assign (other) gives this value when it is empty, with other's value moved
    // instead of copied where the copy would be the same: numbers, empty and plain texts.
    // Other is left with this value's old one.
    void TakeFrom(CRNScriptValue& other)
    {
        if (other.m_eType <= RN_VARIANT_DOUBLE || other.IsPlainText())
            Swap(other);
        else
            Assign(other);
    }
    // The held string of kind 14, for in-place work.
    CRNString* HeldString() const
    {
        CRNString* p;
        memcpy(&p, m_abValue, sizeof(p));
        return p;
    }
    // Exchanges the held strings of two string values, marking this one modified.
    void SwapString(CRNScriptValue& other)
    {
        unsigned char abValue[8];
        memcpy(abValue, m_abValue, sizeof(abValue));
        memcpy(m_abValue, other.m_abValue, sizeof(abValue));
        memcpy(other.m_abValue, abValue, sizeof(abValue));
        m_bModified = true;
    }
    // Takes over the other's value, kind and flag; the other becomes what this held.
    void Swap(CRNScriptValue& other)
    {
        std::swap(m_eType, other.m_eType);
        unsigned char abValue[8];
        memcpy(abValue, m_abValue, sizeof(abValue));
        memcpy(m_abValue, other.m_abValue, sizeof(abValue));
        memcpy(other.m_abValue, abValue, sizeof(abValue));
        std::swap(m_bModified, other.m_bModified);
    }
    // Drops the value as the machine's scratch slots need it: empty and not modified.
    void Drop()
    {
        if (HoldsObject())
        {
            Reset();
            return;
        }
        m_eType = RN_VARIANT_EMPTY;
        memset(m_abValue, 0, sizeof(m_abValue));
        m_bModified = false;
    }

private:
    // The value bytes as a number of the kind's width (only its low bits are meant).
    uint64_t raw() const
    {
        if (RNGetHostByteOrder() == RN_BYTE_ORDER_LITTLE)
        {
            uint64_t n;
            memcpy(&n, m_abValue, sizeof(n));
            return n;
        }
        const int nBytes = WidthOf(m_eType) / 8;
        uint64_t n = 0;
        for (int i = 0; i < nBytes; ++i)
            n = (n << 8) | m_abValue[i];
        return n;
    }
    // 64 less the kind's width, and its signedness; kinds past the table are 64 bits unsigned.
    struct KindInfo
    {
        uint8_t nShift;
        bool bSigned;
        uint64_t Cut(uint64_t nBits) const
        {
            return bSigned ? static_cast<uint64_t>(static_cast<int64_t>(nBits << nShift) >> nShift)
                           : (nBits << nShift) >> nShift;
        }
    };
    static KindInfo kind(RNVariantType eType)
    {
        static const KindInfo s_kinds[32] = {
            {0, false},  {56, false}, {56, true},  {56, false}, {48, true}, {48, false}, {32, true},
            {32, false}, {32, true},  {32, false}, {0, true},   {0, false}, {0, false},  {0, false},
            {0, false},  {0, false},  {0, false},  {0, false},  {0, false}, {0, false},  {0, false},
            {0, false},  {0, false},  {0, false},  {0, false},  {0, false}, {0, false},  {0, false},
            {0, false},  {0, false},  {0, false},  {0, false},
        };
        return static_cast<uint32_t>(eType) < 32 ? s_kinds[static_cast<uint32_t>(eType)] : KindInfo{0, false};
    }
    // Stores the low bytes of the kind's width at the first byte, the rest zero.
    void store(RNVariantType eType, uint64_t nBits)
    {
        // Host byte order: the value's own bytes at the first byte, the rest zero.
        const uint64_t nValue = nBits & MaskOf(eType);
        if (RNGetHostByteOrder() == RN_BYTE_ORDER_LITTLE)
        {
            memcpy(m_abValue, &nValue, sizeof(nValue));
            return;
        }
        memset(m_abValue, 0, sizeof(m_abValue));
        const int nBytes = WidthOf(eType) / 8;
        for (int i = 0; i < nBytes; ++i)
            m_abValue[i] = static_cast<unsigned char>(nValue >> (8 * (nBytes - 1 - i)));
    }
    // Frees an owned object before a number or reference is written over it.
    void release()
    {
        if (HoldsObject())
            Reset();
    }
};
