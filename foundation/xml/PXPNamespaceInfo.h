// PXP_NamespaceInfo, one namespace declaration in scope of the XML pull parser.
#pragma once

#include "PXPObject.h"
#include "PXPTypes.h"

class PXP_NamespaceInfo : public PXP_Object
{
public:
    PXP_NamespaceInfo() : pszPrefix(nullptr), pszURI(szURI)
    {
        szPrefix[0] = 0;
        szURI[0] = 0;
    }

    char szPrefix[PXP_MAX_PREFIX + 1];
    char szURI[PXP_MAX_URI + 1];
    const char* pszPrefix; // null for a default declaration ("xmlns")
    const char* pszURI;
};
