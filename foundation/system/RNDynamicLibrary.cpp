// CRNDynamicLibrary: the portable part of loading, resolving and freeing.
#include "RNDynamicLibrary.h"

#include "RNException.h"

// Keeps a library open through m_hModule, where null means that nothing is loaded: Load fills it,
// GetProcAddress looks exports up in it, and Unload frees it and sets it back to null.
CRNDynamicLibrary::CRNDynamicLibrary() : m_hModule(nullptr) {}

CRNDynamicLibrary::~CRNDynamicLibrary()
{
    Unload();
}

void* CRNDynamicLibrary::Load(const char* szName)
{
    Unload();
    const char* szLoad = szName != nullptr ? szName : "";
    RN_LONG nError = 0;
    void* hModule = loadModule(szLoad, nError);
    if (hModule == nullptr)
    {
        throw new ERNOpenException(RN_MODULE_STD, __FILE__, __LINE__, szLoad, nError);
    }
    m_hModule = hModule;
    return m_hModule;
}

void* CRNDynamicLibrary::GetProcAddress(const char* szName)
{
    const char* szFind = szName != nullptr ? szName : "";
    // A null name or an empty handle ends like a missing export, and the exception then gets
    // szFind, which is never null.
    void* pAddress = m_hModule != nullptr && szName != nullptr ? findExport(m_hModule, szName) : nullptr;
    if (pAddress == nullptr)
    {
        throw new ERNUnsupportedException(RN_MODULE_STD, __FILE__, __LINE__, szFind);
    }
    return pAddress;
}

void CRNDynamicLibrary::Unload()
{
    if (m_hModule != nullptr && freeModule(m_hModule))
    {
        m_hModule = nullptr;
    }
}
