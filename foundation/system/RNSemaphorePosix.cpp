// CRNSemaphore's system part natively: a count with its maximum under a mutex and a
// condition variable (POSIX sem_t has no maximum).
#include "RNSemaphore.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

namespace
{
// Stands behind the opaque handle as the semaphore's whole state: the mutex guards nCount, which
// stays between 0 and nMaximum, and the condition variable wakes waiters when a count is added.
// createHandle allocates it, waitHandle and releaseHandle move the count, and closeHandle deletes
// it.
struct RNCountedSemaphore
{
    std::mutex mutex;
    std::condition_variable available;
    RN_LONG nCount;
    RN_LONG nMaximum;
};
} // namespace

void* CRNSemaphore::createHandle(RN_LONG nMaximum, RN_LONG nInitial)
{
    RNCountedSemaphore* pSemaphore = new (std::nothrow) RNCountedSemaphore;
    if (pSemaphore != nullptr)
    {
        pSemaphore->nCount = nInitial;
        pSemaphore->nMaximum = nMaximum;
    }
    return pSemaphore;
}

RN_LONG CRNSemaphore::waitHandle(void* hSemaphore, RN_LONG nMilliseconds)
{
    RNCountedSemaphore* pSemaphore = static_cast<RNCountedSemaphore*>(hSemaphore);
    std::unique_lock<std::mutex> lock(pSemaphore->mutex);
    auto hasCount = [pSemaphore] { return pSemaphore->nCount > 0; };
    if (nMilliseconds == -1)
    {
        pSemaphore->available.wait(lock, hasCount);
    }
    else if (!pSemaphore->available.wait_for(lock, std::chrono::milliseconds(nMilliseconds), hasCount))
    {
        return 1;
    }
    --pSemaphore->nCount;
    return 0;
}

bool CRNSemaphore::releaseHandle(void* hSemaphore)
{
    RNCountedSemaphore* pSemaphore = static_cast<RNCountedSemaphore*>(hSemaphore);
    {
        std::lock_guard<std::mutex> lock(pSemaphore->mutex);
        // With a maximum of 2 and a count of 2 the release is refused and the count stays 2.
        if (pSemaphore->nCount >= pSemaphore->nMaximum)
        {
            return false;
        }
        ++pSemaphore->nCount;
    }
    pSemaphore->available.notify_one();
    return true;
}

void CRNSemaphore::closeHandle(void* hSemaphore)
{
    delete static_cast<RNCountedSemaphore*>(hSemaphore);
}
