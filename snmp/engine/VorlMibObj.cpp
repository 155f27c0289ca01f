// CVorlMibObj: typed setters and getters of a variable binding's value.
#include "VorlMibObj.h"

namespace
{
// Many agents write an unsigned value without the 00 that BER puts before a set top bit
// (41 04 FF FF FF FF for 4294967295): within the type's width such octets are the unsigned
// number they were meant as, not a negative one.
bool unsignedIn(const unsigned char* p, int32_t n, int32_t nWidth, uint64_t nMax, uint64_t& nValue)
{
    // Contents with a clear top bit, too many octets or none go to the strict reader. So 00 FF FF
    // FF FF, five octets for a 4-octet type, is judged there as ordinary BER.
    if (p == nullptr || n <= 0 || n > nWidth || (p[0] & 0x80) == 0)
        return Asn1::IntegerIn(p, n, 0, nMax, nValue);
    nValue = 0;
    // The octets are joined most significant first: FF FE gives 65534. No test against nMax is
    // needed as long as it is the largest number of nWidth octets, which holds for both callers (4
    // with UINT32_MAX, 8 with UINT64_MAX).
    for (int32_t i = 0; i < n; ++i)
        nValue = (nValue << 8) | p[i];
    return true;
}
} // namespace

// A new binding holds NULL (universal tag 5) and status -1 until something is set.
CVorlMibObj::CVorlMibObj() : m_value(5, Asn1::kUniversal, 0), m_nStatus(-1)
{
}

CVorlMibObj::CVorlMibObj(const CVorlMibObj& other) = default;

CVorlMibObj& CVorlMibObj::operator=(const CVorlMibObj& other) = default;

CVorlMibObj::~CVorlMibObj() = default;

// A null source or the object itself changes nothing; otherwise name, value and status are all
// copied.
void CVorlMibObj::Assign(const CVorlMibObj* pOther)
{
    if (pOther != nullptr && pOther != this)
        *this = *pOther;
}

VorlResult CVorlMibObj::SetOid(const char* szOid)
{
    if (szOid == nullptr)
        return VORL_BAD_PARAMETER;
    m_strOid = szOid;
    return VORL_OK;
}

VorlResult CVorlMibObj::SetStatus(int32_t nStatus)
{
    m_nStatus = nStatus;
    return VORL_OK;
}

VorlResult CVorlMibObj::SetNull(unsigned char cType)
{
    // The type argument is a check, not a choice: the exception types 0x80 to 0x82 cannot be
    // stored through here.
    if (cType != VORL_TYPE_NULL)
        return VORL_BAD_PARAMETER;
    m_value = Asn1(5, Asn1::kUniversal, 0);
    return VORL_OK;
}

VorlResult CVorlMibObj::SetInteger(unsigned char cType, const int32_t* pValue)
{
    if (pValue == nullptr || cType != VORL_TYPE_INTEGER)
        return VORL_BAD_PARAMETER;
    m_value = Asn1::MakeInt(*pValue, 2, Asn1::kUniversal);
    return VORL_OK;
}

VorlResult CVorlMibObj::SetUnsigned(unsigned char cType, const uint32_t* pValue)
{
    if (pValue == nullptr)
        return VORL_BAD_PARAMETER;
    // For INTEGER the 32 bits are taken as signed, so 4294967295 is stored as -1. The application
    // types keep the unsigned number.
    if (cType == VORL_TYPE_INTEGER)
        m_value = Asn1::MakeInt(static_cast<int32_t>(*pValue), 2, Asn1::kUniversal);
    else if (cType >= VORL_TYPE_COUNTER32 && cType <= VORL_TYPE_TIMETICKS)
        m_value = Asn1::MakeUnsigned(*pValue, cType & 0x1F, Asn1::kApplication);
    else
        return VORL_BAD_PARAMETER;
    return VORL_OK;
}

