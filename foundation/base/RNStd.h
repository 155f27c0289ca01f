// Thin wrappers of C-runtime functions, used instead of calling the runtime directly.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <ctime>

void* RNStdMemset(void* pTarget, int nValue, size_t nCount);
void* RNStdMemcpy(void* pTarget, const void* pSource, size_t nCount);
int RNStdMemcmp(const void* pLeft, const void* pRight, size_t nCount);
// The first byte equal to nValue among nCount bytes; null when there is none.
const void* RNStdMemchr(const void* pData, int nValue, size_t nCount);
int RNStdSprintf(char* pBuffer, const char* szFormat, ...);
int RNStdVsprintf(char* pBuffer, const char* szFormat, va_list args);
// Formats at most nCount bytes; answers the length written, or -1 when the text did
// not fit (the buffer then holds the truncated text, always terminated).
int RNStdVsnprintf(char* pBuffer, size_t nCount, const char* szFormat, va_list args);
// Local broken-down time to a 64-bit count of seconds since 1970, -1 when it cannot be represented.
int64_t RNStdMktime(struct tm* pTime);
int RNStdAtoi(const char* szText);

// The file name of a source path without directory and extension ("a/b/RNThread.cpp"
// gives "RNThread"); answers its start and stores its length.
const char* RNSourceBaseName(const char* szPath, int* pnLength);
