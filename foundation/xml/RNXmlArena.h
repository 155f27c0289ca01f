// CRNXmlArena, the memory of one XML document: pages for its nodes and loaded texts, and its interned names.
#pragma once

#include "RNTypes.h"

#include <cstddef>
#include <cstring>

class CRNXmlName;

// Nodes are carved from pages; a destroyed node's block goes onto a free list of its size
// for the next node, and texts copied by the loader stay until the arena is reset. Every
// node counts as a reference, and so does the document, so an arena lives as long as the
// last of them; it is reset (its pages kept for the next load) only when the document
// holds the last reference. Failed allocations throw ERNMemoryAllocException.
class CRNXmlArena
{
public:
    // A new arena with the caller's reference.
    static CRNXmlArena* Create();

    void AddRef() { ++m_nRefs; }
    void Release()
    {
        if (--m_nRefs == 0)
            delete this;
    }
    // True when nothing but the one reference of its document is left.
    bool IsIdle() const { return m_nRefs == 1; }
    // Forgets every block and name; only while idle.
    void Reset();

    // The nodes the loader put into its document's tree, and whether anything has changed
    // since: a tree as loaded holds nothing of the heap, so it can go with the pages at once.
    void NoteChange() { m_bChanged = true; }
    void NoteLoad()
    {
        m_nTreeNodes = 0;
        m_bChanged = false;
    }
    void CountTreeNode() { ++m_nTreeNodes; }
    // True when the loaded tree is all that lives of the arena and nothing changed it.
    bool HoldsOnlyTheLoadedTree() const { return !m_bChanged && m_nRefs - 1 == m_nTreeNodes; }
    // The loaded tree goes without its nodes' destructors; the arena is idle after it.
    void DropLoadedTree()
    {
        m_nRefs = 1;
        Reset();
    }

    // A block for a node, with a reference for it; FreeNode takes both back.
    void* AllocateNode(size_t nSize)
    {
        nSize = roundUp(nSize);
        size_t nClass = nSize / kAlign;
        void* p;
        if (nClass < kFreeClasses && m_freeLists[nClass] != nullptr)
        {
            FreeBlock* pFree = m_freeLists[nClass];
            m_freeLists[nClass] = pFree->pNext;
            p = pFree;
        }
        else
            p = allocate(nSize);
        ++m_nRefs;
        return p;
    }
    void FreeNode(void* pBlock, size_t nSize);
    // A NUL-terminated copy of the bytes.
    const char* CopyText(const char* pBytes, RN_LONG nLength)
    {
        size_t n = nLength > 0 ? static_cast<size_t>(nLength) : 0;
        char* p = static_cast<char*>(allocate(n + 1));
        // Most values are short: a loop does them without a call.
        if (n <= 16)
        {
            for (size_t i = 0; i < n; ++i)
                p[i] = pBytes[i];
        }
        else
            memcpy(p, pBytes, n);
        p[n] = 0;
        return p;
    }
    // The one shared name of that spelling.
    CRNXmlName* Intern(const char* pBytes, RN_LONG nLength);

    CRNXmlArena(const CRNXmlArena&) = delete;
    CRNXmlArena& operator=(const CRNXmlArena&) = delete;

private:
    struct Page
    {
        Page* pNext;
        size_t nSize; // usable bytes after this header
    };
    struct FreeBlock
    {
        FreeBlock* pNext;
    };
    static const size_t kAlign = 8;
    static const size_t kFreeClasses = 40; // free lists for blocks of up to 320 bytes

    CRNXmlArena();
    ~CRNXmlArena();

    static size_t roundUp(size_t nSize) { return (nSize + kAlign - 1) & ~(kAlign - 1); }
    void* allocate(size_t nSize)
    {
        nSize = roundUp(nSize);
        if (static_cast<size_t>(m_pLimit - m_pCursor) >= nSize)
        {
            void* p = m_pCursor;
            m_pCursor += nSize;
            return p;
        }
        return allocateSlow(nSize);
    }
    void* allocateSlow(size_t nSize);
    void releasePages(Page* pKeep);
    void destroyNames();
    void growTable();

    RN_LONG m_nRefs;
    RN_LONG m_nTreeNodes;
    bool m_bChanged;
    Page* m_pPages; // the current page first
    char* m_pCursor;
    char* m_pLimit;
    size_t m_nNextPageSize;
    FreeBlock* m_freeLists[kFreeClasses];
    CRNXmlName** m_pNames; // open addressing, a power of two long
    size_t m_nNameCapacity;
    size_t m_nNameCount;
};
