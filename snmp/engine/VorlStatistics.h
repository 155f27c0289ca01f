// CVorlStatistics, the engine's event counters: two groups of 42.
#pragma once

#include <cstdint>

class CVorlStatistics
{
public:
    CVorlStatistics();

    void Count(int32_t nGroup, int32_t nNumber);
    // The counter, or 0 for a group or number outside the table.
    uint32_t Get(int32_t nGroup, int32_t nNumber) const;

private:
    uint32_t m_aCounters[2][42];
};
