// TRNThreadLocal's slot on Windows: fiber-local storage, whose callback runs when a thread ends.
#include "RNThreadLocal.h"

#include <windows.h>

#include <new>

namespace
{
// What a thread stored, with the deleter of its type.
struct Stored
{
    void* pObject;
    RN_THREAD_LOCAL_DELETE pfnDelete;
};

void WINAPI deleteStored(void* pData)
{
    Stored* pStored = static_cast<Stored*>(pData);
    if (pStored != nullptr)
    {
        pStored->pfnDelete(pStored->pObject);
        delete pStored;
    }
}
} // namespace

unsigned long RNThreadLocalSlotAlloc()
{
    DWORD nSlot = FlsAlloc(&deleteStored);
    return nSlot == FLS_OUT_OF_INDEXES ? ~0ul : nSlot;
}

bool RNThreadLocalSlotSet(unsigned long nSlot, void* pObject, RN_THREAD_LOCAL_DELETE pfnDelete)
{
    if (nSlot == ~0ul)
    {
        return false;
    }
    Stored* pStored = new (std::nothrow) Stored{pObject, pfnDelete};
    if (pStored == nullptr || !FlsSetValue(nSlot, pStored))
    {
        delete pStored;
        return false;
    }
    return true;
}
