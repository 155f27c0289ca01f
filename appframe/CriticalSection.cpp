// CCriticalSection: a re-entrant lock of one process.
#include "CriticalSection.h"

BOOL CCriticalSection::Lock(DWORD)
{
    ::EnterCriticalSection(&m_section);
    return TRUE;
}

BOOL CCriticalSection::Unlock()
{
    ::LeaveCriticalSection(&m_section);
    return TRUE;
}
