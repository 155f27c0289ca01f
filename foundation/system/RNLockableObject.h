// CRNLockableObject, the base class of objects that carry their own lock.
#pragma once

#include "RNThreadSync.h"

// Subclasses either call Lock/Unlock or guard m_syncObject with a CRNThreadLock.
class CRNLockableObject
{
public:
    CRNLockableObject();
    virtual ~CRNLockableObject();

    // Takes the object's lock; throws ERNLockException when the sync refuses.
    virtual bool Lock();
    // Leaves the object's lock; throws ERNUnlockException when the sync refuses.
    virtual bool Unlock();

    // A lock belongs to its object: a copy gets a lock of its own, and assignment
    // leaves the target's lock as it is.
    CRNLockableObject(const CRNLockableObject& other);
    CRNLockableObject& operator=(const CRNLockableObject& other);

protected:
    CRNThreadSync m_syncObject;
};
