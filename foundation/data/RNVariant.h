// CRNVariant, the framework's tagged value of one of twenty-one kinds with a modified flag.
#pragma once

#include "RNByteArray.h"
#include "RNDateTime.h"
#include "RNSocketAddress.h"
#include "RNString.h"
#include "RNTypes.h"
#include "RNVariantObjectIF.h"
#include "RNVariantType.h"

#include <cstdint>
#include <cstring>

class CRNXmlDocument;

// Numbers of kinds 1 to 13 live in the eight value bytes in host byte order; kinds 14
// to 18 own one object of their class, kinds 19 and 20 refer to an object they do not
// own. Every change of kind or value sets the modified flag, which derived classes
// (properties, module parameters) read directly.
//
// Strict getters (Get*) answer only their own kind and throw ERNInvalidCallException
// otherwise; converting getters (As*) answer every kind, follow references and give
// the caller's default for what does not convert. A reference or object variant whose
// pointer is null (as SetType leaves it) reads as empty; writing through it throws
// ERNNullObjectException.
class CRNVariant
{
public:
    CRNVariant();
    CRNVariant(const CRNVariant& other);
    CRNVariant& operator=(const CRNVariant& other);
    virtual ~CRNVariant();

    // AssignFrom (other, true): value and modified flag become the other's.
    virtual CRNVariant& Assign(const CRNVariant& other);
    // "[value]" followed by "(is modify)" when the flag is set.
    virtual CRNString ToDebugString() const;
    virtual RNVariantType GetType() const;
    // The kind of the value finally designated through references and objects.
    virtual RNVariantType GetRealType() const;

    virtual bool GetBool() const;
    virtual int8_t GetChar() const;
    virtual uint8_t GetByte() const;
    virtual int16_t GetShort() const;
    virtual uint16_t GetUShort() const;
    virtual int32_t GetInt() const;
    virtual uint32_t GetUInt() const;
    virtual RN_LONG GetLong() const;
    virtual RN_ULONG GetULong() const;
    virtual int64_t GetInt64() const;
    virtual uint64_t GetUInt64() const;
    virtual float GetFloat() const;
    virtual double GetDouble() const;
    virtual const CRNString& GetString() const;
    // The held array's first byte; null for an array that has no data.
    virtual const RN_BYTE* GetBinary() const;
    virtual const CRNDateTime& GetDateTime() const;
    virtual const CRNSocketAddress& GetSocketAddress() const;
    virtual const CRNXmlDocument& GetXmlDocument() const;
    virtual CRNVariant* GetVariantPtr() const;
    virtual IRNVariantObjectIF* GetObject() const;

    // The value's size in bytes; throws ERNNullObjectException for a null reference.
    virtual RN_LONG GetSize() const;
    // Enters a kind: nothing when it is the present one, otherwise the old value is
    // freed, an owned object of kinds 14 to 18 is created and the flag is set.
    virtual void SetType(RNVariantType eType);
    virtual void Clear();

    virtual void SetSocketAddress(const CRNSocketAddress& address);
    virtual void SetString(const CRNString& strText);
    virtual void SetText(const char* szText, RNEncodingId nEncoding);
    // A null object or variant pointer empties the variant.
    virtual void SetObject(IRNVariantObjectIF* pObject);
    virtual void SetVariantPtr(CRNVariant* pVariant);
    virtual void SetXmlDocument(const CRNXmlDocument& document);
    virtual void SetDateTime(const CRNDateTime& dateTime);
    virtual void SetBinary(const CRNByteArray& array);
    // Throws ERNInvalidParamException, changing nothing, for a negative length or for
    // missing data of a positive length.
    virtual void SetBinaryData(const void* pData, RN_LONG nLength);
    virtual void SetDouble(double dValue);
    virtual void SetFloat(float fValue);
    virtual void SetUInt64(uint64_t nValue);
    virtual void SetInt64(int64_t nValue);
    virtual void SetULong(RN_ULONG nValue);
    virtual void SetLong(RN_LONG nValue);
    virtual void SetUInt(uint32_t nValue);
    virtual void SetInt(int32_t nValue);
    virtual void SetUShort(uint16_t nValue);
    virtual void SetShort(int16_t nValue);
    virtual void SetByte(uint8_t nValue);
    virtual void SetChar(int8_t nValue);
    virtual void SetBool(bool bValue);
    // Change the held date-time in place and set the flag; other kinds are left alone.
    virtual void SetDateTimeZone(RN_LONG nMinutes);
    virtual void SetDateTimeFlag(bool bTimeOnly);

