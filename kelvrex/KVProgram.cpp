// CKVProgram, the compiled form of a pattern.
#include "KVProgram.h"

// Builds up a pattern's instructions and byte sets, handing out indices into each list that stay
// valid because nothing is removed here; each byte's literal set is made on first use, -1 marking
// one not yet made.
CKVProgram::CKVProgram() : m_bTooLarge(false)
{
    for (int32_t& n : m_literalSets)
    {
        n = -1;
    }
}

int32_t CKVProgram::Add(KV_OP eOp, int32_t nX, int32_t nY)
{
    if (m_bTooLarge || GetSize() >= MAX_INSTRUCTIONS)
    {
        m_bTooLarge = true;
        return -1;
    }
    m_instructions.push_back(SKVInstruction{eOp, nX, nY});
    return GetSize() - 1;
}

int32_t CKVProgram::AddSet(const KVByteSet& set)
{
    m_sets.push_back(set);
    return static_cast<int32_t>(m_sets.size()) - 1;
}

int32_t CKVProgram::LiteralSet(uint8_t nByte)
{
    if (m_literalSets[nByte] < 0)
    {
        KVByteSet set;
        set.set(nByte);
        m_literalSets[nByte] = AddSet(set);
    }
    return m_literalSets[nByte];
}
