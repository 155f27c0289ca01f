// CVorlOid: dotted text to arcs and back, and the order of OIDs.
#include "VorlOid.h"

#include <vector>

// Converts OIDs between dotted text and 32-bit arcs, and orders two dotted texts by arc value. The
// functions are static and keep no state. A caller sizes its buffer with ArcCount and passes it to
// FromString, which runs the same count again and refuses a smaller capacity before writing.
// ToString builds the text in a local string, so a refused call leaves the output untouched.
VorlResult CVorlOid::ToString(const uint32_t* pArcs, int32_t nCount, std::string* pOut)
{
    if (pArcs == nullptr || nCount <= 0 || pOut == nullptr)
        return VORL_BAD_PARAMETER;
    std::string text;
    for (int32_t i = 0; i < nCount; ++i)
    {
        if (i > 0)
            text.push_back('.');
        text += std::to_string(pArcs[i]);
    }
    *pOut = text;
    return VORL_OK;
}

// Counts dots plus one without looking at the other characters: "1.3.6" gives 3, and an empty text
// still gives 1, matching the single arc of 0 that FromString stores for it.
int32_t CVorlOid::ArcCount(const char* szText)
{
    if (szText == nullptr)
        return 0;
    int32_t nCount = 1;
    for (const char* p = szText; *p != '\0'; ++p)
        if (*p == '.')
            ++nCount;
    return nCount;
}

VorlResult CVorlOid::FromString(const char* szText, uint32_t* pArcs, int32_t nCapacity)
{
    if (pArcs == nullptr || szText == nullptr)
        return VORL_BAD_PARAMETER;
    int32_t nArcs = ArcCount(szText);
    if (nCapacity < nArcs)
        return VORL_BAD_PARAMETER;
    bool bBad = false;
    int32_t nIndex = 0;
    uint64_t nValue = 0;
    bool bOverflow = false;
    for (const char* p = szText;; ++p)
    {
        if (*p == '.' || *p == '\0')
        {
            // The closing '\0' ends an arc just as a dot does, so the last arc is stored before
            // the loop breaks. Two dots in a row store an arc of 0.
            pArcs[nIndex++] = static_cast<uint32_t>(nValue);
            nValue = 0;
            bOverflow = false;
            if (*p == '\0')
                break;
        }
        else if (*p >= '0' && *p <= '9')
        {
            if (!bOverflow)
            {
                // The 64-bit product cannot wrap, because nValue never exceeds 32 bits. For
                // 4294967296 the last step is refused, so the arc keeps 429496729 and its further
                // digits are skipped.
                uint64_t nNext = nValue * 10 + static_cast<uint64_t>(*p - '0');
                if (nNext > 0xFFFFFFFFu)
                {
                    bOverflow = true;
                    bBad = true;
                }
                else
                    nValue = nNext;
            }
        }
        else
            bBad = true;
    }
    return bBad ? VORL_INTERNAL_ERROR : VORL_OK;
}

// Walks both texts in step and compares numbers, not characters, so "1.3.6" sorts before "1.3.10".
// Leading zeros do not matter.
int CVorlOid::Compare(const std::string& strLeft, const std::string& strRight)
{
    const char* a = strLeft.c_str();
    const char* b = strRight.c_str();
    for (;;)
    {
        bool bEndA = *a == '\0';
        bool bEndB = *b == '\0';
        if (bEndA || bEndB)
            return bEndA && bEndB ? 0 : (bEndA ? -1 : 1);
        uint64_t nA = 0;
        uint64_t nB = 0;
        while (*a >= '0' && *a <= '9')
            nA = nA * 10 + static_cast<uint64_t>(*a++ - '0');
        while (*b >= '0' && *b <= '9')
            nB = nB * 10 + static_cast<uint64_t>(*b++ - '0');
        if (nA != nB)
            return nA < nB ? -1 : 1;
        // Steps over the separator, but not past the end, which the next round tests.
        if (*a != '\0')
            ++a;
        if (*b != '\0')
            ++b;
    }
}
