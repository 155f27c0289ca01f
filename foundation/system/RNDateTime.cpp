// CRNDateTime: packing, comparison, seconds, and the text and octet forms.
#include "RNDateTime.h"

#include "RNByteOrder.h"
#include "RNStd.h"

#include <cstdlib>
#include <ctime>

namespace
{
// The same limits for texts and octets: a zone lies from -12:00 to +13:00.
const RN_LONG kZoneMinimum = -720;
const RN_LONG kZoneMaximum = 780;
// A two-digit field reaches 99 at most, so 255 cannot come from real digits. It marks a bad field,
// which the range checks then turn down.
const RN_ULONG kFieldDefault = 255;
// Plays the same part for the year and the milliseconds, whose digits reach 9999 and 999. As it
// lies above 1970, dateInRange has to shut it out by name.
const RN_ULONG kWideFieldDefault = 65535;

bool zoneInRange(RN_LONG nMinutes)
{
    return nMinutes >= kZoneMinimum && nMinutes <= kZoneMaximum;
}

bool timeInRange(RN_ULONG nHour, RN_ULONG nMinute, RN_ULONG nSecond, RN_ULONG nMillisecond)
{
    // The arguments are unsigned, so upper bounds are enough. A second of 60 is refused.
    return nHour <= 23 && nMinute <= 59 && nSecond <= 59 && nMillisecond <= 999;
}

bool dateInRange(RN_ULONG nYear, RN_ULONG nMonth, RN_ULONG nDay)
{
    // A year that is not a number comes back as the field default 65535.
    return nYear >= 1970 && nYear < kWideFieldDefault && nMonth >= 1 && nMonth <= 12 && nDay >= 1 &&
           nDay <= 31;
}
} // namespace

// Pads but never cuts: 7 in width 2 gives "07", while 2024 in width 2 stays "2024".
CRNString RNFormatZeroPadded(RN_ULONG nNumber, int nWidth)
{
    CRNString strDigits;
    strDigits.FormatUInt(nNumber);
    CRNString strText;
    for (RN_LONG i = strDigits.GetLength(); i < nWidth; ++i)
    {
        strText.AppendChar('0');
    }
    strText.Append(strDigits);
    return strText;
}

RN_ULONG RNParseNumberField(const CRNString& strText, RN_LONG nStart, RN_LONG nCount, RN_ULONG nDefault)
{
    CRNString strField = strText.Mid(nStart, nCount);
    // Text that is not a number is not reported here. The caller gets nDefault and must choose one
    // that its own range check refuses.
    if (!strField.IsNumeric())
    {
        return nDefault;
    }
    return strField.ToUInt(nDefault);
}

CRNDateTime::CRNDateTime() : m_nValue(0), m_bHasZone(false), m_nZone(0), m_bTimeOnly(false) {}

CRNDateTime::~CRNDateTime() {}

// Puts the larger units in the higher bits, so that comparing two values as integers compares them
// in time. For example, 2024/03/05 06:07:08.009 becomes 0x07E8030506071F49, where the last four
// digits are 8 * 1000 + 9 = 8009.
void CRNDateTime::SetAll(int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond,
                         int nMillisecond)
{
    // The largest valid sum is 59 * 1000 + 999 = 59999, which fits the 16 bits.
    uint64_t nSubMinute = static_cast<uint32_t>(nSecond * 1000 + nMillisecond) & 0xFFFFu;
    // Each field is masked to its width so that an oversized one cannot spill into its neighbour:
    // month 256 is stored as 0. The widening to 64 bits must come before the shift, since shifting
    // a 32-bit value by 32 or more is undefined.
    m_nValue = (static_cast<uint64_t>(static_cast<uint32_t>(nYear) & 0xFFFFu) << 48) |
               (static_cast<uint64_t>(static_cast<uint32_t>(nMonth) & 0xFFu) << 40) |
               (static_cast<uint64_t>(static_cast<uint32_t>(nDay) & 0xFFu) << 32) |
               (static_cast<uint64_t>(static_cast<uint32_t>(nHour) & 0xFFu) << 24) |
               (static_cast<uint64_t>(static_cast<uint32_t>(nMinute) & 0xFFu) << 16) | nSubMinute;
}

