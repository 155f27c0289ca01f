// CRNMACAddress, the six bytes of a device's hardware address in wire order.
#pragma once

#include "RNString.h"
#include "RNTypes.h"

// All zero when new; the all-zero address counts as empty (no address known).
class CRNMACAddress
{
public:
    CRNMACAddress();
    explicit CRNMACAddress(const RN_BYTE* pBytes);
    CRNMACAddress(const CRNMACAddress& other);
    CRNMACAddress& operator=(const CRNMACAddress& other);
    virtual ~CRNMACAddress();

    virtual void Assign(const CRNMACAddress& other);
    virtual void Clear();
    virtual bool IsEmpty() const;
    virtual void SetBytes(const RN_BYTE* pBytes);
    // ":" and "-" are dropped, the rest is read as hex digits into the six bytes (zeroed
    // first; an optional "0x", an odd count read with a leading 0, at most six bytes, the
    // first character that is no hex digit ends it).
    virtual void Parse(const char* szText);
    // Twelve hex digits, the separator (when not null) between the bytes; UTF-8.
    virtual CRNString Format(const char* szSeparator, bool bUpper) const;
    virtual const RN_BYTE* GetBytes() const;

    static const int SIZE = 6;

private:
    RN_BYTE m_abBytes[SIZE];
};
