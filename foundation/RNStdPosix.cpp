// C-runtime wrappers that differ on POSIX systems.
#include "RNStd.h"

int64_t RNStdMktime(struct tm* pTime)
{
    return static_cast<int64_t>(mktime(pTime));
}
