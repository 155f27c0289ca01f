// PXP_AttributeInfo, one attribute of the start tag the XML pull parser stands on.
#pragma once

#include "PXPNamespaceInfo.h"
#include "PXPObject.h"

class PXP_AttributeInfo : public PXP_Object
{
public:
    PXP_AttributeInfo()
        : pszName(nullptr), nNameLength(0), pszValue(nullptr), bPrefixed(false), pNamespace(nullptr)
    {
    }

    char* pszName;   // in the name buffer: the full name, the local part once resolved
    int nNameLength; // of the full name
    char* pszValue;  // in the value buffer
    bool bPrefixed;  // the name carries a prefix to resolve
    PXP_NamespaceInfo* pNamespace;
};
