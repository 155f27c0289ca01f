// CRNMACAddress: parsing and formatting of hardware addresses.
#include "RNMACAddress.h"

#include <cstring>

CRNMACAddress::CRNMACAddress()
{
    Clear();
}

CRNMACAddress::CRNMACAddress(const RN_BYTE* pBytes)
{
    SetBytes(pBytes);
}

CRNMACAddress::CRNMACAddress(const CRNMACAddress& other)
{
    SetBytes(other.m_abBytes);
}

CRNMACAddress& CRNMACAddress::operator=(const CRNMACAddress& other)
{
    Assign(other);
    return *this;
}

CRNMACAddress::~CRNMACAddress()
{
}

void CRNMACAddress::Assign(const CRNMACAddress& other)
{
    SetBytes(other.m_abBytes);
}

void CRNMACAddress::Clear()
{
    memset(m_abBytes, 0, sizeof(m_abBytes));
}

bool CRNMACAddress::IsEmpty() const
{
    for (RN_BYTE b : m_abBytes)
        if (b != 0)
            return false;
    return true;
}

void CRNMACAddress::SetBytes(const RN_BYTE* pBytes)
{
    if (pBytes == nullptr)
        Clear();
    else
        memmove(m_abBytes, pBytes, sizeof(m_abBytes));
}

void CRNMACAddress::Parse(const char* szText)
{
    CRNString strDigits(szText != nullptr ? szText : "", RN_ENCODING_UTF8);
    strDigits.Replace(":", "");
    strDigits.Replace("-", "");
    strDigits.HexToBytes(m_abBytes, SIZE);
}

CRNString CRNMACAddress::Format(const char* szSeparator, bool bUpper) const
{
    CRNString strText(RN_ENCODING_UTF8);
    for (int i = 0; i < SIZE; ++i)
    {
        if (i > 0 && szSeparator != nullptr)
            strText.AppendText(szSeparator);
        CRNString strByte(RN_ENCODING_UTF8);
        strByte.FormatHexByte(m_abBytes[i], bUpper);
        strText.Append(strByte);
    }
    return strText;
}

const RN_BYTE* CRNMACAddress::GetBytes() const
{
    return m_abBytes;
}
