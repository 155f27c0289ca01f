// PXP_ElementInfo, one open element on the XML pull parser's stack.
#pragma once

#include "PXPNamespaceInfo.h"
#include "PXPObject.h"
#include "PXPTypes.h"

class PXP_ElementInfo : public PXP_Object
{
public:
    PXP_ElementInfo() : nNamespaceCount(0), pNamespace(nullptr) { szLocalName[0] = 0; }

    char szLocalName[PXP_MAX_LOCAL_NAME + 1];
    int nNamespaceCount;           // declarations its start tag made
    PXP_NamespaceInfo* pNamespace; // the declaration its prefix resolved to, or null
};
