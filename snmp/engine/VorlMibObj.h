// CVorlMibObj, one variable binding: an OID text, a typed value and the answer's status.
#pragma once

#include <cstdint>
#include <string>

#include "Asn1.h"
#include "VorlBytes.h"

// Value types, as the engine compares them: class OR tag number of the value element.
enum : unsigned char
{
    VORL_TYPE_INTEGER = 0x02,
    VORL_TYPE_OCTETS = 0x04,
    VORL_TYPE_NULL = 0x05,
    VORL_TYPE_OID = 0x06,
    VORL_TYPE_IPADDRESS = 0x40,
    VORL_TYPE_COUNTER32 = 0x41,
    VORL_TYPE_GAUGE32 = 0x42,
    VORL_TYPE_TIMETICKS = 0x43,
    VORL_TYPE_OPAQUE = 0x44,
    VORL_TYPE_COUNTER64 = 0x46,
    VORL_TYPE_NO_SUCH_OBJECT = 0x80,
    VORL_TYPE_NO_SUCH_INSTANCE = 0x81,
    VORL_TYPE_END_OF_MIB_VIEW = 0x82
};

class CVorlMibObj
{
public:
    CVorlMibObj();
    CVorlMibObj(const CVorlMibObj& other);
    CVorlMibObj& operator=(const CVorlMibObj& other);
    virtual ~CVorlMibObj();

    void Assign(const CVorlMibObj* pOther);
    VorlResult SetOid(const char* szOid);
    void SetOid(const std::string& strOid) { m_strOid = strOid; }
    void SetOid(const char* pText, size_t nLength) { m_strOid.assign(pText, nLength); }
    const std::string& GetOid() const { return m_strOid; }
    int32_t GetType() const { return m_value.GetType(); }
    VorlResult SetStatus(int32_t nStatus);
    int32_t GetStatus() const { return m_nStatus; }
    const Asn1& GetValue() const { return m_value; }

    VorlResult SetNull(unsigned char cType = VORL_TYPE_NULL);
    VorlResult SetInteger(unsigned char cType, const int32_t* pValue);
    VorlResult SetUnsigned(unsigned char cType, const uint32_t* pValue);
    VorlResult SetOctets(unsigned char cType, const VorlBytes* pValue);
    // Text that names no OID (Asn1::AppendOidContents) gives 4000 and keeps the value.
    VorlResult SetOidValue(unsigned char cType, const char* szOid);
    VorlResult SetCounter64(unsigned char cType, const uint64_t* pValue);

    VorlResult GetInteger(int32_t* pValue) const;
    VorlResult GetUnsigned(uint32_t* pValue) const;
    VorlResult GetOctets(VorlBytes* pValue) const;
    VorlResult GetCounter64(uint64_t* pValue) const;
    VorlResult GetOidValue(std::string* pValue) const;

    // Stores a received value element by its type, as an answer is taken in; types the
    // engine does not handle become NULL. A value its type cannot hold becomes NULL too,
    // and gives false.
    bool takeValue(const Asn1& value);
    bool takeValue(int32_t nType, const unsigned char* pContents, int32_t nLength);

private:
    std::string m_strOid;
    Asn1 m_value;
    int32_t m_nStatus;
};
