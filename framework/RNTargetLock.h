// CRNTargetLock, the scoped lock of one target.
#pragma once

class CRNTarget;

// Locks the target (when there is one) at construction and unlocks it at the end of its
// scope, also when an exception leaves it. The guard records whether it holds the lock:
// Lock takes it only when not held, Unlock and the destructor leave it only when held, so
// nothing is ever unlocked that this guard does not hold. The target's lock is re-entrant,
// so guards nest on one thread.
class CRNTargetLock
{
public:
    explicit CRNTargetLock(CRNTarget* pTarget);
    virtual ~CRNTargetLock();

    // True when the guard holds the lock afterwards; false without a target.
    virtual bool Lock();
    virtual bool Unlock();

    CRNTargetLock(const CRNTargetLock&) = delete;
    CRNTargetLock& operator=(const CRNTargetLock&) = delete;

private:
    CRNTarget* m_pTarget;
    bool m_bHeld;
};
