// CRNSemaphore: creation once, argument checks and the kept count.
#include "RNSemaphore.h"

// Wraps a system semaphore behind argument checks and a count of its own. Create must succeed
// before Wait and Release do anything but answer -1; each then passes to the system handle and
// adjusts m_nCount only on success.
CRNSemaphore::CRNSemaphore() : m_bCreated(false), m_nCount(0), m_hSemaphore(nullptr) {}

CRNSemaphore::~CRNSemaphore()
{
    if (m_hSemaphore != nullptr)
    {
        closeHandle(m_hSemaphore);
    }
    m_hSemaphore = nullptr;
    m_bCreated = false;
}

bool CRNSemaphore::Create(RN_LONG nMaximum, RN_LONG nInitial)
{
    if (m_bCreated)
    {
        return false;
    }
    // The same limits as the Win32 semaphore: a positive maximum, 0 <= initial <= maximum.
    if (nMaximum <= 0 || nInitial < 0 || nInitial > nMaximum)
    {
        return false;
    }
    m_hSemaphore = createHandle(nMaximum, nInitial);
    if (m_hSemaphore != nullptr)
    {
        m_bCreated = true;
        m_nCount = nInitial;
    }
    return m_bCreated;
}

RN_LONG CRNSemaphore::Wait(RN_LONG nMilliseconds)
{
    if (nMilliseconds < -1 || !m_bCreated)
    {
        return -1;
    }
    RN_LONG nResult = waitHandle(m_hSemaphore, nMilliseconds);
    if (nResult == 0)
    {
        // The system's count has already changed by now, so m_nCount can trail it for a moment
        // while threads wait and release together.
        --m_nCount;
    }
    return nResult;
}

RN_LONG CRNSemaphore::Release()
{
    if (!m_bCreated || !releaseHandle(m_hSemaphore))
    {
        return -1;
    }
    ++m_nCount;
    return 0;
}

bool CRNSemaphore::IsCreated() const
{
    return m_bCreated;
}

RN_LONG CRNSemaphore::GetCount() const
{
    return m_nCount;
}
