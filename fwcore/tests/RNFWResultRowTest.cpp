// Tests of CRNFWResultRow: the password it keeps for the update steps is overwritten before its buffer is freed.
#include "RNFWResultRow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace
{
// The block the next array delete frees is copied here first, when it is the watched one.
const void* g_pWatched = nullptr;
size_t g_nWatched = 0;
std::string g_freedBytes;

void* allocate(size_t nSize)
{
    void* p = std::malloc(nSize == 0 ? 1 : nSize);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

void release(void* p)
{
    if (p != nullptr && p == g_pWatched)
    {
        g_freedBytes.assign(static_cast<const char*>(p), g_nWatched);
        g_pWatched = nullptr;
    }
    std::free(p);
}
} // namespace

// Strings keep their bytes in arrays: these replacements see each one as it is freed.
void* operator new[](size_t nSize) { return allocate(nSize); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete[](void* p, size_t) noexcept { release(p); }

namespace
{

TEST(RNFWResultRowTest, PasswordIsOverwrittenWhenTheRowGoes)
{
    const std::string strSecret = "admin1";
    CRNFWResultRow* pRow = new CRNFWResultRow();
    pRow->m_strPassword = CRNString(strSecret.c_str(), RN_ENCODING_UTF8);
    g_pWatched = pRow->m_strPassword.GetBuffer();
    g_nWatched = strSecret.size();
    delete pRow;
    ASSERT_EQ(nullptr, g_pWatched) << "the password's buffer was not freed";
    EXPECT_EQ(std::string(strSecret.size(), '\0'), g_freedBytes);
}

} // namespace
