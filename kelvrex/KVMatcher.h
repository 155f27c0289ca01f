// CKVMatcher, which tells whether a whole text matches a compiled program.
#pragma once

#include "KVProgram.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

// A lazily built deterministic automaton over the program: each state is the set of
// instructions that are live between two bytes, made on first need and then looked up
// by byte. The work per text byte is bounded by the program's size, whatever the text;
// nothing recurses, and the memory held is bounded by a cap on the cached states.
class CKVMatcher
{
public:
    explicit CKVMatcher(const CKVProgram& program);

    bool Match(const unsigned char* pText, size_t nLength);

private:
    static const size_t MAX_STATES = 1024;

    struct SKVState
    {
        std::vector<int32_t> m_instructions; // sorted
        int32_t m_next[256];                 // -1 until known
        int8_t m_nAccept;                    // -1 until known, else whether the text may end here
    };

    struct SKVKeyHash
    {
        size_t operator()(const std::vector<int32_t>& key) const;
    };

    // The instructions reached from the seeds without consuming a byte, in m_closure.
    void closure(const std::vector<int32_t>& seeds, bool bAtBegin, bool bAtEnd);
    int32_t stateFor();
    int32_t step(int32_t nState, unsigned char c);
    bool accepts(int32_t nState, bool bEmptyText);

    const CKVProgram& m_program;
    std::vector<SKVState> m_states;
    std::unordered_map<std::vector<int32_t>, int32_t, SKVKeyHash> m_index;
    std::vector<uint32_t> m_mark; // per instruction: the closure run that last reached it
    uint32_t m_nRun;
    std::vector<int32_t> m_stack;
    std::vector<int32_t> m_closure;
    std::vector<int32_t> m_seeds;
    bool m_bFlushed;
};
