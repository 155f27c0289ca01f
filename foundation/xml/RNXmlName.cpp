// The names of the XML object model: counted names and the hash the arena interns by.
#include "RNXmlName.h"

#include "RNException.h"

#include <cstdint>
#include <new>

CRNXmlName::CRNXmlName(const char* pBytes, RN_LONG nLength, RN_ULONG nHash, bool bShared)
    : m_str(pBytes, nLength, RN_ENCODING_UTF8), m_pBytes(nullptr), m_nLength(0), m_nHash(nHash), m_nRefs(1),
      m_bShared(bShared)
{
    // The string stops at a first zero byte, and so does the name.
    m_pBytes = m_str.GetBuffer();
    m_nLength = m_str.GetLength();
}

CRNXmlName* CRNXmlName::MakeCounted(const char* pBytes, RN_LONG nLength)
{
    CRNXmlName* pName = new (std::nothrow) CRNXmlName(pBytes, nLength, Hash(pBytes, nLength), false);
    if (pName == nullptr)
        throw new ERNMemoryAllocException(RN_MODULE_STD, __FILE__, __LINE__);
    return pName;
}

CRNXmlName* CRNXmlName::MakeCounted(const char* szName)
{
    return MakeCounted(szName, szName != nullptr ? RNStrLen(szName) : 0);
}

RN_ULONG CRNXmlName::Hash(const char* pBytes, RN_LONG nLength)
{
    // Eight bytes at a time, each word mixed in by a multiply and a shift; names are short.
    const uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    uint64_t nHash = static_cast<uint64_t>(nLength) * kMultiplier;
    RN_LONG i = 0;
    for (; i + 8 <= nLength; i += 8)
    {
        uint64_t nWord;
        memcpy(&nWord, pBytes + i, 8);
        nHash = (nHash ^ nWord) * kMultiplier;
        nHash ^= nHash >> 29;
    }
    if (i < nLength)
    {
        uint64_t nWord = 0;
        memcpy(&nWord, pBytes + i, static_cast<size_t>(nLength - i));
        nHash = (nHash ^ nWord) * kMultiplier;
        nHash ^= nHash >> 29;
    }
    return static_cast<RN_ULONG>(nHash ^ (nHash >> 32));
}
