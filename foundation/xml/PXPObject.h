// PXP_Object, the base of the XML pull parser's classes, and its allocation hooks.
#pragma once

#include <cstddef>

// Every block of the parser family comes from and returns to these two hooks.
void* PXP_Malloc(size_t nSize, void* pUserData);
void PXP_Free(void* pBlock, void* pUserData);

class PXP_Object
{
public:
    PXP_Object() {}
    virtual ~PXP_Object() {}

    // The family throws nothing: a failed allocation gives a null object.
    static void* operator new(size_t nSize) noexcept;
    static void* operator new[](size_t nSize) noexcept;
    static void operator delete(void* pBlock) noexcept;
    static void operator delete[](void* pBlock) noexcept;
};
