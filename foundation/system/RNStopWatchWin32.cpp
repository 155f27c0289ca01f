// CRNStopWatch's tick on Windows: timeGetTime.
#include "RNStopWatch.h"

#include <windows.h>
#include <mmsystem.h>

RN_ULONG CRNStopWatch::GetTick()
{
    return timeGetTime();
}
