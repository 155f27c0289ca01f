// CRNThreadLock: takes and leaves a CRNThreadSync and leaves it at the end of its scope.
#include "RNThreadLock.h"

#include "RNThreadSync.h"

CRNThreadLock::CRNThreadLock(CRNThreadSync* pSync) : m_pSync(pSync), m_nHeld(0) {}

CRNThreadLock::~CRNThreadLock()
{
    while (m_nHeld > 0)
    {
        Unlock();
    }
}

bool CRNThreadLock::Lock()
{
    if (m_pSync == nullptr || !m_pSync->Lock())
    {
        return false;
    }
    ++m_nHeld;
    return true;
}

bool CRNThreadLock::Unlock()
{
    if (m_pSync == nullptr || m_nHeld == 0)
    {
        return false;
    }
    --m_nHeld;
    return m_pSync->Unlock();
}
