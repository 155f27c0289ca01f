// C-runtime wrappers common to every build.
#include "RNStd.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Forwards C-runtime calls under the framework's own names; RNStdSprintf reaches the runtime
// through RNStdVsprintf, while the bounded formatter and the source-name helper add rules of their
// own.
void* RNStdMemset(void* pTarget, int nValue, size_t nCount)
{
    return memset(pTarget, nValue, nCount);
}

void* RNStdMemcpy(void* pTarget, const void* pSource, size_t nCount)
{
    return memcpy(pTarget, pSource, nCount);
}

int RNStdMemcmp(const void* pLeft, const void* pRight, size_t nCount)
{
    return memcmp(pLeft, pRight, nCount);
}

const void* RNStdMemchr(const void* pData, int nValue, size_t nCount)
{
    return memchr(pData, nValue, nCount);
}

int RNStdSprintf(char* pBuffer, const char* szFormat, ...)
{
    va_list args;
    va_start(args, szFormat);
    int n = RNStdVsprintf(pBuffer, szFormat, args);
    va_end(args);
    return n;
}

int RNStdVsprintf(char* pBuffer, const char* szFormat, va_list args)
{
    return vsprintf(pBuffer, szFormat, args);
}

int RNStdVsnprintf(char* pBuffer, size_t nCount, const char* szFormat, va_list args)
{
    if (nCount == 0)
        return -1;
    int n = vsnprintf(pBuffer, nCount, szFormat, args);
    // vsnprintf answers the length the whole text needs, without the terminator: with nCount 8 a
    // text of 7 bytes fits and one of 8 gives -1.
    if (n < 0 || static_cast<size_t>(n) >= nCount)
        return -1;
    return n;
}

int RNStdAtoi(const char* szText)
{
    return atoi(szText);
}

const char* RNSourceBaseName(const char* szPath, int* pnLength)
{
    if (szPath == nullptr)
    {
        *pnLength = 0;
        return "";
    }
    const char* start = szPath;
    for (const char* p = szPath; *p; ++p)
    {
        if (*p == '/' || *p == '\\')
            start = p + 1;
    }
    // Searching from the file name ignores dots in directories, and only the last extension goes:
    // "x.tar.gz" gives length 5. The result points into szPath and is not terminated there.
    const char* dot = strrchr(start, '.');
    *pnLength = static_cast<int>(dot != nullptr ? dot - start : strlen(start));
    return start;
}
