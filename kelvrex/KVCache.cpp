// CKVCache: a short list of compiled patterns under a mutex, most recently used last.
#include "KVCache.h"

#include "KVCompiler.h"
#include "KVMatcher.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace
{

// Match takes the pattern's entry out of the shared vector, or compiles a new one, matches with no
// lock held, and then puts the entry at the end. While an entry is out, a second thread with the
// same pattern builds its own, so the vector can hold duplicates.
struct SKVEntry
{
    explicit SKVEntry(const char* szPattern) : m_strPattern(szPattern)
    {
        m_bValid = CKVCompiler::Compile(szPattern, m_program);
        if (m_bValid)
        {
            m_pMatcher.reset(new CKVMatcher(m_program));
        }
    }

    std::string m_strPattern;
    CKVProgram m_program;
    // A refused pattern is kept too, so asking for it again skips the parse.
    bool m_bValid;
    // The matcher refers to m_program, so the two share one heap entry, whose address stays fixed
    // while its unique_ptr moves.
    std::unique_ptr<CKVMatcher> m_pMatcher;
};

const size_t MAX_ENTRIES = 8;
// Larger programs are not kept: their memory would stay held between calls.
const int32_t MAX_KEPT_INSTRUCTIONS = 10000;

std::mutex s_lock;
std::vector<std::unique_ptr<SKVEntry>> s_entries;

std::unique_ptr<SKVEntry> takeEntry(const char* szPattern)
{
    std::lock_guard<std::mutex> guard(s_lock);
    for (auto it = s_entries.begin(); it != s_entries.end(); ++it)
    {
        if ((*it)->m_strPattern == szPattern)
        {
            std::unique_ptr<SKVEntry> pEntry = std::move(*it);
            s_entries.erase(it);
            return pEntry;
        }
    }
    return nullptr;
}

void returnEntry(std::unique_ptr<SKVEntry> pEntry)
{
    if (pEntry->m_program.GetSize() > MAX_KEPT_INSTRUCTIONS)
    {
        return;
    }
    std::lock_guard<std::mutex> guard(s_lock);
    if (s_entries.size() >= MAX_ENTRIES)
    {
        // The front entry is the one returned longest ago.
        s_entries.erase(s_entries.begin());
    }
    s_entries.push_back(std::move(pEntry));
}

} // namespace

bool CKVCache::Match(const char* szPattern, const unsigned char* pText, size_t nLength)
{
    std::unique_ptr<SKVEntry> pEntry = takeEntry(szPattern);
    if (pEntry == nullptr)
    {
        pEntry.reset(new SKVEntry(szPattern));
    }
    bool bMatch = pEntry->m_bValid && pEntry->m_pMatcher->Match(pText, nLength);
    returnEntry(std::move(pEntry));
    return bMatch;
}
