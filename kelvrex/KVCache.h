// CKVCache, which keeps the compiled programs of recent patterns for the next calls.
#pragma once

#include <cstddef>

// Compiling a pattern and building its automaton costs more than matching a short text,
// and callers use a few patterns over and over. The cache holds a few patterns with their
// automata; a thread takes an entry out while it matches, so no two threads share one.
class CKVCache
{
public:
    // The answer of RegexMatch for the two non-null texts.
    static bool Match(const char* szPattern, const unsigned char* pText, size_t nLength);
};
