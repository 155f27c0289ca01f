// CRNThreadLock, the scoped guard over a CRNThreadSync.
#pragma once

class CRNThreadSync;

// Usage: construct the guard, then "if (guard.Lock()) { ...guarded work... }".
// The constructor does not lock; the destructor leaves what the guard still holds.
class CRNThreadLock
{
public:
    explicit CRNThreadLock(CRNThreadSync* pSync);
    virtual ~CRNThreadLock();

    // Takes the sync; false without a sync.
    virtual bool Lock();
    // Leaves the sync once; false without a sync or when the guard holds nothing.
    virtual bool Unlock();

    CRNThreadLock(const CRNThreadLock&) = delete;
    CRNThreadLock& operator=(const CRNThreadLock&) = delete;

private:
    CRNThreadSync* m_pSync;
    // How often this guard has taken the sync and not yet left it: a guard never leaves
    // a lock it does not hold, which would release an outer holder of the same thread.
    int m_nHeld;
};
