// VorlBytes: allocation, copies and comparison of the engine's byte strings.
#include "VorlBytes.h"

#include <cstring>
#include <new>

// Empty means a null pointer with length 0. Allocate, Resize and SetBytes return to that form for
// a count of 0, so GetData may give null.
VorlBytes::VorlBytes() : m_pData(nullptr), m_nLength(0)
{
}

// The default constructor runs first, so that Assign finds a valid empty object whose null pointer
// can be deleted.
VorlBytes::VorlBytes(const VorlBytes& other) : VorlBytes()
{
    Assign(other);
}

VorlBytes::VorlBytes(VorlBytes&& other) noexcept : m_pData(other.m_pData), m_nLength(other.m_nLength)
{
    // The source must let go of the buffer, or both destructors would delete it.
    other.m_pData = nullptr;
    other.m_nLength = 0;
}

VorlBytes::~VorlBytes()
{
    Free();
}

VorlBytes& VorlBytes::operator=(const VorlBytes& other)
{
    if (this != &other)
        Assign(other);
    return *this;
}

VorlBytes& VorlBytes::operator=(VorlBytes&& other) noexcept
{
    if (this != &other)
    {
        Free();
        m_pData = other.m_pData;
        m_nLength = other.m_nLength;
        other.m_pData = nullptr;
        other.m_nLength = 0;
    }
    return *this;
}

void VorlBytes::Clear()
{
    Free();
}

void VorlBytes::Free()
{
    delete[] m_pData;
    m_pData = nullptr;
    m_nLength = 0;
}

// The old bytes go first, so a failed allocation leaves the string empty; Resize keeps them when
// it fails.
VorlResult VorlBytes::Allocate(int32_t nCount)
{
    Free();
    if (nCount <= 0)
        return VORL_OK;
    m_pData = new (std::nothrow) unsigned char[static_cast<size_t>(nCount) + 1];
    if (m_pData == nullptr)
        return VORL_NO_RESOURCE;
    std::memset(m_pData, 0, static_cast<size_t>(nCount) + 1);
    m_nLength = nCount;
    return VORL_OK;
}

VorlResult VorlBytes::Resize(int32_t nCount)
{
    if (nCount <= 0)
    {
        Free();
        return VORL_OK;
    }
    if (nCount == m_nLength)
        return VORL_OK;
    unsigned char* pNew = new (std::nothrow) unsigned char[static_cast<size_t>(nCount) + 1];
    if (pNew == nullptr)
        return VORL_NO_RESOURCE;
    // Zeroing covers the tail and the terminator: growing from 3 to 5 bytes gives the 3 old ones,
    // two zeros and the terminator.
    std::memset(pNew, 0, static_cast<size_t>(nCount) + 1);
    if (m_nLength > 0)
        std::memcpy(pNew, m_pData, static_cast<size_t>(m_nLength < nCount ? m_nLength : nCount));
    delete[] m_pData;
    m_pData = pNew;
    m_nLength = nCount;
    return VORL_OK;
}

VorlResult VorlBytes::SetBytes(const unsigned char* pBytes, int32_t nCount)
{
    if (pBytes == nullptr || nCount < 0)
        return VORL_BAD_PARAMETER;
    if (pBytes == m_pData && nCount <= m_nLength)
    {
        // A part of its own bytes: shrinking keeps them in place.
        return Resize(nCount);
    }
    // The copy is complete before the old buffer is deleted, so pBytes may point into the middle
    // of this string.
    unsigned char* pNew = nullptr;
    if (nCount > 0)
    {
        pNew = new (std::nothrow) unsigned char[static_cast<size_t>(nCount) + 1];
        if (pNew == nullptr)
        {
            Free();
            return VORL_NO_RESOURCE;
        }
        std::memcpy(pNew, pBytes, static_cast<size_t>(nCount));
        pNew[nCount] = 0;
    }
    delete[] m_pData;
    m_pData = pNew;
    m_nLength = nCount;
    return VORL_OK;
}

VorlResult VorlBytes::Assign(const VorlBytes& other)
{
    if (this == &other)
        return VORL_OK;
    // An empty source has a null pointer, which SetBytes would refuse.
    if (other.m_nLength == 0)
    {
        Free();
        return VORL_OK;
    }
    return SetBytes(other.m_pData, other.m_nLength);
}

// A null pointer leaves the old bytes as they are, while a text of no characters empties the
// string.
void VorlBytes::SetText(const char* szText)
{
    if (szText == nullptr)
        return;
    SetBytes(reinterpret_cast<const unsigned char*>(szText), static_cast<int32_t>(std::strlen(szText)));
}

VorlResult VorlBytes::SetString(const std::string* pText)
{
    if (pText == nullptr)
        return VORL_BAD_PARAMETER;
    return SetBytes(reinterpret_cast<const unsigned char*>(pText->data()), static_cast<int32_t>(pText->size()));
}

void VorlBytes::ToString(std::string* pOut) const
{
    if (pOut == nullptr || m_nLength == 0)
        return;
    pOut->assign(reinterpret_cast<const char*>(m_pData), std::strlen(reinterpret_cast<const char*>(m_pData)));
}

// Looks at the first byte and not at the length: the bytes 00 41 count as empty here although the
// length is 2.
bool VorlBytes::IsEmpty() const
{
    return m_pData == nullptr || m_pData[0] == 0;
}

bool VorlBytes::Equals(const unsigned char* pBytes, int32_t nLength) const
{
    if (nLength != m_nLength)
        return false;
    // Two empty strings are equal whatever the pointers, and memcmp is kept from null ones.
    if (nLength == 0)
        return true;
    return pBytes != nullptr && std::memcmp(m_pData, pBytes, static_cast<size_t>(nLength)) == 0;
}
