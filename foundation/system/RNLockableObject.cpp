// CRNLockableObject: the object's lock and the exceptions for a refused lock.
#include "RNLockableObject.h"

#include "RNException.h"

CRNLockableObject::CRNLockableObject() {}

CRNLockableObject::CRNLockableObject(const CRNLockableObject&) {}

CRNLockableObject& CRNLockableObject::operator=(const CRNLockableObject&)
{
    return *this;
}

CRNLockableObject::~CRNLockableObject() {}

bool CRNLockableObject::Lock()
{
    if (!m_syncObject.Lock())
    {
        // The exception is thrown as a pointer, so a handler must catch the pointer type; one for
        // the class itself would not match.
        throw new ERNLockException(RN_MODULE_STD, __FILE__, __LINE__);
    }
    return true;
}

bool CRNLockableObject::Unlock()
{
    if (!m_syncObject.Unlock())
    {
        throw new ERNUnlockException(RN_MODULE_STD, __FILE__, __LINE__);
    }
    // Reached only when the sync agreed: the result is true or an exception, never false.
    return true;
}