void CRNDateTime::GetAll(int& nYear, int& nMonth, int& nDay, int& nHour, int& nMinute, int& nSecond,
                         int& nMillisecond) const
{
    nYear = static_cast<int>((m_nValue >> 48) & 0xFFFFu);
    nMonth = static_cast<int>((m_nValue >> 40) & 0xFFu);
    nDay = static_cast<int>((m_nValue >> 32) & 0xFFu);
    nHour = static_cast<int>((m_nValue >> 24) & 0xFFu);
    nMinute = static_cast<int>((m_nValue >> 16) & 0xFFu);
    // Undoes the sum made in SetAll: 8009 splits into second 8 and millisecond 9.
    int nSubMinute = static_cast<int>(m_nValue & 0xFFFFu);
    nSecond = nSubMinute / 1000;
    nMillisecond = nSubMinute % 1000;
}

void CRNDateTime::GetDate(int& nYear, int& nMonth, int& nDay) const
{
    int nHour, nMinute, nSecond, nMillisecond;
    GetAll(nYear, nMonth, nDay, nHour, nMinute, nSecond, nMillisecond);
}

void CRNDateTime::GetTime(int& nHour, int& nMinute, int& nSecond) const
{
    int nYear, nMonth, nDay, nMillisecond;
    GetAll(nYear, nMonth, nDay, nHour, nMinute, nSecond, nMillisecond);
}

void CRNDateTime::GetDateTime(int& nYear, int& nMonth, int& nDay, int& nHour, int& nMinute,
                              int& nSecond) const
{
    int nMillisecond;
    GetAll(nYear, nMonth, nDay, nHour, nMinute, nSecond, nMillisecond);
}

void CRNDateTime::SetDate(int nYear, int nMonth, int nDay)
{
    // SetAll rewrites the whole value, so the time fields are read first and handed back
    // unchanged.
    int nOldYear, nOldMonth, nOldDay, nHour, nMinute, nSecond, nMillisecond;
    GetAll(nOldYear, nOldMonth, nOldDay, nHour, nMinute, nSecond, nMillisecond);
    SetAll(nYear, nMonth, nDay, nHour, nMinute, nSecond, nMillisecond);
}

void CRNDateTime::SetTime(int nHour, int nMinute, int nSecond, int nMillisecond)
{
    int nYear, nMonth, nDay;
    GetDate(nYear, nMonth, nDay);
    SetAll(nYear, nMonth, nDay, nHour, nMinute, nSecond, nMillisecond);
}

int CRNDateTime::field(int nIndex) const
{
    // The array follows the parameter order of GetAll, and the getters rely on these positions.
    // The index is not checked and must lie between 0 and 6.
    int aFields[7];
    GetAll(aFields[0], aFields[1], aFields[2], aFields[3], aFields[4], aFields[5], aFields[6]);
    return aFields[nIndex];
}

int CRNDateTime::GetYear() const
{
    return field(0);
}

int CRNDateTime::GetMonth() const
{
    return field(1);
}

int CRNDateTime::GetDay() const
{
    return field(2);
}

void CRNDateTime::SetYear(int nYear)
{
    // SetDate and the getters are virtual, so overriding one of them in a derived class also
    // changes what this setter does.
    SetDate(nYear, GetMonth(), GetDay());
}

void CRNDateTime::SetMonth(int nMonth)
{
    SetDate(GetYear(), nMonth, GetDay());
}

void CRNDateTime::SetDay(int nDay)
{
    SetDate(GetYear(), GetMonth(), nDay);
}

int CRNDateTime::GetHour() const
{
    return field(3);
}

int CRNDateTime::GetMinute() const
{
    return field(4);
}

int CRNDateTime::GetSecond() const
{
    return field(5);
}

void CRNDateTime::SetHour(int nHour)
{
    SetTime(nHour, GetMinute(), GetSecond(), 0);
}

void CRNDateTime::SetMinute(int nMinute)
{
    SetTime(GetHour(), nMinute, GetSecond(), 0);
}

void CRNDateTime::SetSecond(int nSecond)
{
    SetTime(GetHour(), GetMinute(), nSecond, 0);
}

uint64_t CRNDateTime::GetValue() const
{
    return m_nValue;
}

void CRNDateTime::Clear()
{
    // Year, month and day become 0 as well, which is no real date: without a zone the text is then
    // "00/00/00 00:00:00", and FromString refuses it.
    m_nValue = 0;
}

bool CRNDateTime::HasZone() const
{
    return m_bHasZone;
}

RN_LONG CRNDateTime::GetZone() const
{
    // A value without a zone also answers 0, so HasZone must be asked to tell it from a zone of
    // +00:00.
    return m_nZone;
}

void CRNDateTime::SetZone(RN_LONG nMinutes)
{
    // The offset is only noted beside the fields, which are not shifted. It is not range-checked
    // here; FromString and FromOctets check theirs before they call this.
    m_bHasZone = true;
    m_nZone = nMinutes;
}

