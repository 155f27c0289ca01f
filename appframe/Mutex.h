// CMutex: a named or unnamed mutex of the system, lockable through CSingleLock.
#pragma once

#include "SyncObject.h"

class CMutex : public CSyncObject
{
public:
    // Opens the mutex of that name when one exists, else creates it; m_hObject is null when
    // neither works.
    CMutex(BOOL bInitiallyOwn = FALSE, LPCWSTR pszName = nullptr);
    ~CMutex() override;
    CMutex(const CMutex&) = delete;
    CMutex& operator=(const CMutex&) = delete;

    // TRUE when the mutex was obtained within dwTimeout ms; a mutex left by an owner that
    // ended without releasing it counts as obtained.
    BOOL Lock(DWORD dwTimeout = INFINITE) override;
    BOOL Unlock() override;

    HANDLE m_hObject = nullptr;
};
