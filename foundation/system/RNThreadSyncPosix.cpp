// CRNThreadSync over a recursive POSIX mutex.
#include "RNThreadSync.h"

#include <mutex>
#include <new>

namespace
{
// The recursive mutex lives in the object's own bytes, so each method reaches it through mutexOf,
// whose std::launder makes the pointer valid for the object placed there.
std::recursive_mutex* mutexOf(unsigned char* pStorage)
{
    return std::launder(reinterpret_cast<std::recursive_mutex*>(pStorage));
}
} // namespace

static_assert(sizeof(std::recursive_mutex) <= 64, "mutex does not fit its room");
static_assert(alignof(std::recursive_mutex) <= 8, "mutex needs a stricter alignment");

CRNThreadSync::CRNThreadSync()
{
    new (m_aSection) std::recursive_mutex();
}

CRNThreadSync::~CRNThreadSync()
{
    // Placement new has no matching delete, so the destructor is called by hand.
    mutexOf(m_aSection)->~recursive_mutex();
}

bool CRNThreadSync::Lock()
{
    mutexOf(m_aSection)->lock();
    return true;
}

bool CRNThreadSync::Unlock()
{
    mutexOf(m_aSection)->unlock();
    return true;
}
