// CSingleLock: holds one synchronisation object for the life of a scope.
#include "SingleLock.h"

CSingleLock::CSingleLock(CSyncObject* pObject, BOOL bInitialLock) : m_pObject(pObject)
{
    if (bInitialLock)
    {
        Lock();
    }
}

BOOL CSingleLock::Lock(DWORD dwTimeout)
{
    if (!m_bLocked)
    {
        m_bLocked = m_pObject->Lock(dwTimeout);
    }
    return m_bLocked;
}

BOOL CSingleLock::Unlock()
{
    if (m_bLocked)
    {
        m_bLocked = !m_pObject->Unlock();
    }
    return !m_bLocked;
}
