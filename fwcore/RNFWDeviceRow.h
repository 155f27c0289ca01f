// CRNFWDeviceRow, the network manager's record of one probed device.
#pragma once

#include "RNFWVersionRow.h"
#include "RNString.h"

// The version rows belong to the row until the application takes the list over (it then
// nulls the head); the destructor frees what is still held.
class CRNFWDeviceRow
{
public:
    CRNFWDeviceRow();
    ~CRNFWDeviceRow();

    bool m_bUpdatable;
    bool m_bAccepted;
    bool m_bWebAssist;
    bool m_bRawPortOff;
    CRNString m_strModelName;
    CRNString m_strIPAddress;
    CRNString m_strMacAddress;
    // A "COLUMN_VERSION_..." verdict, or empty.
    CRNString m_strColumn;
    CRNFWVersionRow* m_pVersionRows;

    CRNFWDeviceRow(const CRNFWDeviceRow&) = delete;
    CRNFWDeviceRow& operator=(const CRNFWDeviceRow&) = delete;
};