VorlResult CVorlMibObj::SetOctets(unsigned char cType, const VorlBytes* pValue)
{
    if (pValue == nullptr)
        return VORL_BAD_PARAMETER;
    // An empty OCTET STRING is a value and is stored; an empty IpAddress or Opaque is refused and
    // the old value stays.
    bool bHasBytes = pValue->GetLength() > 0;
    if (cType == VORL_TYPE_OCTETS)
        m_value = Asn1(pValue->GetData(), pValue->GetLength(), 4, Asn1::kUniversal);
    else if ((cType == VORL_TYPE_IPADDRESS || cType == VORL_TYPE_OPAQUE) && bHasBytes)
        m_value = Asn1(pValue->GetData(), pValue->GetLength(), cType & 0x1F, Asn1::kApplication);
    else
        return VORL_BAD_PARAMETER;
    return VORL_OK;
}

VorlResult CVorlMibObj::SetOidValue(unsigned char cType, const char* szOid)
{
    // The text is tested before it is encoded, so m_value is replaced only by an encoding of text
    // that fits.
    if (szOid == nullptr || cType != VORL_TYPE_OID || !Asn1::OidTextFits(szOid))
        return VORL_BAD_PARAMETER;
    m_value = Asn1(Asn1::EncodeOid(szOid), 6, Asn1::kUniversal, 0);
    return VORL_OK;
}

VorlResult CVorlMibObj::SetCounter64(unsigned char cType, const uint64_t* pValue)
{
    if (pValue == nullptr || cType != VORL_TYPE_COUNTER64)
        return VORL_BAD_PARAMETER;
    // The constructor takes the low word first: 4294967301 is passed as 5 and 1.
    m_value = Asn1(static_cast<uint32_t>(*pValue), static_cast<uint32_t>(*pValue >> 32), 6, Asn1::kApplication);
    return VORL_OK;
}

VorlResult CVorlMibObj::GetInteger(int32_t* pValue) const
{
    if (pValue == nullptr)
        return VORL_BAD_PARAMETER;
    // The getters share this pattern: a null pointer is a bad parameter, a value of another type
    // is VORL_NOT_READY, and in both cases the output is left untouched.
    if (GetType() != VORL_TYPE_INTEGER)
        return VORL_NOT_READY;
    *pValue = m_value.ToInt();
    return VORL_OK;
}

VorlResult CVorlMibObj::GetUnsigned(uint32_t* pValue) const
{
    if (pValue == nullptr)
        return VORL_BAD_PARAMETER;
    int32_t nType = GetType();
    // The range covers Counter32, Gauge32 and TimeTicks, 0x41 to 0x43. An INTEGER is not read
    // here, although SetUnsigned can store one.
    if (nType < VORL_TYPE_COUNTER32 || nType > VORL_TYPE_TIMETICKS)
        return VORL_NOT_READY;
    *pValue = static_cast<uint32_t>(m_value.ToInt());
    return VORL_OK;
}

VorlResult CVorlMibObj::GetOctets(VorlBytes* pValue) const
{
    if (pValue == nullptr)
        return VORL_BAD_PARAMETER;
    int32_t nType = GetType();
    if (nType != VORL_TYPE_OCTETS && nType != VORL_TYPE_IPADDRESS && nType != VORL_TYPE_OPAQUE)
        return VORL_NOT_READY;
    const Binary& value = m_value.ValueRef();
    // An empty value is a success: the caller's buffer is freed so that octets from an earlier
    // call do not pass for this one.
    if (value.GetLength() == 0)
    {
        pValue->Free();
        return VORL_OK;
    }
    return pValue->SetBytes(value.GetData(), value.GetLength());
}

VorlResult CVorlMibObj::GetCounter64(uint64_t* pValue) const
{
    if (pValue == nullptr)
        return VORL_BAD_PARAMETER;
    // Counter64 has a getter of its own because GetUnsigned's range ends at 0x43 and its output
    // has 32 bits.
    if (GetType() != VORL_TYPE_COUNTER64)
        return VORL_NOT_READY;
    *pValue = static_cast<uint64_t>(m_value.ToInt64());
    return VORL_OK;
}

