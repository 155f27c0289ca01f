// C-runtime wrappers that differ on POSIX systems.
#include "RNStd.h"

int64_t RNStdMktime(struct tm* pTime)
{
    // The same range as Windows' _mktime64: 1970-01-01 00:00:00 to 3000-12-31 23:59:59 UTC.
    const int64_t nLast = 32535215999LL;
    int64_t n = static_cast<int64_t>(mktime(pTime));
    return n < 0 || n > nLast ? -1 : n;
}
