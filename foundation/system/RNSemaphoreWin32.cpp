// CRNSemaphore's system calls over a Win32 semaphore.
#include "RNSemaphore.h"

#include <windows.h>

// Passes each semaphore operation to one Win32 call and turns its outcome into the answers
// CRNSemaphore expects. CreateSemaphoreW takes the initial count before the maximum, the reverse
// of createHandle's own order.
void* CRNSemaphore::createHandle(RN_LONG nMaximum, RN_LONG nInitial)
{
    return CreateSemaphoreW(nullptr, nInitial, nMaximum, nullptr);
}

RN_LONG CRNSemaphore::waitHandle(void* hSemaphore, RN_LONG nMilliseconds)
{
    DWORD nTimeout = nMilliseconds == -1 ? INFINITE : static_cast<DWORD>(nMilliseconds);
    switch (WaitForSingleObject(hSemaphore, nTimeout))
    {
        case WAIT_OBJECT_0:
            return 0;
        case WAIT_TIMEOUT:
            return 1;
        default:
            return -1;
    }
}

bool CRNSemaphore::releaseHandle(void* hSemaphore)
{
    // Windows refuses a release that would pass the maximum and leaves the count unchanged.
    return ReleaseSemaphore(hSemaphore, 1, nullptr) != FALSE;
}

void CRNSemaphore::closeHandle(void* hSemaphore)
{
    CloseHandle(hSemaphore);
}
