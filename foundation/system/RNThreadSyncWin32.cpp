// CRNThreadSync over a Win32 critical section.
#include "RNThreadSync.h"

#include <windows.h>

namespace
{
// The critical section lives in the object's own bytes: the constructor initializes it before Lock
// can enter it, and the destructor deletes it, so no thread may hold or await it by then.
CRITICAL_SECTION* sectionOf(unsigned char* pStorage)
{
    return reinterpret_cast<CRITICAL_SECTION*>(pStorage);
}
} // namespace

static_assert(sizeof(CRITICAL_SECTION) <= 64, "critical section does not fit its room");

CRNThreadSync::CRNThreadSync()
{
    InitializeCriticalSection(sectionOf(m_aSection));
}

CRNThreadSync::~CRNThreadSync()
{
    DeleteCriticalSection(sectionOf(m_aSection));
}

bool CRNThreadSync::Lock()
{
    EnterCriticalSection(sectionOf(m_aSection));
    return true;
}

bool CRNThreadSync::Unlock()
{
    LeaveCriticalSection(sectionOf(m_aSection));
    return true;
}
