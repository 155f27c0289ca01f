// CKVMatcher: subset construction on demand over the program's instructions.
#include "KVMatcher.h"

#include <algorithm>

CKVMatcher::CKVMatcher(const CKVProgram& program)
    : m_program(program), m_nClasses(0), m_nMaxStates(0), m_nStored(0), m_nStart(-1), m_nDead(-1),
      m_bFlushed(false), m_mark(static_cast<size_t>(program.GetSize()), 0), m_nRun(0)
{
    makeByteClasses();
    m_nMaxStates = std::max<size_t>(16, MAX_TABLE_ENTRIES / static_cast<size_t>(m_nClasses));
}

// Splits the 256 byte values into classes such that every set of the program holds
// either all or none of the bytes of a class.
void CKVMatcher::makeByteClasses()
{
    std::vector<bool> seen(m_program.GetSetCount(), false);
    int32_t classOf[256] = {};
    int32_t nClasses = 1;
    for (int32_t nPc = 0; nPc < m_program.GetSize(); ++nPc)
    {
        const SKVInstruction& inst = m_program.At(nPc);
        if (inst.m_eOp != KV_OP_SET || seen[static_cast<size_t>(inst.m_nX)])
        {
            continue;
        }
        seen[static_cast<size_t>(inst.m_nX)] = true;
        const KVByteSet& set = m_program.GetSet(inst.m_nX);
        // Each class splits into its members inside and outside the set; then the
        // classes are numbered densely again, in the order of their first byte.
        int32_t inside[256];
        std::fill(std::begin(inside), std::end(inside), -1);
        int32_t nSplit = nClasses;
        for (int c = 0; c < 256; ++c)
        {
            if (set.test(static_cast<size_t>(c)))
            {
                int32_t& nInside = inside[classOf[c]];
                nInside = nInside < 0 ? nSplit++ : nInside;
                classOf[c] = nInside;
            }
        }
        int32_t renumber[512];
        std::fill(std::begin(renumber), std::end(renumber), -1);
        nClasses = 0;
        for (int32_t& nClass : classOf)
        {
            int32_t& nNew = renumber[nClass];
            nNew = nNew < 0 ? nClasses++ : nNew;
            nClass = nNew;
        }
    }
    for (int c = 0; c < 256; ++c)
    {
        m_classOf[c] = static_cast<uint8_t>(classOf[c]);
    }
    m_nClasses = nClasses;
}

size_t CKVMatcher::SKVKeyHash::operator()(const std::vector<int32_t>& key) const
{
    uint64_t nHash = 1469598103934665603ull;
    for (int32_t n : key)
    {
        nHash = (nHash ^ static_cast<uint32_t>(n)) * 1099511628211ull;
    }
    return static_cast<size_t>(nHash ^ (nHash >> 32));
}

void CKVMatcher::closure(const std::vector<int32_t>& seeds, bool bAtBegin, bool bAtEnd)
{
    if (++m_nRun == 0)
    {
        std::fill(m_mark.begin(), m_mark.end(), 0);
        m_nRun = 1;
    }
    m_closure.clear();
    m_stack.assign(seeds.rbegin(), seeds.rend());
    while (!m_stack.empty())
    {
        int32_t nPc = m_stack.back();
        m_stack.pop_back();
        if (m_mark[nPc] == m_nRun)
        {
            continue;
        }
        m_mark[nPc] = m_nRun;
        const SKVInstruction& inst = m_program.At(nPc);
        switch (inst.m_eOp)
        {
            case KV_OP_SPLIT:
                m_stack.push_back(inst.m_nY);
                m_stack.push_back(inst.m_nX);
                break;
            case KV_OP_JUMP:
                m_stack.push_back(inst.m_nX);
                break;
            case KV_OP_BEGIN:
                if (bAtBegin)
                {
                    m_stack.push_back(nPc + 1);
                }
                break;
            case KV_OP_END:
                // Between bytes the end is not reached: the assertion stays live until
                // the text is known to end.
                if (bAtEnd)
                {
                    m_stack.push_back(nPc + 1);
                }
                else
                {
                    m_closure.push_back(nPc);
                }
                break;
            case KV_OP_SET:
            case KV_OP_MATCH:
                m_closure.push_back(nPc);
                break;
        }
    }
    std::sort(m_closure.begin(), m_closure.end());
}

