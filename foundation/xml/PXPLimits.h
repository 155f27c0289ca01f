// PXP_Limits, the capacities of the XML pull parser's buffers and tables.
#pragma once

#include "RNTypes.h"

struct PXP_Limits
{
    PXP_Limits();
    PXP_Limits(RN_LONG nText, RN_LONG nAttributes, RN_LONG nDepth, RN_LONG nInput, RN_LONG nNamespaces,
               RN_LONG nAttributeNames, RN_LONG nAttributeValues, RN_LONG nEntities);

    RN_LONG nTextBufferSize;           // bytes of one text, comment or CDATA chunk
    RN_LONG nMaxAttributes;            // attributes of one start tag
    RN_LONG nMaxDepth;                 // open elements
    RN_LONG nInputBufferSize;          // bytes read from the input at once
    RN_LONG nMaxNamespaces;            // namespace declarations in scope
    RN_LONG nAttributeNameBufferSize;  // all attribute names of one tag, terminators included
    RN_LONG nAttributeValueBufferSize; // all attribute values of one tag, terminators included
    RN_LONG nMaxEntities;              // capacity of the declared-entity table
};
