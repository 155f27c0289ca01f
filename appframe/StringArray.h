// CStringArray: an ordered, growable array of CString.
#pragma once

#include "FrameString.h"

#include <vector>

class CStringArray
{
public:
    int GetSize() const { return static_cast<int>(m_items.size()); }
    bool IsEmpty() const { return m_items.empty(); }
    // Appends and returns the new element's index.
    int Add(const CString& str);
    const CString& GetAt(int nIndex) const { return m_items.at(static_cast<size_t>(nIndex)); }
    const CString& operator[](int nIndex) const { return GetAt(nIndex); }
    void RemoveAll() { m_items.clear(); }

private:
    std::vector<CString> m_items;
};
