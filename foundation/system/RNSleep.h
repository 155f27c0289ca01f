// RNSleep and the ids of the calling thread and process.
#pragma once

#include "RNTypes.h"

// Suspends the calling thread for nMilliseconds (0 yields the rest of its time slice).
void RNSleep(RN_LONG nMilliseconds);

// The system's id of the calling thread, unique among the running threads of the system.
RN_ULONG RNGetCurrentThreadId();

// The system's id of the calling process.
RN_ULONG RNGetCurrentProcessId();
