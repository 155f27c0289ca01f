// CSyncObject: the base of the lockable synchronisation objects.
#pragma once

#include <windows.h>

class CSyncObject
{
public:
    virtual ~CSyncObject() = default;
    virtual BOOL Lock(DWORD dwTimeout = INFINITE) = 0;
    virtual BOOL Unlock() = 0;
};
