// RegexMatch, the one export of the Kelvrex library.
#include "Kelvrex.h"

#include "KVCache.h"

#include <cstring>

extern "C" bool KELVREX_CALL RegexMatch(const char* szPattern, const char* szText)
{
    if (szPattern == nullptr || szText == nullptr)
    {
        return false;
    }
    // No exception may cross the C boundary; running out of memory answers false.
    try
    {
        return CKVCache::Match(szPattern, reinterpret_cast<const unsigned char*>(szText),
                               std::strlen(szText));
    }
    catch (...)
    {
        return false;
    }
}
