// CVorlStatistics: plain counters bumped on the thread of the manager call.
#include "VorlStatistics.h"

#include <cstring>

CVorlStatistics::CVorlStatistics()
{
    std::memset(m_aCounters, 0, sizeof(m_aCounters));
}

void CVorlStatistics::Count(int32_t nGroup, int32_t nNumber)
{
    if (nGroup >= 1 && nGroup <= 2 && nNumber >= 1 && nNumber <= 42)
        ++m_aCounters[nGroup - 1][nNumber - 1];
}

uint32_t CVorlStatistics::Get(int32_t nGroup, int32_t nNumber) const
{
    if (nGroup >= 1 && nGroup <= 2 && nNumber >= 1 && nNumber <= 42)
        return m_aCounters[nGroup - 1][nNumber - 1];
    return 0;
}
