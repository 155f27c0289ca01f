// The values and data of XML nodes, made into strings on demand.
#include "RNXmlValue.h"

#include "RNException.h"

#include <new>

namespace
{
// Keeps a value as a byte pointer with a length and builds a CRNString when one is asked for or
// the value is assigned. From then on the string holds the text, and takeBytes points the byte
// view at it.
CRNString* newString(const char* pBytes, RN_LONG nLength)
{
    CRNString* pString = new (std::nothrow) CRNString(pBytes, nLength, RN_ENCODING_UTF8);
    if (pString == nullptr)
        throw new ERNMemoryAllocException(RN_MODULE_STD, __FILE__, __LINE__);
    return pString;
}
} // namespace

const CRNString& CRNXmlValue::Get() const
{
    // Made once and kept, so later calls answer the same object.
    if (m_pString == nullptr)
        m_pString = newString(m_pBytes, m_nLength);
    return *m_pString;
}

CRNString CRNXmlValue::Copy() const
{
    if (m_pString != nullptr)
        return *m_pString;
    // Builds a temporary from the bytes without storing a string in the value.
    return CRNString(m_pBytes, m_nLength, RN_ENCODING_UTF8);
}

CRNString& CRNXmlValue::own()
{
    if (m_pString == nullptr)
        m_pString = newString(nullptr, 0);
    return *m_pString;
}

// Must follow every change to the string, or the pointer and length would still describe the
// earlier text.
void CRNXmlValue::takeBytes()
{
    m_pBytes = m_pString->GetBuffer();
    m_nLength = m_pString->GetLength();
}

void CRNXmlValue::AssignText(const char* szText)
{
    own().AssignText(szText);
    takeBytes();
}

void CRNXmlValue::AssignBytes(const char* pBytes, RN_LONG nLength)
{
    own().SetData(pBytes, nLength, RN_ENCODING_UTF8);
    takeBytes();
}

void CRNXmlValue::Assign(const CRNString& str)
{
    // Get hands out this very string, so a caller may pass it back in.
    if (m_pString == &str)
        return;
    own().Assign(str);
    takeBytes();
}

void CRNXmlValue::AssignFrom(const CRNXmlValue& other)
{
    if (&other == this)
        return;
    // A source without a string is read through its bytes and does not gain one.
    if (other.m_pString != nullptr)
        Assign(*other.m_pString);
    else
        AssignBytes(other.m_pBytes, other.m_nLength);
}

void CRNXmlValue::Empty()
{
    if (m_pString != nullptr)
    {
        m_pString->Empty();
        takeBytes();
    }
    else
    {
        m_pBytes = "";
        m_nLength = 0;
    }
}
