// CRNDateTime's clock on Windows: the local time as the system's time-zone settings give it.
#include "RNDateTime.h"

#include <windows.h>

void CRNDateTime::readLocalNow(int& nYear, int& nMonth, int& nDay, int& nHour, int& nMinute, int& nSecond,
                               int& nMillisecond)
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    nYear = now.wYear;
    nMonth = now.wMonth;
    nDay = now.wDay;
    nHour = now.wHour;
    nMinute = now.wMinute;
    nSecond = now.wSecond;
    nMillisecond = now.wMilliseconds;
}
