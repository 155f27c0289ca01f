// CRNSemaphore, an unnamed counted semaphore with an initial and a maximum count.
#pragma once

#include "RNTypes.h"

#include <atomic>

// Reports failures only by its answers and never throws.
class CRNSemaphore
{
public:
    CRNSemaphore();
    // Closes the semaphore; threads must no longer wait on it.
    virtual ~CRNSemaphore();

    // Creates the semaphore once; a second call keeps the first one and answers false.
    virtual bool Create(RN_LONG nMaximum, RN_LONG nInitial);
    // nMilliseconds -1 waits without limit. Answers 0 when a count was taken, 1 on
    // time-out, -1 on failure, before Create or for a time below -1.
    virtual RN_LONG Wait(RN_LONG nMilliseconds);
    // Adds one count: 0, or -1 before Create or when the count is at its maximum.
    virtual RN_LONG Release();
    virtual bool IsCreated() const;
    // The count as this object's own Wait and Release have kept it; informative only.
    virtual RN_LONG GetCount() const;

    CRNSemaphore(const CRNSemaphore&) = delete;
    CRNSemaphore& operator=(const CRNSemaphore&) = delete;

private:
    // The system's semaphore; null when creation fails.
    static void* createHandle(RN_LONG nMaximum, RN_LONG nInitial);
    // 0 signalled, 1 time-out, -1 failure.
    static RN_LONG waitHandle(void* hSemaphore, RN_LONG nMilliseconds);
    // False when the system refuses, for example above the maximum.
    static bool releaseHandle(void* hSemaphore);
    static void closeHandle(void* hSemaphore);

    bool m_bCreated;
    // Atomic so that waiters and releasers on different threads may update it together.
    std::atomic<RN_LONG> m_nCount;
    void* m_hSemaphore;
};
