// CRNScriptValue, the variant that the script machine keeps in its variables, stack and arguments.
#pragma once

#include "RNByteOrder.h"
#include "RNVariant.h"

#include <cstdint>
#include <cstring>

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
    // converting getter of an integer kind answers for an integer value.
    static uint64_t CutTo(RNVariantType eType, uint64_t nBits) { return kind(eType).Cut(nBits); }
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
        const uint64_t nMask = ~uint64_t(0) >> kind(m_eType).nShift;
        if (((nBits ^ raw()) & nMask) != 0)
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
        if (strText.GetLength() == 0)
        {
            strHeld.Empty();
            strHeld.SetEncoding(RN_ENCODING_UTF8);
        }
        else if (strHeld.GetLength() != strText.GetLength() || strHeld.GetEncoding() != strText.GetEncoding() ||
                 memcmp(strHeld.GetBuffer(), strText.GetBuffer(), static_cast<size_t>(strText.GetLength())) != 0)
        {
            // A held string with the same bytes and id is the copy already.
            strHeld.Assign(strText);
        }
        m_bModified = true;
    }
    bool IsModified() const { return m_bModified; }
    // A string of width 1 with at least one byte and no zero byte inside: a copy of it
    // (Assign) has the same bytes, length and id.
    bool IsPlainText() const
    {
        if (m_eType != RN_VARIANT_STRING)
            return false;
        const CRNString& str = *HeldString();
        return str.GetLength() > 0 && str.GetUnitWidth() == 1 && !HasZeroByte(str);
    }
    // Whether the string's data holds a zero byte.
    static bool HasZeroByte(const CRNString& str)
    {
        return memchr(str.GetBuffer(), 0, static_cast<size_t>(str.GetLength())) != nullptr;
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
        const int nShift = kind(eType).nShift;
        const uint64_t nValue = (nBits << nShift) >> nShift;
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
