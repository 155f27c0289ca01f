// CRNDynamicLibrary on Windows: LoadLibraryW, GetProcAddress and FreeLibrary.
#include "RNDynamicLibrary.h"

#include "RNString.h"

#include <windows.h>

void* CRNDynamicLibrary::loadModule(const char* szName, RN_LONG& nError)
{
    // The name goes through a zero-filled buffer of MAX_PATH wide characters; one that
    // does not fit with its terminating zero fails like a failed load.
    wchar_t wideName[MAX_PATH] = {};
    int nLength = RNStrLen(szName);
    if (nLength > 0 && MultiByteToWideChar(CP_UTF8, 0, szName, nLength, wideName, MAX_PATH - 1) == 0)
    {
        nError = static_cast<RN_LONG>(GetLastError());
        return nullptr;
    }
    HMODULE hModule = LoadLibraryW(wideName);
    if (hModule == nullptr)
    {
        nError = static_cast<RN_LONG>(GetLastError());
    }
    return reinterpret_cast<void*>(hModule);
}

void* CRNDynamicLibrary::findExport(void* hModule, const char* szName)
{
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(hModule), szName));
}

bool CRNDynamicLibrary::freeModule(void* hModule)
{
    return FreeLibrary(static_cast<HMODULE>(hModule)) != FALSE;
}
