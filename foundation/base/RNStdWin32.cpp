// C-runtime wrappers that differ on Windows.
#include "RNStd.h"

int64_t RNStdMktime(struct tm* pTime)
{
    return _mktime64(pTime);
}
