// CRNFWSearchSettings, the time-out, retries, unicast ranges and SLP switch of a network search.
#pragma once

#include "RNByteArray.h"
#include "RNTypes.h"

#define RN_FW_MAX_RANGES 20

// Copyable; the application keeps one and hands copies to the network manager.
class CRNFWSearchSettings
{
public:
    CRNFWSearchSettings();

    RN_LONG m_nRetryCount;
    // Seconds.
    RN_LONG m_nDeviceTimeout;
    bool m_bUnicast;
    RN_LONG m_nRangeCount;
    // Four bytes each in network byte order, zero after construction.
    CRNByteArray m_rangeAddresses[RN_FW_MAX_RANGES];
    CRNByteArray m_rangeMasks[RN_FW_MAX_RANGES];
    bool m_bSLP;
    RN_LONG m_nMulticastTTL;
};
