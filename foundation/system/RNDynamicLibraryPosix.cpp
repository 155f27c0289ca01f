// CRNDynamicLibrary on POSIX systems: dlopen, dlsym and dlclose.
#include "RNDynamicLibrary.h"

#include <cerrno>
#include <dlfcn.h>

void* CRNDynamicLibrary::loadModule(const char* szName, RN_LONG& nError)
{
    // An empty name would give the main program's own handle; Windows refuses it, so do we.
    if (szName[0] == '\0')
    {
        nError = ENOENT;
        return nullptr;
    }
    errno = 0;
    void* hModule = dlopen(szName, RTLD_NOW | RTLD_LOCAL);
    if (hModule == nullptr)
    {
        nError = errno != 0 ? errno : ENOENT;
    }
    return hModule;
}

void* CRNDynamicLibrary::findExport(void* hModule, const char* szName)
{
    return dlsym(hModule, szName);
}

bool CRNDynamicLibrary::freeModule(void* hModule)
{
    return dlclose(hModule) == 0;
}
