// CRNFWVersionRow, one version row of a firmware part or package, element of a doubly linked row list.
#pragma once

#include "RNString.h"
#include "RNTypes.h"

// Rows are owned by whoever holds the list; FreeList deletes a whole list.
class CRNFWVersionRow
{
public:
    CRNFWVersionRow();

    // Deletes the row and every row after it, and sets the head to null; null does nothing.
    static void FreeList(CRNFWVersionRow** ppHead);

    // "COLUMN_PACKAGE", "COLUMN_FIRMWARE" or "COLUMN_OTHER".
    CRNString columnKind;
    CRNString type;
    CRNString packageVersion;
    CRNString deviceVersion;
    bool isRnsp;
    CRNString versionTemplate;
    CRNString name;
    CRNString packageVersionText;
    CRNString deviceVersionText;
    CRNString extra;
    bool deviceVersionFound;
    bool compare;
    // The part's block number, 0 for the package row; selects the version rule.
    RN_LONG id;
    CRNFWVersionRow* next;
    CRNFWVersionRow* previous;

    CRNFWVersionRow(const CRNFWVersionRow&) = delete;
    CRNFWVersionRow& operator=(const CRNFWVersionRow&) = delete;
};
