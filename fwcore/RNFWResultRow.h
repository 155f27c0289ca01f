// CRNFWResultRow, the application's row of one device taken from the network manager.
#pragma once

#include "RNFWVersionRow.h"
#include "RNString.h"

// Element of the application's doubly linked result list. The version rows were taken
// over from the device row; the destructor frees what is still held.
class CRNFWResultRow
{
public:
    CRNFWResultRow();
    ~CRNFWResultRow();

    bool m_bSelected;
    bool m_bAccepted;
    bool m_bUpdatable;
    bool m_bWebAssist;
    CRNString m_strModelName;
    CRNString m_strIPAddress;
    CRNString m_strMacAddress;
    CRNString m_strColumn;
    CRNFWVersionRow* m_pVersionRows;
    // The password of the last password check of this device, sent by the update steps;
    // overwritten when the row goes.
    CRNString m_strPassword;
    CRNFWResultRow* m_pPrevious;
    CRNFWResultRow* m_pNext;

    CRNFWResultRow(const CRNFWResultRow&) = delete;
    CRNFWResultRow& operator=(const CRNFWResultRow&) = delete;
};
