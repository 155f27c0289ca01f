// CRNDynamicLibrary, a dynamic library loaded by a UTF-8 name and its exports.
#pragma once

#include "RNTypes.h"

class CRNDynamicLibrary
{
public:
    CRNDynamicLibrary();
    // Unloads the library.
    virtual ~CRNDynamicLibrary();

    // Unloads any earlier library, then loads the named one (a null name counts as
    // empty) and answers its handle. Throws ERNOpenException with the name and the
    // system's error code when it cannot be loaded; on Windows also when the name's
    // UTF-16 form is longer than 259 characters.
    virtual void* Load(const char* szName);
    // The address of the named export; throws ERNUnsupportedException with the name
    // when it is missing or nothing is loaded.
    virtual void* GetProcAddress(const char* szName);
    // Frees a loaded library; the handle is kept when freeing fails. Never throws.
    virtual void Unload();

    CRNDynamicLibrary(const CRNDynamicLibrary&) = delete;
    CRNDynamicLibrary& operator=(const CRNDynamicLibrary&) = delete;

private:
    // The system calls, one file per platform. loadModule answers null and sets the
    // error code on failure.
    static void* loadModule(const char* szName, RN_LONG& nError);
    static void* findExport(void* hModule, const char* szName);
    static bool freeModule(void* hModule);

    void* m_hModule;
};
