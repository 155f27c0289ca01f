// The document arena: bump allocation from growing pages, free lists by size, and the name table.
#include "RNXmlArena.h"

#include "RNException.h"
#include "RNXmlName.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
// Small documents (a property's XML value) stay small; large ones get pages that the heap
// still keeps for reuse instead of mapping them afresh every time.
const size_t kFirstPageSize = 2048;
// Page sizes double from 2048 up to this. A quarter of it, 16 KB, is also the largest request
// served from a shared page.
const size_t kMaxPageSize = 64 * 1024;

// Does not return, so callers may use their pointer right after the null test. A pointer is
// thrown, and handlers must catch it as one.
void throwMemory(int nLine)
{
    throw new ERNMemoryAllocException(RN_MODULE_STD, __FILE__, nLine);
}

// nAlign must be a power of two: 13 with 8 gives 20 & ~7 = 16.
size_t roundTo(size_t nSize, size_t nAlign)
{
    return (nSize + nAlign - 1) & ~(nAlign - 1);
}
} // namespace

// The new arena starts with one reference, which belongs to the caller.
CRNXmlArena* CRNXmlArena::Create()
{
    CRNXmlArena* pArena = new (std::nothrow) CRNXmlArena();
    if (pArena == nullptr)
        throwMemory(__LINE__);
    return pArena;
}

CRNXmlArena::CRNXmlArena()
    : m_nRefs(1), m_nTreeNodes(0), m_bChanged(true), m_pPages(nullptr), m_pCursor(nullptr), m_pLimit(nullptr),
      m_nNextPageSize(kFirstPageSize), m_freeLists(), m_pNames(nullptr), m_nNameCapacity(0), m_nNameCount(0)
{
}

// Names lie in the pages, so their destructors have to run before the pages are freed.
CRNXmlArena::~CRNXmlArena()
{
    destroyNames();
    free(m_pNames);
    releasePages(nullptr);
}

// Runs the destructors without freeing memory, and empties the table but keeps its capacity.
void CRNXmlArena::destroyNames()
{
    for (size_t i = 0; i < m_nNameCapacity; ++i)
    {
        if (m_pNames[i] != nullptr)
            m_pNames[i]->~CRNXmlName();
        m_pNames[i] = nullptr;
    }
    m_nNameCount = 0;
}

// Frees every page but pKeep, which is made empty for reuse; null frees them all.
void CRNXmlArena::releasePages(Page* pKeep)
{
    for (Page* p = m_pPages; p != nullptr;)
    {
        Page* pNext = p->pNext;
        if (p != pKeep)
            free(p);
        p = pNext;
    }
    m_pPages = pKeep;
    if (pKeep != nullptr)
    {
        pKeep->pNext = nullptr;
        m_pCursor = reinterpret_cast<char*>(pKeep + 1);
        m_pLimit = m_pCursor + pKeep->nSize;
    }
    else
        m_pCursor = m_pLimit = nullptr;
}

// Everything handed out before becomes invalid. The free lists must be cleared, as they point into
// memory that is freed or used anew.
void CRNXmlArena::Reset()
{
    m_nTreeNodes = 0;
    m_bChanged = true;
    destroyNames();
    memset(m_freeLists, 0, sizeof m_freeLists);
    // The current page is the largest; the next document starts in it.
    releasePages(m_pPages);
}

