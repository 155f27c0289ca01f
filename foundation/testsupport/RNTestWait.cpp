// Test helper: the bound of the waits for what must happen.
#include "RNTestWait.h"

#include <cstdlib>

namespace
{
const long long MOST_MS = 24LL * 3600 * 1000;

// A whole number of the environment within 1..nMost, 0 when unset or none.
long long EnvironmentNumber(const char* szName, long long nMost)
{
    const char* szGiven = std::getenv(szName);
    if (szGiven == nullptr)
        return 0;
    char* pEnd = nullptr;
    const long long nGiven = std::strtoll(szGiven, &pEnd, 10);
    return pEnd != szGiven && *pEnd == '\0' && nGiven > 0 && nGiven <= nMost ? nGiven : 0;
}
}

int RNTestWaitScale()
{
    const long long nScale = EnvironmentNumber("RN_TEST_WAIT_SCALE", 1000);
    return nScale > 0 ? static_cast<int>(nScale) : 1;
}

int RNTestEventTimeout()
{
    const long long nGiven = EnvironmentNumber("RN_TEST_EVENT_TIMEOUT", MOST_MS);
    const long long nBound = (nGiven > 0 ? nGiven : RN_TEST_EVENT_TIMEOUT) * RNTestWaitScale();
    return static_cast<int>(nBound < MOST_MS ? nBound : MOST_MS);
}

int RNTestLateness()
{
    return 2000 * RN_TEST_TIME_SCALE * RNTestWaitScale();
}
