// The export of the Kelvrex library: whole-text regular-expression matching.
#pragma once

#ifdef _WIN32
#define KELVREX_EXPORT __declspec(dllexport)
#define KELVREX_CALL __cdecl
#else
#define KELVREX_EXPORT __attribute__((visibility("default")))
#define KELVREX_CALL
#endif

// True when the whole NUL-terminated text matches the NUL-terminated pattern (dialect
// in KVCompiler.h), case-sensitively and byte by byte. A null argument, a malformed
// pattern or one too large to compile answers false.
extern "C" KELVREX_EXPORT bool KELVREX_CALL RegexMatch(const char* szPattern, const char* szText);
