// CRNFWDeviceRow: defaults and release of the rows still held.
#include "RNFWDeviceRow.h"

CRNFWDeviceRow::CRNFWDeviceRow()
    : m_bUpdatable(true), m_bAccepted(false), m_bWebAssist(false), m_bRawPortOff(false), m_pVersionRows(nullptr)
{
}

CRNFWDeviceRow::~CRNFWDeviceRow()
{
    CRNFWVersionRow::FreeList(&m_pVersionRows);
}
