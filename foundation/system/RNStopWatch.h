// CRNStopWatch, a countdown budget in milliseconds over the system's millisecond tick.
#pragma once

#include "RNTypes.h"

// Usage: construct with the budget, Start, and after each wait Lap and test IsTimeout.
// The tick is a wrapping 32-bit count; a lap is the signed difference of two ticks, so
// the wrap-around after 49.7 days costs nothing. One stopwatch belongs to one thread.
class CRNStopWatch
{
public:
    explicit CRNStopWatch(RN_LONG nMilliseconds);

    // Sets the remaining budget; the last tick and the elapsed time stay.
    virtual void SetTime(RN_LONG nMilliseconds);
    virtual RN_LONG GetRemaining();
    // True once the remaining budget is 0 or less.
    virtual bool IsTimeout();
    // Remembers the current tick; the time since the last lap is discarded.
    virtual void Start();
    // Measures the time since the last tick (never below 0) and takes it off the budget,
    // which never drops below 0.
    virtual void Lap();
    // The milliseconds measured by the last Lap.
    virtual RN_LONG GetElapsed();
    // The system's millisecond tick.
    virtual RN_ULONG GetTick();

private:
    RN_LONG m_nElapsed;
    RN_LONG m_nRemaining;
    RN_ULONG m_nLastTick;
};
