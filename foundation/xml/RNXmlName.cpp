// The names of the XML object model: counted names and the hash the arena interns by.
#include "RNXmlName.h"

#include "RNException.h"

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
    // FNV-1a: names are short, and this spreads them well enough for a small table.
    RN_ULONG nHash = 2166136261u;
    for (RN_LONG i = 0; i < nLength; ++i)
        nHash = (nHash ^ static_cast<unsigned char>(pBytes[i])) * 16777619u;
    return nHash;
}
