// CRNXmlName, a name of the XML object model: the CRNString its getters hand out, with its bytes.
#pragma once

#include "RNString.h"
#include "RNTypes.h"

#include <cstring>

// A name never changes once made: a node that is renamed takes another name, so a name can
// serve several nodes and map keys at once. A document's arena interns the names of its
// nodes: one shared name for each spelling, living as long as the arena. Other names are
// counted and go with their last reference.
class CRNXmlName
{
public:
    // A counted name with one reference; null stands for the empty name.
    static CRNXmlName* MakeCounted(const char* pBytes, RN_LONG nLength);
    static CRNXmlName* MakeCounted(const char* szName);
    static RN_ULONG Hash(const char* pBytes, RN_LONG nLength);

    void AddRef()
    {
        if (!m_bShared)
            ++m_nRefs;
    }
    void Release()
    {
        if (!m_bShared && --m_nRefs == 0)
            delete this;
    }
    bool IsShared() const { return m_bShared; }

    const CRNString& GetString() const { return m_str; }
    const char* GetBytes() const { return m_pBytes; }
    RN_LONG GetLength() const { return m_nLength; }
    RN_ULONG GetHash() const { return m_nHash; }
    bool Equals(const char* pBytes, RN_LONG nLength) const
    {
        return nLength == m_nLength && memcmp(pBytes, m_pBytes, static_cast<size_t>(nLength)) == 0;
    }

    CRNXmlName(const CRNXmlName&) = delete;
    CRNXmlName& operator=(const CRNXmlName&) = delete;

private:
    friend class CRNXmlArena;
    CRNXmlName(const char* pBytes, RN_LONG nLength, RN_ULONG nHash, bool bShared);
    ~CRNXmlName() = default;

    CRNString m_str;
    const char* m_pBytes; // the string's own bytes, which never change
    RN_LONG m_nLength;
    RN_ULONG m_nHash;
    RN_LONG m_nRefs;
    bool m_bShared;
};
