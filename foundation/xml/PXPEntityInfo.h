// PXP_EntityInfo, one entry of the XML pull parser's declared-entity table.
#pragma once

#include "PXPObject.h"

// The document type declaration is skipped whole, so no entry is ever filled; the
// table only takes its place in the parser's buffers.
class PXP_EntityInfo : public PXP_Object
{
public:
    PXP_EntityInfo() : pszName(nullptr), pszText(nullptr) {}

    const char* pszName;
    const char* pszText;
};
