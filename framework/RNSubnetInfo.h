// CRNSubnetInfo, one subnet given as an IPv4 address text and a mask text.
#pragma once

#include "RNCMTypes.h"
#include "RNString.h"

// Both texts UTF-8, empty at construction.
class CRNSubnetInfo
{
public:
    CRNSubnetInfo();
    CRNSubnetInfo(const CRNSubnetInfo& other);
    virtual ~CRNSubnetInfo();

    virtual const CRNString& GetSubnetAddress() const;
    virtual void SetSubnetAddress(RN_CONST_STR szAddress);
    virtual const CRNString& GetSubnetMask() const;
    virtual void SetSubnetMask(RN_CONST_STR szMask);
    virtual CRNSubnetInfo& operator=(const CRNSubnetInfo& other);
    // The address OR NOT the mask, as dotted text ("192.168.1.20" under "255.255.255.0"
    // gives "192.168.1.255"). A text that is no address raises ERNCommunicationException.
    CRNString GetBroadcastAddress() const;

private:
    CRNString m_strSubnetAddress;
    CRNString m_strSubnetMask;
};