void* CRNXmlArena::allocateSlow(size_t nSize)
{
    size_t nHeader = roundTo(sizeof(Page), kAlign);
    if (nSize > kMaxPageSize / 4)
    {
        // A large text gets a block of its own behind the current page.
        Page* pBlock = static_cast<Page*>(malloc(nHeader + nSize));
        if (pBlock == nullptr)
            throwMemory(__LINE__);
        pBlock->nSize = nSize;
        if (m_pPages != nullptr)
        {
            // Linked second, so the current page stays at the head and its remaining room is still
            // used.
            pBlock->pNext = m_pPages->pNext;
            m_pPages->pNext = pBlock;
        }
        else
        {
            // Without a current page the block heads the list, used up.
            pBlock->pNext = nullptr;
            m_pPages = pBlock;
            m_pCursor = m_pLimit = reinterpret_cast<char*>(pBlock) + nHeader + nSize;
        }
        return reinterpret_cast<char*>(pBlock) + nHeader;
    }
    size_t nPage = m_nNextPageSize;
    // A request of 5000 with a next size of 2048 gets a page of 8192.
    while (nPage < nSize)
        nPage *= 2;
    Page* pPage = static_cast<Page*>(malloc(nHeader + nPage));
    if (pPage == nullptr)
        throwMemory(__LINE__);
    pPage->nSize = nPage;
    pPage->pNext = m_pPages;
    m_pPages = pPage;
    m_pCursor = reinterpret_cast<char*>(pPage) + nHeader;
    m_pLimit = m_pCursor + nPage;
    if (m_nNextPageSize < kMaxPageSize)
        m_nNextPageSize *= 2;
    void* p = m_pCursor;
    m_pCursor += nSize;
    return p;
}

// The block must no longer be in use, since the list link overwrites its first bytes. Blocks too
// large for a list stay unused in their page until the pages are released.
void CRNXmlArena::FreeNode(void* pBlock, size_t nSize)
{
    size_t nClass = roundUp(nSize) / kAlign;
    if (pBlock != nullptr && nClass < kFreeClasses)
    {
        FreeBlock* pFree = static_cast<FreeBlock*>(pBlock);
        pFree->pNext = m_freeLists[nClass];
        m_freeLists[nClass] = pFree;
    }
    // Comes last, because the arena may not outlive it; a null block gives up its reference too.
    Release();
}

// The capacity stays a power of two, so the hash can be masked instead of divided. The old table
// is kept until the new one is filled, so a failed allocation loses nothing.
void CRNXmlArena::growTable()
{
    size_t nCapacity = m_nNameCapacity == 0 ? 64 : m_nNameCapacity * 2;
    CRNXmlName** pNames = static_cast<CRNXmlName**>(calloc(nCapacity, sizeof(CRNXmlName*)));
    if (pNames == nullptr)
        throwMemory(__LINE__);
    for (size_t i = 0; i < m_nNameCapacity; ++i)
    {
        CRNXmlName* pName = m_pNames[i];
        if (pName == nullptr)
            continue;
        size_t j = pName->GetHash() & (nCapacity - 1);
        while (pNames[j] != nullptr)
            j = (j + 1) & (nCapacity - 1);
        pNames[j] = pName;
    }
    free(m_pNames);
    m_pNames = pNames;
    m_nNameCapacity = nCapacity;
}

// Equal bytes give the same object within an arena. A negative length counts as empty.
CRNXmlName* CRNXmlArena::Intern(const char* pBytes, RN_LONG nLength)
{
    if (nLength < 0)
        nLength = 0;
    RN_ULONG nHash = CRNXmlName::Hash(pBytes, nLength);
    if (m_nNameCapacity > 0)
    {
        // Ends at a null slot, which exists because the table is never more than half full.
        for (size_t i = nHash & (m_nNameCapacity - 1);; i = (i + 1) & (m_nNameCapacity - 1))
        {
            CRNXmlName* pName = m_pNames[i];
            if (pName == nullptr)
                break;
            if (pName->GetHash() == nHash && pName->Equals(pBytes, nLength))
                return pName;
        }
    }
    // With 64 slots the 33rd name doubles the table: 33 * 2 is more than 64.
    if ((m_nNameCount + 1) * 2 > m_nNameCapacity)
        growTable();
    CRNXmlName* pName = new (allocate(sizeof(CRNXmlName))) CRNXmlName(pBytes, nLength, nHash, true);
    // The slot is looked for again, because growTable() may have moved everything.
    size_t i = nHash & (m_nNameCapacity - 1);
    while (m_pNames[i] != nullptr)
        i = (i + 1) & (m_nNameCapacity - 1);
    m_pNames[i] = pName;
    ++m_nNameCount;
    return pName;
}
