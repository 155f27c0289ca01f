// CRNFWSearchSettings: the defaults of a search.
#include "RNFWSearchSettings.h"

// Sets a search's defaults and gives each range slot a four-byte zero address and mask, so that
// the slots beyond m_nRangeCount hold full-length values too.
CRNFWSearchSettings::CRNFWSearchSettings()
    : m_nRetryCount(1), m_nDeviceTimeout(6), m_bUnicast(false), m_nRangeCount(0), m_bSLP(false), m_nMulticastTTL(4)
{
    const RN_BYTE abZero[4] = {0, 0, 0, 0};
    for (int i = 0; i < RN_FW_MAX_RANGES; ++i)
    {
        m_rangeAddresses[i].Alloc(4);
        m_rangeAddresses[i].Write(0, abZero, 4);
        m_rangeAddresses[i].SetLength(4);
        m_rangeMasks[i].Alloc(4);
        m_rangeMasks[i].Write(0, abZero, 4);
        m_rangeMasks[i].SetLength(4);
    }
}
