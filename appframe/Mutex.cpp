// CMutex: a named or unnamed mutex of the system, lockable through CSingleLock.
#include "Mutex.h"

CMutex::CMutex(BOOL bInitiallyOwn, LPCWSTR pszName)
{
    m_hObject = ::CreateMutexW(nullptr, bInitiallyOwn, pszName);
}

CMutex::~CMutex()
{
    if (m_hObject != nullptr)
    {
        ::CloseHandle(m_hObject);
    }
}

BOOL CMutex::Lock(DWORD dwTimeout)
{
    if (m_hObject == nullptr)
    {
        return FALSE;
    }
    DWORD nWait = ::WaitForSingleObject(m_hObject, dwTimeout);
    return nWait == WAIT_OBJECT_0 || nWait == WAIT_ABANDONED;
}

BOOL CMutex::Unlock()
{
    return m_hObject != nullptr && ::ReleaseMutex(m_hObject);
}
