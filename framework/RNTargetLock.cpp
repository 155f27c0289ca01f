// CRNTargetLock: takes and leaves a target's own lock for one scope.
#include "RNTargetLock.h"

#include "RNException.h"
#include "RNTarget.h"

CRNTargetLock::CRNTargetLock(CRNTarget* pTarget) : m_pTarget(pTarget), m_bHeld(false)
{
    Lock();
}

CRNTargetLock::~CRNTargetLock()
{
    if (!m_bHeld)
        return;
    try
    {
        Unlock();
    }
    catch (ERNException* e)
    {
        // A destructor must not throw; a failed unlock leaves nothing more to do.
        e->Destroy();
    }
}

bool CRNTargetLock::Lock()
{
    if (m_pTarget == nullptr)
        return false;
    if (!m_bHeld)
    {
        m_pTarget->Lock();
        m_bHeld = true;
    }
    return true;
}

bool CRNTargetLock::Unlock()
{
    if (m_pTarget == nullptr || !m_bHeld)
        return false;
    m_bHeld = false;
    m_pTarget->Unlock();
    return true;
}