void CKVMatcher::flush()
{
    m_stateSets.clear();
    m_rows.clear();
    m_accept.clear();
    m_index.clear();
    m_nStored = 0;
    m_nStart = -1;
    m_nDead = -1;
    m_bFlushed = true;
}

int32_t CKVMatcher::stateFor()
{
    m_bFlushed = false;
    auto found = m_index.find(m_closure);
    if (found != m_index.end())
    {
        return found->second;
    }
    if (m_stateSets.size() >= m_nMaxStates || m_nStored + m_closure.size() > MAX_STORED_INSTRUCTIONS)
    {
        flush();
    }
    int32_t nId = static_cast<int32_t>(m_stateSets.size());
    // The map's keys do not move while they are in it: the state refers to its key.
    m_stateSets.push_back(&m_index.emplace(m_closure, nId).first->first);
    m_nStored += m_closure.size();
    const size_t nEntries = static_cast<size_t>(m_nClasses) + 1;
    m_rows.emplace_back(new uintptr_t[nEntries]());
    m_rows.back()[0] = static_cast<uintptr_t>(nId);
    m_accept.push_back(-1);
    if (m_closure.empty())
    {
        m_nDead = nId;
    }
    return nId;
}

int32_t CKVMatcher::startState()
{
    if (m_nStart < 0)
    {
        m_seeds.assign(1, 0);
        closure(m_seeds, true, false);
        m_nStart = stateFor();
    }
    return m_nStart;
}

int32_t CKVMatcher::step(int32_t nState, unsigned char c)
{
    m_seeds.clear();
    for (int32_t nPc : *m_stateSets[static_cast<size_t>(nState)])
    {
        const SKVInstruction& inst = m_program.At(nPc);
        if (inst.m_eOp == KV_OP_SET && m_program.GetSet(inst.m_nX).test(c))
        {
            m_seeds.push_back(nPc + 1);
        }
    }
    closure(m_seeds, false, false);
    int32_t nNext = stateFor();
    // After a flush the old state is gone and needs no link.
    if (!m_bFlushed)
    {
        rowOf(nState)[m_classOf[c]] = reinterpret_cast<uintptr_t>(rowOf(nNext));
    }
    return nNext;
}

bool CKVMatcher::accepts(int32_t nState, bool bEmptyText)
{
    // The pending end assertions now hold; a begin assertion holds only for an empty
    // text, whose answer is therefore not kept with the state.
    int8_t& nAccept = m_accept[static_cast<size_t>(nState)];
    if (nAccept < 0 || bEmptyText)
    {
        closure(*m_stateSets[static_cast<size_t>(nState)], bEmptyText, true);
        bool bMatch = false;
        for (int32_t nPc : m_closure)
        {
            bMatch = bMatch || m_program.At(nPc).m_eOp == KV_OP_MATCH;
        }
        if (bEmptyText)
        {
            return bMatch;
        }
        nAccept = bMatch ? 1 : 0;
    }
    return nAccept == 1;
}

bool CKVMatcher::Match(const unsigned char* pText, size_t nLength)
{
    int32_t nState = startState();
    if (nLength == 0)
    {
        return accepts(nState, true);
    }
    // Known transitions cost one load each: the row of the next state is read from the
    // row of this one.
    const uint8_t* const pClassOf = m_classOf;
    const uintptr_t* pRow = rowOf(nState);
    const uintptr_t* pDead = m_nDead >= 0 ? rowOf(m_nDead) : nullptr;
    for (size_t i = 0; i < nLength; ++i)
    {
        const uintptr_t nNext = pRow[pClassOf[pText[i]]];
        if (nNext != 0)
        {
            pRow = reinterpret_cast<const uintptr_t*>(nNext);
        }
        else
        {
            pRow = rowOf(step(stateOf(pRow), pText[i]));
            pDead = m_nDead >= 0 ? rowOf(m_nDead) : nullptr;
        }
        if (pRow == pDead)
        {
            return false; // no instruction can consume anything any more
        }
    }
    return accepts(stateOf(pRow), false);
}
