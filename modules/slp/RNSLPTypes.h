// Module id, sizes and shared constants of the SLP module.
#pragma once

#include "RNCMTypes.h"

// The module id of the module library, the instance, the definitions, the packet and the replies.
#define RN_MODULE_SLP "RNMDSLP"

// The fixed part of every SLPv2 header, before the language tag.
const int RNSLP_HEADER_FIXED = 14;
// SLPv2 function ids of the two messages the module speaks.
const int RNSLP_FUNCTION_ATTRRQST = 6;
const int RNSLP_FUNCTION_ATTRRPLY = 7;
// The R flag (request multicast), the only flag a request carries.
const int RNSLP_FLAG_REQUEST_MCAST = 0x20;
// The packet size when the define data names none.
const int RNSLP_DEFAULT_PACKET_SIZE = 1400;

// The value type of an expected reply attribute, chosen by the "type" text of its "Attr" element.
enum RNSLPAttrType : int32_t
{
    RNSLP_ATTR_NONE = -1,
    RNSLP_ATTR_BOOLEAN = 0,
    RNSLP_ATTR_INTEGER = 1,
    RNSLP_ATTR_STRING = 2,
    RNSLP_ATTR_OPAQUE = 3,
    RNSLP_ATTR_HEXUINT32LE = 4,
    RNSLP_ATTR_HEXUINT32BE = 5,
};