VorlResult CVorlMibObj::GetOidValue(std::string* pValue) const
{
    if (pValue == nullptr)
        return VORL_BAD_PARAMETER;
    if (GetType() != VORL_TYPE_OID)
        return VORL_NOT_READY;
    *pValue = m_value.OidToText();
    return VORL_OK;
}

// Splits the element into type and contents, so received elements and raw contents pass through
// the same checks below.
bool CVorlMibObj::takeValue(const Asn1& value)
{
    const Binary& contents = value.ValueRef();
    return takeValue(value.GetType(), contents.GetData(), contents.GetLength());
}

bool CVorlMibObj::takeValue(int32_t nType, const unsigned char* pContents, int32_t nLength)
{
    uint64_t nValue = 0;
    // Each accepted type replaces m_value and returns. A break means the contents failed their
    // type's check and leads to the NULL and false after the switch, so a new case must return
    // when it succeeds.
    switch (nType)
    {
    case VORL_TYPE_INTEGER:
        if (!Asn1::IntegerIn(pContents, nLength, INT32_MIN, INT32_MAX, nValue))
            break;
        // Set gives the element its tag and class with no contents, and SetInt then writes the
        // number; the order matters, since Set replaces the contents. The cast brings a negative
        // number back from the unsigned 64-bit carrier.
        m_value.Set(2, Asn1::kUniversal, 0, nullptr, 0);
        m_value.SetInt(static_cast<int32_t>(nValue));
        return true;
    case VORL_TYPE_IPADDRESS:
        if (nLength != 4)
            break;
        // The type is split back into its parts: IpAddress, 0x40, has tag 0 and class 0x40. The
        // contents are stored as received.
        m_value.Set(nType & 0x1F, nType & 0xC0, 0, pContents, nLength);
        return true;
    case VORL_TYPE_OID:
        if (!Asn1::OidContentsFit(pContents, nLength))
            break;
        m_value.Set(nType & 0x1F, nType & 0xC0, 0, pContents, nLength);
        return true;
    // Any length is taken, including none, for these two types have no range to break.
    case VORL_TYPE_OCTETS:
    case VORL_TYPE_OPAQUE:
        m_value.Set(nType & 0x1F, nType & 0xC0, 0, pContents, nLength);
        return true;
    case VORL_TYPE_COUNTER32:
    case VORL_TYPE_GAUGE32:
    case VORL_TYPE_TIMETICKS:
        // Four octets bound all three types, so 41 04 FF FF FF FF is read as 4294967295 and stored
        // anew from the number, not from the received octets.
        if (!unsignedIn(pContents, nLength, 4, UINT32_MAX, nValue))
            break;
        m_value.Set(nType & 0x1F, Asn1::kApplication, 0, nullptr, 0);
        m_value.SetUnsigned(static_cast<uint32_t>(nValue));
        return true;
    case VORL_TYPE_COUNTER64:
        if (!unsignedIn(pContents, nLength, 8, UINT64_MAX, nValue))
            break;
        m_value.Set(6, Asn1::kApplication, 0, nullptr, 0);
        m_value.SetUnsigned64(nValue);
        return true;
    // NULL itself ends here, and so do the exceptions 0x80 to 0x82, with true as the result. Which
    // exception it was is not kept in the value or the status, so a caller that needs it must look
    // at the received type.
    default:
        m_value.Set(5, Asn1::kUniversal, 0, nullptr, 0);
        return true;
    }
    // A value its type cannot hold (RFC 3416's ranges, an address of another length, an
    // OID that cannot be read) is no value: read in the type's width it would be another.
    m_value.Set(5, Asn1::kUniversal, 0, nullptr, 0);
    return false;
}
