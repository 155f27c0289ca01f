// CCriticalSection: a re-entrant lock of one process.
#pragma once

#include "SyncObject.h"

class CCriticalSection : public CSyncObject
{
public:
    CCriticalSection() { ::InitializeCriticalSection(&m_section); }
    ~CCriticalSection() override { ::DeleteCriticalSection(&m_section); }
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

    // Waits without limit, whatever the time-out.
    BOOL Lock(DWORD dwTimeout = INFINITE) override;
    BOOL Unlock() override;

private:
    CRITICAL_SECTION m_section;
};