bool CRNDateTime::IsTimeOnly() const
{
    return m_bTimeOnly;
}

void CRNDateTime::SetTimeOnly(bool bTimeOnly)
{
    m_bTimeOnly = bTimeOnly;
}

void CRNDateTime::SetNow()
{
    int nYear, nMonth, nDay, nHour, nMinute, nSecond, nMillisecond;
    readLocalNow(nYear, nMonth, nDay, nHour, nMinute, nSecond, nMillisecond);
    SetAll(nYear, nMonth, nDay, nHour, nMinute, nSecond, nMillisecond);
}

CRNDateTime& CRNDateTime::Assign(const CRNDateTime& other)
{
    m_nValue = other.m_nValue;
    m_bHasZone = other.m_bHasZone;
    m_nZone = other.m_nZone;
    m_bTimeOnly = other.m_bTimeOnly;
    return *this;
}

bool CRNDateTime::operator==(const CRNDateTime& other) const
{
    // A time of day never equals a full date-time, even when both hold the same packed value.
    if (m_bTimeOnly != other.m_bTimeOnly)
    {
        return false;
    }
    if (!m_bTimeOnly)
    {
        // Zones are compared as written, not converted: 12:00 at +01:00 and 11:00 at +00:00 are
        // the same instant but count as different.
        if (m_bHasZone != other.m_bHasZone)
        {
            return false;
        }
        if (m_bHasZone && m_nZone != other.m_nZone)
        {
            return false;
        }
    }
    return m_nValue == other.m_nValue;
}

bool CRNDateTime::operator!=(const CRNDateTime& other) const
{
    return !(*this == other);
}

bool CRNDateTime::IsSame(const CRNDateTime& other) const
{
    // Differs from operator== in both directions: a time-only 08:30 is the same as a full
    // 1970/01/01 08:30 here, while two time-only values with different zones are not.
    return m_nValue == other.m_nValue && m_bHasZone == other.m_bHasZone && m_nZone == other.m_nZone;
}

int64_t CRNDateTime::ToTime64() const
{
    int nYear, nMonth, nDay, nHour, nMinute, nSecond;
    GetDateTime(nYear, nMonth, nDay, nHour, nMinute, nSecond);
    struct tm fields = {};
    // struct tm counts years from 1900 and months from 0, so 2024/03 is passed as 124 and 2. The
    // zone offset and the milliseconds play no part in the result.
    fields.tm_year = nYear - 1900;
    fields.tm_mon = nMonth - 1;
    fields.tm_mday = nDay;
    fields.tm_hour = nHour;
    fields.tm_min = nMinute;
    fields.tm_sec = nSecond;
    // Read as standard time whatever the season.
    fields.tm_isdst = 0;
    int64_t nSeconds = RNStdMktime(&fields);
    // A result of -1 is turned into 0, so callers cannot tell it from the start of 1970.
    return nSeconds == -1 ? 0 : nSeconds;
}

RN_LONG CRNDateTime::Diff(const CRNDateTime& other) const
{
    // Works on whole seconds: 10:00:01.000 minus 10:00:00.900 gives 1. Zone offsets are not taken
    // into account.
    return static_cast<RN_LONG>(ToTime64() - other.ToTime64());
}

CRNString CRNDateTime::GetDateText() const
{
    int nYear, nMonth, nDay;
    GetDate(nYear, nMonth, nDay);
    CRNString strText = RNFormatZeroPadded(nYear, 2);
    strText.AppendChar('/');
    strText.Append(RNFormatZeroPadded(nMonth, 2));
    strText.AppendChar('/');
    strText.Append(RNFormatZeroPadded(nDay, 2));
    return strText;
}

CRNString CRNDateTime::GetTimeText() const
{
    CRNString strText = GetShortTimeText();
    strText.AppendChar(':');
    strText.Append(RNFormatZeroPadded(GetSecond(), 2));
    return strText;
}

CRNString CRNDateTime::GetShortTimeText() const
{
    int nHour, nMinute, nSecond;
    GetTime(nHour, nMinute, nSecond);
    CRNString strText = RNFormatZeroPadded(nHour, 2);
    strText.AppendChar(':');
    strText.Append(RNFormatZeroPadded(nMinute, 2));
    return strText;
}

