// CRNXmlValue, the value or data of an XML node: bytes that become a CRNString only when a getter asks.
#pragma once

#include "RNString.h"
#include "RNTypes.h"

#include <cstring>

// A loaded value lies in the document's arena, where it stays while the node lives; an
// assigned one is a CRNString of the value's own. Either way Bytes() and Length() read it
// without making a string.
class CRNXmlValue
{
public:
    CRNXmlValue() : m_pBytes(""), m_nLength(0), m_pString(nullptr) {}
    ~CRNXmlValue() { delete m_pString; }

    // Refers to bytes that outlive the value and end in a NUL.
    void Borrow(const char* pBytes, RN_LONG nLength)
    {
        delete m_pString;
        m_pString = nullptr;
        m_pBytes = pBytes;
        m_nLength = nLength;
    }
    void AssignText(const char* szText);
    // The bytes up to a first NUL.
    void AssignBytes(const char* pBytes, RN_LONG nLength);
    void Assign(const CRNString& str);
    // The other's value, without making a string of it there.
    void AssignFrom(const CRNXmlValue& other);
    void Empty();
    // Lets go of the string it made, for a node that is taken apart without its destructor.
    void Release()
    {
        delete m_pString;
        m_pString = nullptr;
    }

    const char* Bytes() const { return m_pBytes; }
    RN_LONG Length() const { return m_nLength; }
    bool Equals(const char* pBytes, RN_LONG nLength) const
    {
        return nLength == m_nLength && memcmp(pBytes, m_pBytes, static_cast<size_t>(nLength)) == 0;
    }
    // The value as a string, made on the first call.
    const CRNString& Get() const;
    // A copy of the value as a string, without keeping one.
    CRNString Copy() const;

    CRNXmlValue(const CRNXmlValue&) = delete;
    CRNXmlValue& operator=(const CRNXmlValue&) = delete;

private:
    CRNString& own();
    void takeBytes();

    const char* m_pBytes;
    RN_LONG m_nLength;
    mutable CRNString* m_pString;
};
