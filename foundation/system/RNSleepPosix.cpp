// RNSleep and the thread and process ids over the POSIX calls.
#include "RNSleep.h"

#include <cerrno>
#include <ctime>
#include <sched.h>
#include <unistd.h>

void RNSleep(RN_LONG nMilliseconds)
{
    if (nMilliseconds == 0)
    {
        sched_yield();
        return;
    }
    if (nMilliseconds < 0)
    {
        // Win32's Sleep(INFINITE): never returns.
        for (;;)
        {
            pause();
        }
    }
    timespec remaining;
    remaining.tv_sec = nMilliseconds / 1000;
    remaining.tv_nsec = static_cast<long>(nMilliseconds % 1000) * 1000000L;
    // A signal handler may cut the sleep short; sleep on for the rest.
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR)
    {
    }
}

RN_ULONG RNGetCurrentThreadId()
{
    return static_cast<RN_ULONG>(gettid());
}

RN_ULONG RNGetCurrentProcessId()
{
    return static_cast<RN_ULONG>(getpid());
}
