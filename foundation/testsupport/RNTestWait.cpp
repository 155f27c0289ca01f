// Test helper: the bound of the waits for what must happen.
#include "RNTestWait.h"

#include <cstdlib>

int RNTestEventTimeout()
{
    const char* szGiven = std::getenv("RN_TEST_EVENT_TIMEOUT");
    const long nGiven = szGiven != nullptr ? std::strtol(szGiven, nullptr, 10) : 0;
    return nGiven > 0 && nGiven <= 24L * 3600 * 1000 ? static_cast<int>(nGiven) : RN_TEST_EVENT_TIMEOUT;
}