CRNString CRNDateTime::GetZoneText() const
{
    CRNString strText;
    if (!m_bHasZone)
    {
        return strText;
    }
    // The sign is written apart from the digits, because hours and minutes are both taken from the
    // absolute value: -90 gives "-01:30", and 0 gives "+00:00".
    strText.AppendChar(m_nZone >= 0 ? '+' : '-');
    // Through 64 bits, so that the smallest offset has an absolute value too.
    RN_ULONG nMinutes = static_cast<RN_ULONG>(std::llabs(static_cast<long long>(m_nZone)));
    strText.Append(RNFormatZeroPadded(nMinutes / 60, 2));
    strText.AppendChar(':');
    strText.Append(RNFormatZeroPadded(nMinutes % 60, 2));
    return strText;
}

CRNString CRNDateTime::ToString() const
{
    if (m_bTimeOnly)
    {
        return GetShortTimeText();
    }
    // With a four-digit year this makes 19 bytes, or 25 with a zone in the accepted range, both
    // lengths that FromString takes. Milliseconds are not written, so they are lost on a round
    // trip through text.
    CRNString strText = GetDateText();
    strText.AppendChar(' ');
    strText.Append(GetTimeText());
    strText.Append(GetZoneText());
    return strText;
}

RN_LONG CRNDateTime::GetTextLength() const
{
    return ToString().GetLength();
}

bool CRNDateTime::FromString(const CRNString& strText)
{
    RN_LONG nLength = strText.GetLength();
    const char* szText = strText.GetBuffer();
    if (szText == nullptr)
    {
        return false;
    }
    // Everything is parsed into locals and checked before the first member is written, which is
    // how a refused text leaves the object untouched. These starting values stand for the parts a
    // short text does not carry.
    RN_ULONG nYear = 1970, nMonth = 1, nDay = 1, nSecond = 0, nMillisecond = 0;
    RN_ULONG nHour, nMinute;
    bool bZone = false;
    RN_LONG nZone = 0;
    // The length alone selects the layout: 5 is "hh:mm", 19 a date with seconds, 23 adds ".mmm",
    // 25 adds a zone, and 29 adds both.
    if (nLength == 5)
    {
        if (szText[2] != ':')
        {
            return false;
        }
        nHour = RNParseNumberField(strText, 0, 2, kFieldDefault);
        nMinute = RNParseNumberField(strText, 3, 2, kFieldDefault);
    }
    else if (nLength == 19 || nLength == 23 || nLength == 25 || nLength == 29)
    {
        // The text has at least 19 bytes here, so these fixed positions all lie inside it.
        if (szText[4] != '/' || szText[7] != '/' || szText[10] != ' ' || szText[13] != ':' ||
            szText[16] != ':')
        {
            return false;
        }
        nYear = RNParseNumberField(strText, 0, 4, kWideFieldDefault);
        nMonth = RNParseNumberField(strText, 5, 2, kFieldDefault);
        nDay = RNParseNumberField(strText, 8, 2, kFieldDefault);
        nHour = RNParseNumberField(strText, 11, 2, kFieldDefault);
        nMinute = RNParseNumberField(strText, 14, 2, kFieldDefault);
        nSecond = RNParseNumberField(strText, 17, 2, kFieldDefault);
        bool bMilliseconds = nLength == 23 || nLength == 29;
        if (bMilliseconds)
        {
            if (szText[19] != '.')
            {
                return false;
            }
            nMillisecond = RNParseNumberField(strText, 20, 3, kWideFieldDefault);
        }
        if (nLength == 25 || nLength == 29)
        {
            // The zone follows the seconds, or the milliseconds.
            RN_LONG nAt = bMilliseconds ? 23 : 19;
            char cSign = szText[nAt];
            // In "+01:30" the colon stands three bytes after the sign. If the sign or the colon
            // does not fit, the text is still accepted, but without a zone.
            if ((cSign == '+' || cSign == '-') && szText[nAt + 3] == ':')
            {
                RN_ULONG nZoneHours = RNParseNumberField(strText, nAt + 1, 2, kFieldDefault);
                RN_ULONG nZoneMinutes = RNParseNumberField(strText, nAt + 4, 2, kFieldDefault);
                // A zone out of these ranges is ignored, not an error.
                if (nZoneHours <= 13 && nZoneMinutes <= 59)
                {
                    bZone = true;
                    // "-01:30" gives 1 * 60 + 30 = 90, which the sign then turns into -90.
                    nZone = static_cast<RN_LONG>(nZoneHours * 60 + nZoneMinutes);
                    if (cSign == '-')
                    {
                        nZone = -nZone;
                    }
                }
            }
        }
        if (!dateInRange(nYear, nMonth, nDay))
        {
            return false;
        }
    }
    else
    {
        return false;
    }
    if (!timeInRange(nHour, nMinute, nSecond, nMillisecond))
    {
        return false;
    }
    // Catches what the separate hour and minute limits let through: "+13:59" is 839 minutes and
    // fails the whole text, whereas "+14:00" was already dropped as a zone and does not.
    if (bZone && !zoneInRange(nZone))
    {
        return false;
    }
    SetAll(static_cast<int>(nYear), static_cast<int>(nMonth), static_cast<int>(nDay), static_cast<int>(nHour),
           static_cast<int>(nMinute), static_cast<int>(nSecond), static_cast<int>(nMillisecond));
    if (bZone)
    {
        SetZone(nZone);
    }
    if (nLength == 5)
    {
        m_bTimeOnly = true;
    }
    return true;
}

