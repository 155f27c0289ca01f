// CRNStopWatch's tick natively: the monotonic clock in milliseconds, cut to 32 bits.
#include "RNStopWatch.h"

#include <ctime>

RN_ULONG CRNStopWatch::GetTick()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t nMilliseconds =
        static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<RN_ULONG>(nMilliseconds);
}
