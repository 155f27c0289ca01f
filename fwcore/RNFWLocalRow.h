// CRNFWLocalRow, the application's row of the device found on a USB port.
#pragma once

#include "RNFWVersionRow.h"
#include "RNString.h"

class CRNFWLocalRow
{
public:
    CRNFWLocalRow();
    ~CRNFWLocalRow();

    // A device with a model name, or one in its boot loader, was found.
    bool m_bFound;
    CRNString m_strModelName;
    CRNString m_strPortText;
    CRNString m_strColumn;
    CRNFWVersionRow* m_pVersionRows;

    CRNFWLocalRow(const CRNFWLocalRow&) = delete;
    CRNFWLocalRow& operator=(const CRNFWLocalRow&) = delete;
};
