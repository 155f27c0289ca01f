// CRNStreamCollection, streams that a caller hands to a function call.
#pragma once

#include <vector>

class IRNStream;

// The framework only carries the pointer through the call's parameters; the streams
// stay their owner's.
class CRNStreamCollection
{
public:
    virtual ~CRNStreamCollection() {}
    virtual void Add(IRNStream* pStream) { m_streams.push_back(pStream); }
    virtual int GetCount() const { return static_cast<int>(m_streams.size()); }
    // Null for an index outside the collection.
    virtual IRNStream* GetAt(int nIndex) const
    {
        return nIndex >= 0 && nIndex < GetCount() ? m_streams[static_cast<size_t>(nIndex)] : nullptr;
    }

private:
    std::vector<IRNStream*> m_streams;
};
