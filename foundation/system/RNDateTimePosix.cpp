// CRNDateTime's clock natively: the real-time clock in the local time zone (TZ).
#include "RNDateTime.h"

#include <ctime>

void CRNDateTime::readLocalNow(int& nYear, int& nMonth, int& nDay, int& nHour, int& nMinute, int& nSecond,
                               int& nMillisecond)
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    time_t nSeconds = now.tv_sec;
    struct tm fields = {};
    localtime_r(&nSeconds, &fields);
    nYear = fields.tm_year + 1900;
    nMonth = fields.tm_mon + 1;
    nDay = fields.tm_mday;
    nHour = fields.tm_hour;
    nMinute = fields.tm_min;
    // A leap second reads as the last second of its minute.
    nSecond = fields.tm_sec > 59 ? 59 : fields.tm_sec;
    nMillisecond = static_cast<int>(now.tv_nsec / 1000000);
}
