// TCCollection, the engine's ordered list of pointers; its users own the items.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Keeps items in a vector in the order they were added and reaches them by checked index. Removing
// or clearing drops the stored values only, so a derived list that owns its pointers has to delete
// the objects itself.
template <class T>
class TCCollection
{
public:
    virtual ~TCCollection() {}

    virtual void Add(T item) { m_items.push_back(item); }
    virtual T GetAt(int32_t nIndex) const
    {
        // An index out of range gives T(), which is null for pointers.
        return nIndex >= 0 && nIndex < static_cast<int32_t>(m_items.size()) ? m_items[static_cast<size_t>(nIndex)]
                                                                            : T();
    }
    virtual void RemoveAt(int32_t nIndex)
    {
        if (nIndex >= 0 && nIndex < static_cast<int32_t>(m_items.size()))
            m_items.erase(m_items.begin() + nIndex);
    }
    virtual void ClearItems() { m_items.clear(); }
    virtual int32_t GetCount() const { return static_cast<int32_t>(m_items.size()); }

protected:
    std::vector<T> m_items;
};
