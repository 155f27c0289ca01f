// The allocation hooks of the XML pull parser family.
#include "PXPObject.h"

#include <cstdlib>

// Routes the parser family's allocations through malloc and free, so that a failed new gives a
// null pointer instead of an exception; a zero-byte request becomes one byte, because malloc(0)
// may itself return null.
void* PXP_Malloc(size_t nSize, void* pUserData)
{
    (void)pUserData;
    return malloc(nSize == 0 ? 1 : nSize);
}

void PXP_Free(void* pBlock, void* pUserData)
{
    (void)pUserData;
    if (pBlock != nullptr)
        free(pBlock);
}

void* PXP_Object::operator new(size_t nSize) noexcept
{
    return PXP_Malloc(nSize, nullptr);
}

void* PXP_Object::operator new[](size_t nSize) noexcept
{
    return PXP_Malloc(nSize, nullptr);
}

void PXP_Object::operator delete(void* pBlock) noexcept
{
    PXP_Free(pBlock, nullptr);
}

void PXP_Object::operator delete[](void* pBlock) noexcept
{
    PXP_Free(pBlock, nullptr);
}
