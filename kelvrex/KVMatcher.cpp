// CKVMatcher: subset construction on demand over the program's instructions.
#include "KVMatcher.h"

#include <algorithm>

CKVMatcher::CKVMatcher(const CKVProgram& program)
    : m_program(program), m_mark(static_cast<size_t>(program.GetSize()), 0), m_nRun(0), m_bFlushed(false)
{
}

size_t CKVMatcher::SKVKeyHash::operator()(const std::vector<int32_t>& key) const
{
    size_t nHash = 1469598103934665603ull & static_cast<size_t>(-1);
    for (int32_t n : key)
    {
        nHash = (nHash ^ static_cast<uint32_t>(n)) * static_cast<size_t>(1099511628211ull);
    }
    return nHash;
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

// The state whose instruction set is m_closure, made when new. When the cache is full
// it is emptied first and m_bFlushed tells the caller that older ids are gone.
int32_t CKVMatcher::stateFor()
{
    m_bFlushed = false;
    auto found = m_index.find(m_closure);
    if (found != m_index.end())
    {
        return found->second;
    }
    if (m_states.size() >= MAX_STATES)
    {
        m_states.clear();
        m_index.clear();
        m_bFlushed = true;
    }
    SKVState state;
    state.m_instructions = m_closure;
    std::fill(std::begin(state.m_next), std::end(state.m_next), -1);
    state.m_nAccept = -1;
    m_states.push_back(std::move(state));
    int32_t nId = static_cast<int32_t>(m_states.size()) - 1;
    m_index.emplace(m_closure, nId);
    return nId;
}

int32_t CKVMatcher::step(int32_t nState, unsigned char c)
{
    int32_t nNext = m_states[nState].m_next[c];
    if (nNext >= 0)
    {
        return nNext;
    }
    m_seeds.clear();
    for (int32_t nPc : m_states[nState].m_instructions)
    {
        const SKVInstruction& inst = m_program.At(nPc);
        if (inst.m_eOp == KV_OP_SET && m_program.GetSet(inst.m_nX).test(c))
        {
            m_seeds.push_back(nPc + 1);
        }
    }
    closure(m_seeds, false, false);
    nNext = stateFor();
    if (!m_bFlushed)
    {
        m_states[nState].m_next[c] = nNext;
    }
    return nNext;
}

bool CKVMatcher::accepts(int32_t nState, bool bEmptyText)
{
    // The pending end assertions now hold; a begin assertion holds only for an empty
    // text, whose answer is therefore not kept with the state.
    SKVState& state = m_states[nState];
    if (state.m_nAccept < 0 || bEmptyText)
    {
        closure(state.m_instructions, bEmptyText, true);
        bool bMatch = false;
        for (int32_t nPc : m_closure)
        {
            bMatch = bMatch || m_program.At(nPc).m_eOp == KV_OP_MATCH;
        }
        if (bEmptyText)
        {
            return bMatch;
        }
        state.m_nAccept = bMatch ? 1 : 0;
    }
    return state.m_nAccept == 1;
}

bool CKVMatcher::Match(const unsigned char* pText, size_t nLength)
{
    m_closure.clear();
    m_seeds.assign(1, 0);
    closure(m_seeds, true, false);
    int32_t nState = stateFor();
    if (nLength == 0)
    {
        // The start state was built with the begin assertions passed; so is the end check.
        return accepts(nState, true);
    }
    for (size_t i = 0; i < nLength; ++i)
    {
        nState = step(nState, pText[i]);
        if (m_states[nState].m_instructions.empty())
        {
            return false; // dead: no instruction can consume anything any more
        }
    }
    return accepts(nState, false);
}