    // A typed copy by the other's tag; references are copied as references.
    virtual void AssignFrom(const CRNVariant& other, bool bCopyModified);
    // Writes through this variant's reference or object, and reads through the
    // source's, so that the value itself is stored.
    virtual void SetValue(const CRNVariant& source);
    // This variant becomes a value of kind eType taken from source's converting getters.
    virtual void ConvertTo(RNVariantType eType, const CRNVariant& source);
    // Compares in this variant's kind, other converted to it: not symmetric.
    virtual bool IsEqual(const CRNVariant& other) const;
    virtual bool IsNumeric() const;

    virtual bool AsBool(bool bDefault = false) const;
    virtual int8_t AsChar(int8_t nDefault = 0) const;
    virtual uint8_t AsByte(uint8_t nDefault = 0) const;
    virtual int16_t AsShort(int16_t nDefault = 0) const;
    virtual uint16_t AsUShort(uint16_t nDefault = 0) const;
    virtual int32_t AsInt(int32_t nDefault = 0) const;
    virtual uint32_t AsUInt(uint32_t nDefault = 0) const;
    virtual RN_LONG AsLong(RN_LONG nDefault = 0) const;
    virtual RN_ULONG AsULong(RN_ULONG nDefault = 0) const;
    virtual int64_t AsInt64(int64_t nDefault = 0) const;
    virtual uint64_t AsUInt64(uint64_t nDefault = 0) const;
    virtual float AsFloat(float fDefault = 0.0f) const;
    virtual double AsDouble(double dDefault = 0.0) const;
    virtual CRNString AsString(const char* szDefaultText = nullptr) const;
    virtual CRNByteArray AsBinary(const void* pDefaultData = nullptr, RN_LONG nDefaultLength = 0) const;
    virtual CRNDateTime AsDateTime() const;
    virtual CRNSocketAddress AsSocketAddress(const char* szDefaultHost = nullptr) const;

    bool IsEmpty() const { return m_eType == RN_VARIANT_EMPTY; }
    void SetModified(bool bModified) { m_bModified = bModified; }
    void ResetModified() { m_bModified = false; }
    // Frees the value and clears the flag.
    void Reset();
    // The variant that finally holds the value behind references (kind 19) and objects
    // (kind 20), an object's value being copied into scratch; a null pointer reads as
    // the emptied scratch. Any other kind answers this variant itself.
    const CRNVariant& ResolveReference(CRNVariant& scratch) const;

protected:
    RNVariantType m_eType;
    // The number itself, or the pointer to the held or referenced object.
    alignas(8) unsigned char m_abValue[8];
    bool m_bModified;

private:
    template <typename T> T load() const
    {
        T value;
        memcpy(&value, m_abValue, sizeof(T));
        return value;
    }
    template <typename T> void store(T value) { memcpy(m_abValue, &value, sizeof(T)); }
    template <typename T> void setNumber(RNVariantType eType, T value);
    template <typename T> T asInteger(T nDefault) const;
    template <typename T> T asFloating(T fDefault) const;

    // Deletes an owned object, zeroes the value bytes and empties the tag; the flag stays.
    void freeValue();
    // Throws ERNInvalidCallException unless the tag is eType.
    void requireType(RNVariantType eType) const;
    // Throws ERNNullObjectException for a null held or referenced object.
    void requirePointer() const;
    // The held address's bytes and their count. A host that does not resolve gives no
    // bytes, so that readers of the value do not fail on it.
    RN_LONG addressBytes(const unsigned char** ppBytes) const;

    CRNString* string() const { return load<CRNString*>(); }
    CRNByteArray* binary() const { return load<CRNByteArray*>(); }
    CRNDateTime* dateTime() const { return load<CRNDateTime*>(); }
    CRNSocketAddress* socketAddress() const { return load<CRNSocketAddress*>(); }
    CRNXmlDocument* xmlDocument() const { return load<CRNXmlDocument*>(); }
    CRNVariant* variantPtr() const { return load<CRNVariant*>(); }
    IRNVariantObjectIF* object() const { return load<IRNVariantObjectIF*>(); }
};
