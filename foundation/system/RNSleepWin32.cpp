// RNSleep and the thread and process ids over the Win32 calls.
#include "RNSleep.h"

#include <windows.h>

void RNSleep(RN_LONG nMilliseconds)
{
    ::Sleep(nMilliseconds < 0 ? INFINITE : static_cast<DWORD>(nMilliseconds));
}

RN_ULONG RNGetCurrentThreadId()
{
    return ::GetCurrentThreadId();
}

RN_ULONG RNGetCurrentProcessId()
{
    return ::GetCurrentProcessId();
}