CRNByteArray CRNDateTime::ToOctets() const
{
    int nYear, nMonth, nDay, nHour, nMinute, nSecond, nMillisecond;
    GetAll(nYear, nMonth, nDay, nHour, nMinute, nSecond, nMillisecond);
    RN_BYTE aOctets[11];
    RN_SIZE_T nLength;
    if (m_bTimeOnly)
    {
        aOctets[0] = static_cast<RN_BYTE>(nHour);
        aOctets[1] = static_cast<RN_BYTE>(nMinute);
        nLength = 2;
    }
    else
    {
        // The year goes out high byte first: 2024 becomes 0x07 0xE8.
        RNWriteUInt16(static_cast<uint16_t>(nYear), RN_BYTE_ORDER_BIG, aOctets);
        aOctets[2] = static_cast<RN_BYTE>(nMonth);
        aOctets[3] = static_cast<RN_BYTE>(nDay);
        aOctets[4] = static_cast<RN_BYTE>(nHour);
        aOctets[5] = static_cast<RN_BYTE>(nMinute);
        aOctets[6] = static_cast<RN_BYTE>(nSecond);
        // The layout holds tenths of a second only, so 250 ms is written as 2 and the rest is
        // lost.
        aOctets[7] = static_cast<RN_BYTE>(nMillisecond / 100);
        nLength = 8;
        if (m_bHasZone)
        {
            RN_ULONG nMinutes = static_cast<RN_ULONG>(std::llabs(static_cast<long long>(m_nZone)));
            // The offset takes three octets, sign, hours and minutes: -90 is written as '-', 1,
            // 30.
            aOctets[8] = m_nZone >= 0 ? '+' : '-';
            aOctets[9] = static_cast<RN_BYTE>(nMinutes / 60);
            aOctets[10] = static_cast<RN_BYTE>(nMinutes % 60);
            nLength = 11;
        }
    }
    CRNByteArray octets;
    octets.Alloc(nLength);
    // Copies just the nLength octets filled above; the rest of aOctets was never set.
    octets.Write(0, aOctets, nLength);
    return octets;
}

void CRNDateTime::FromOctets(const RN_BYTE* pOctets, RN_SIZE_T nLength)
{
    // Refusals are silent, so a caller sees no difference between ignored and accepted octets
    // except in the value.
    if (pOctets == nullptr)
    {
        return;
    }
    if (nLength == 2)
    {
        if (pOctets[0] >= 24 || pOctets[1] >= 60)
        {
            return;
        }
        m_bTimeOnly = true;
        SetAll(1970, 1, 1, pOctets[0], pOctets[1], 0, 0);
        return;
    }
    // The length must be settled before the fixed positions below are read.
    if (nLength != 8 && nLength != 11)
    {
        return;
    }
    int nYear = RNReadUInt16(RN_BYTE_ORDER_BIG, pOctets);
    if (nYear < 1970 || pOctets[2] < 1 || pOctets[2] > 12 || pOctets[3] < 1 || pOctets[3] > 31 ||
        pOctets[4] >= 24 || pOctets[5] >= 60 || pOctets[6] >= 60 || pOctets[7] >= 10)
    {
        return;
    }
    // The zone is worked out and checked before SetAll, so that a bad zone leaves the date and
    // time unchanged too.
    bool bZone = nLength == 11;
    RN_LONG nZone = 0;
    if (bZone)
    {
        if (pOctets[8] != '+' && pOctets[8] != '-')
        {
            return;
        }
        nZone = pOctets[9] * 60 + pOctets[10];
        if (pOctets[8] == '-')
        {
            nZone = -nZone;
        }
        if (!zoneInRange(nZone))
        {
            return;
        }
    }
    // The last octet counts tenths of a second, so 7 becomes 700 ms.
    SetAll(nYear, pOctets[2], pOctets[3], pOctets[4], pOctets[5], pOctets[6], pOctets[7] * 100);
    if (bZone)
    {
        SetZone(nZone);
    }
}
