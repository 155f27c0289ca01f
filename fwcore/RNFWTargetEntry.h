// CRNFWTargetEntry, the target of a core query, or one unicast range in list form.
#pragma once

#include "RNString.h"

struct CRNFWTargetEntry
{
    // IPv4 address of the target; for a unicast entry the range's network address.
    CRNString m_strAddress;
    // Empty for a target; the subnet mask of a unicast entry.
    CRNString m_strMask;
    // Twelve hexadecimal digits in the caller's letter case, or empty.
    CRNString m_strMacAddress;
    CRNFWTargetEntry* m_pNext = nullptr;
};
