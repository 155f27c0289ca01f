// CKVMatcher, which tells whether a whole text matches a compiled program.
#pragma once

#include "KVProgram.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

// A lazily built deterministic automaton over the program: each state is the set of
// instructions that are live between two bytes, made on first need and then looked up
// by the byte's class (bytes that no set of the program tells apart share a class). The
// work per text byte is bounded by the program's size, whatever the text; nothing
// recurses, and the memory held is bounded by a cap on the transition table. The states
// stay known across calls of Match, so a matcher kept for one pattern gets faster.
class CKVMatcher
{
public:
    explicit CKVMatcher(const CKVProgram& program);

    bool Match(const unsigned char* pText, size_t nLength);

private:
    // Caps of the transition table's entries and of the instruction indices held by all
    // states together; the states are dropped and made afresh when one is reached.
    static const size_t MAX_TABLE_ENTRIES = 1 << 15;
    static const size_t MAX_STORED_INSTRUCTIONS = 1 << 18;

    struct SKVKeyHash
    {
        size_t operator()(const std::vector<int32_t>& key) const;
    };

    void makeByteClasses();
    // The instructions reached from the seeds without consuming a byte, into m_closure.
    void closure(const std::vector<int32_t>& seeds, bool bAtBegin, bool bAtEnd);
    // The state of the instruction set in m_closure, made when new.
    int32_t stateFor();
    void flush();
    int32_t startState();
    int32_t step(int32_t nState, unsigned char c);
    bool accepts(int32_t nState, bool bEmptyText);
    // A state's row of transitions: per byte class the address of the next state's row,
    // 0 while unknown; the state's number stands just before the row.
    uintptr_t* rowOf(int32_t nState) { return m_rows[static_cast<size_t>(nState)].get() + 1; }
    static int32_t stateOf(const uintptr_t* pRow) { return static_cast<int32_t>(pRow[-1]); }

    const CKVProgram& m_program;
    uint8_t m_classOf[256];
    int32_t m_nClasses;
    size_t m_nMaxStates;

    std::vector<const std::vector<int32_t>*> m_stateSets; // sorted instruction indices, keys of m_index
    // The rows, which stay in place while their state lives, so that the matching loop
    // goes from row to row by one load per byte.
    std::vector<std::unique_ptr<uintptr_t[]>> m_rows;
    std::vector<int8_t> m_accept;                         // -1 unknown, else whether the text may end there
    std::unordered_map<std::vector<int32_t>, int32_t, SKVKeyHash> m_index;
    size_t m_nStored;
    int32_t m_nStart; // -1 until made
    int32_t m_nDead;  // the state with no instructions, -1 until made
    bool m_bFlushed;

    std::vector<uint32_t> m_mark; // per instruction: the closure run that last reached it
    uint32_t m_nRun;
    std::vector<int32_t> m_stack;
    std::vector<int32_t> m_closure;
    std::vector<int32_t> m_seeds;
};
