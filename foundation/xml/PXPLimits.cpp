// The default capacities of the XML pull parser.
#include "PXPLimits.h"

// Sets the capacities from which the parser sizes its buffers and tables, either to built-in
// defaults or to eight numbers from the caller; both constructors store the values unchecked, and
// PXP_Parser::SetLimits clamps them before it allocates.
PXP_Limits::PXP_Limits()
    : nTextBufferSize(250), nMaxAttributes(32), nMaxDepth(100), nInputBufferSize(4096), nMaxNamespaces(32),
      nAttributeNameBufferSize(512), nAttributeValueBufferSize(1024), nMaxEntities(10)
{
}

PXP_Limits::PXP_Limits(RN_LONG nText, RN_LONG nAttributes, RN_LONG nDepth, RN_LONG nInput,
                       RN_LONG nNamespaces, RN_LONG nAttributeNames, RN_LONG nAttributeValues,
                       RN_LONG nEntities)
    : nTextBufferSize(nText), nMaxAttributes(nAttributes), nMaxDepth(nDepth), nInputBufferSize(nInput),
      nMaxNamespaces(nNamespaces), nAttributeNameBufferSize(nAttributeNames),
      nAttributeValueBufferSize(nAttributeValues), nMaxEntities(nEntities)
{
}
