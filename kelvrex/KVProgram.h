// CKVProgram, the compiled form of a pattern: byte-set, branch and assertion instructions.
#pragma once

#include <bitset>
#include <cstdint>
#include <vector>

enum KV_OP : uint8_t
{
    KV_OP_SET,   // consumes one byte that lies in set m_nX
    KV_OP_SPLIT, // continues at m_nX and at m_nY
    KV_OP_JUMP,  // continues at m_nX
    KV_OP_BEGIN, // holds only at the start of the text
    KV_OP_END,   // holds only at the end of the text
    KV_OP_MATCH, // the whole pattern has matched
};

struct SKVInstruction
{
    KV_OP m_eOp;
    int32_t m_nX;
    int32_t m_nY;
};

typedef std::bitset<256> KVByteSet;

class CKVProgram
{
public:
    // Patterns whose expansion needs more instructions than this are refused.
    static const int32_t MAX_INSTRUCTIONS = 100000;

    CKVProgram();

    // Appends an instruction and answers its index, or -1 once the program is too large
    // (it then stays too large: IsTooLarge answers true).
    int32_t Add(KV_OP eOp, int32_t nX = 0, int32_t nY = 0);
    int32_t AddSet(const KVByteSet& set);
    // The index of a set that holds only the given byte, shared by every literal of that byte.
    int32_t LiteralSet(uint8_t nByte);

    int32_t GetSize() const { return static_cast<int32_t>(m_instructions.size()); }
    bool IsTooLarge() const { return m_bTooLarge; }
    SKVInstruction& At(int32_t nIndex) { return m_instructions[nIndex]; }
    const SKVInstruction& At(int32_t nIndex) const { return m_instructions[nIndex]; }
    const KVByteSet& GetSet(int32_t nIndex) const { return m_sets[nIndex]; }
    size_t GetSetCount() const { return m_sets.size(); }

private:
    std::vector<SKVInstruction> m_instructions;
    std::vector<KVByteSet> m_sets;
    int32_t m_literalSets[256];
    bool m_bTooLarge;
};
