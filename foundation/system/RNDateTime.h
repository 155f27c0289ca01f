// CRNDateTime, a date-time packed into one chronologically ordered 64-bit value, and its helpers.
#pragma once

#include "RNByteArray.h"
#include "RNString.h"
#include "RNTypes.h"

#include <cstdint>

// The value packs, most significant first: year (16 bits), month, day, hour, minute (8
// bits each) and second * 1000 + millisecond (16 bits). An optional zone offset counts
// minutes east of UTC; a time-only value carries a time of day on 1970/01/01.
// Nothing here throws: setters truncate to the field widths without range checks.
class CRNDateTime
{
public:
    CRNDateTime();
    virtual ~CRNDateTime();

    // Byte length of ToString.
    virtual RN_LONG GetTextLength() const;
    // "hh:mm" for a time-only value, else "yyyy/mm/dd hh:mm:ss" plus the zone text.
    virtual CRNString ToString() const;
    // Seconds of this minus seconds of the other, both read as local standard time.
    virtual RN_LONG Diff(const CRNDateTime& other) const;
    // Value, zone flag and zone offset equal (the time-only flag is not compared).
    virtual bool IsSame(const CRNDateTime& other) const;
    // 2 octets (time only), 11 (with a zone) or 8: the DateAndTime layout of RFC 2579.
    virtual CRNByteArray ToOctets() const;
    // Takes a text of 5, 19, 23, 25 or 29 bytes; false leaves the value unchanged.
    virtual bool FromString(const CRNString& strText);
    // Takes 2, 8 or 11 octets; anything else, or a field out of range, is ignored.
    virtual void FromOctets(const RN_BYTE* pOctets, RN_SIZE_T nLength);
    // Value 0; the flags stay.
    virtual void Clear();
    virtual int GetYear() const;
    virtual int GetMonth() const;
    virtual int GetDay() const;
    virtual void SetYear(int nYear);
    virtual void SetMonth(int nMonth);
    virtual void SetDay(int nDay);
    virtual int GetHour() const;
    virtual int GetMinute() const;
    virtual int GetSecond() const;
    // The three time setters drop the milliseconds.
    virtual void SetHour(int nHour);
    virtual void SetMinute(int nMinute);
    virtual void SetSecond(int nSecond);
    virtual bool HasZone() const;
    virtual RN_LONG GetZone() const;
    virtual void SetZone(RN_LONG nMinutes);
    virtual void GetDate(int& nYear, int& nMonth, int& nDay) const;
    // Keeps the time of day and the milliseconds.
    virtual void SetDate(int nYear, int nMonth, int nDay);
    // Keeps the date.
    virtual void SetTime(int nHour, int nMinute, int nSecond, int nMillisecond);
    virtual void GetTime(int& nHour, int& nMinute, int& nSecond) const;
    virtual void GetDateTime(int& nYear, int& nMonth, int& nDay, int& nHour, int& nMinute,
                             int& nSecond) const;
    // The machine's local wall-clock time with milliseconds; the flags stay.
    virtual void SetNow();
    virtual CRNDateTime& Assign(const CRNDateTime& other);

    void SetAll(int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond, int nMillisecond);
    void GetAll(int& nYear, int& nMonth, int& nDay, int& nHour, int& nMinute, int& nSecond,
                int& nMillisecond) const;
    uint64_t GetValue() const;
    bool IsTimeOnly() const;
    void SetTimeOnly(bool bTimeOnly);
    // Seconds since 1970 of the fields read as local standard time; 0 when not representable.
    int64_t ToTime64() const;
    CRNString GetDateText() const;
    CRNString GetTimeText() const;
    CRNString GetShortTimeText() const;
    // "" without a zone, else "+hh:mm" or "-hh:mm".
    CRNString GetZoneText() const;

    // Time-only values compare by value; others also need equal zone flags and offsets.
    bool operator==(const CRNDateTime& other) const;
    bool operator!=(const CRNDateTime& other) const;

private:
    // One of the fields of GetAll, by its position there (0 year ... 6 millisecond).
    int field(int nIndex) const;
    // The current local time from the system.
    static void readLocalNow(int& nYear, int& nMonth, int& nDay, int& nHour, int& nMinute, int& nSecond,
                             int& nMillisecond);

    uint64_t m_nValue;
    bool m_bHasZone;
    RN_LONG m_nZone;
    bool m_bTimeOnly;
};

// The decimal text of nNumber with "0" put in front up to nWidth bytes.
CRNString RNFormatZeroPadded(RN_ULONG nNumber, int nWidth);
// The number in nCount bytes of strText from nStart when they form a number, else nDefault.
RN_ULONG RNParseNumberField(const CRNString& strText, RN_LONG nStart, RN_LONG nCount, RN_ULONG nDefault);
