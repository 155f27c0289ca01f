// RegexMatch, the one export of the Kelvrex library.
#include "Kelvrex.h"

#include "KVCompiler.h"
#include "KVMatcher.h"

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
        CKVProgram program;
        if (!CKVCompiler::Compile(szPattern, program))
        {
            return false;
        }
        CKVMatcher matcher(program);
        return matcher.Match(reinterpret_cast<const unsigned char*>(szText), std::strlen(szText));
    }
    catch (...)
    {
        return false;
    }
}
