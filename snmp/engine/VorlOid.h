// CVorlOid, conversions between dotted OID texts and arrays of arcs.
#pragma once

#include <cstdint>
#include <string>

#include "VorlResult.h"

class CVorlOid
{
public:
    static VorlResult ToString(const uint32_t* pArcs, int32_t nCount, std::string* pOut);
    static int32_t ArcCount(const char* szText);
    // Fills the arcs of a dotted text. A character other than a digit or ".", or an arc
    // beyond 32 bits, marks the text bad (8600); every arc is stored all the same.
    static VorlResult FromString(const char* szText, uint32_t* pArcs, int32_t nCapacity);
    // Orders two dotted texts arc by arc (a prefix comes first): -1, 0 or 1.
    static int Compare(const std::string& strLeft, const std::string& strRight);
};
