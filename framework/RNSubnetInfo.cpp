// CRNSubnetInfo: the two texts of a subnet and its broadcast address.
#include "RNSubnetInfo.h"

#include "RNSocketAddress.h"

// Holds a subnet's address and mask as plain texts and checks neither when set; a text that is no
// address shows only when the broadcast address is computed.
CRNSubnetInfo::CRNSubnetInfo() : m_strSubnetAddress(RN_ENCODING_UTF8), m_strSubnetMask(RN_ENCODING_UTF8) {}

// Delegating first gives both texts their UTF-8 encoding before the assignment fills them.
CRNSubnetInfo::CRNSubnetInfo(const CRNSubnetInfo& other) : CRNSubnetInfo()
{
    *this = other;
}

CRNSubnetInfo::~CRNSubnetInfo() {}

const CRNString& CRNSubnetInfo::GetSubnetAddress() const
{
    return m_strSubnetAddress;
}

void CRNSubnetInfo::SetSubnetAddress(RN_CONST_STR szAddress)
{
    m_strSubnetAddress.AssignText(szAddress);
}

const CRNString& CRNSubnetInfo::GetSubnetMask() const
{
    return m_strSubnetMask;
}

void CRNSubnetInfo::SetSubnetMask(RN_CONST_STR szMask)
{
    m_strSubnetMask.AssignText(szMask);
}

CRNSubnetInfo& CRNSubnetInfo::operator=(const CRNSubnetInfo& other)
{
    m_strSubnetAddress.Assign(other.m_strSubnetAddress);
    m_strSubnetMask.Assign(other.m_strSubnetMask);
    return *this;
}

CRNString CRNSubnetInfo::GetBroadcastAddress() const
{
    CRNSocketAddress address(RN_SOCKET_KIND_UDP, m_strSubnetAddress.GetBuffer(), 0);
    address.ToBroadcastAddressText(m_strSubnetMask.GetBuffer());
    return address.GetHost();
}
