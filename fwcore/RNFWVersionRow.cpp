// CRNFWVersionRow: construction and freeing of a row list.
#include "RNFWVersionRow.h"

// Builds an unlinked, empty version row and frees whole lists through their head pointer, which
// ends up null.
CRNFWVersionRow::CRNFWVersionRow()
    : isRnsp(false), deviceVersionFound(false), compare(false), id(0), next(nullptr), previous(nullptr)
{
}

void CRNFWVersionRow::FreeList(CRNFWVersionRow** ppHead)
{
    if (ppHead == nullptr)
        return;
    CRNFWVersionRow* pRow = *ppHead;
    while (pRow != nullptr)
    {
        // The link must be read before the row is deleted.
        CRNFWVersionRow* pNext = pRow->next;
        delete pRow;
        pRow = pNext;
    }
    *ppHead = nullptr;
}
