// CRNStopWatch: the countdown arithmetic over a wrapping tick.
#include "RNStopWatch.h"

CRNStopWatch::CRNStopWatch(RN_LONG nMilliseconds) : m_nElapsed(0), m_nRemaining(nMilliseconds), m_nLastTick(0)
{
}

void CRNStopWatch::SetTime(RN_LONG nMilliseconds)
{
    m_nRemaining = nMilliseconds;
}

RN_LONG CRNStopWatch::GetRemaining()
{
    return m_nRemaining;
}

bool CRNStopWatch::IsTimeout()
{
    return m_nRemaining <= 0;
}

void CRNStopWatch::Start()
{
    m_nLastTick = GetTick();
}

void CRNStopWatch::Lap()
{
    RN_ULONG nNow = GetTick();
    // The unsigned difference is exact across a wrap of the tick; read as signed, a tick
    // that went backwards gives a negative lap, which counts as 0.
    RN_LONG nDifference = static_cast<RN_LONG>(nNow - m_nLastTick);
    m_nLastTick = nNow;
    m_nElapsed = nDifference < 0 ? 0 : nDifference;
    // Taken in 64 bits so that a budget near the smallest value cannot overflow.
    int64_t nRemaining = static_cast<int64_t>(m_nRemaining) - m_nElapsed;
    m_nRemaining = nRemaining < 0 ? 0 : static_cast<RN_LONG>(nRemaining);
}

RN_LONG CRNStopWatch::GetElapsed()
{
    return m_nElapsed;
}
