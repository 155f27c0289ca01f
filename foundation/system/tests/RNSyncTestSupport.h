// Helper of the lock tests: another thread that takes a sync once and says so.
#pragma once

#include "RNThreadSync.h"

#include <atomic>
#include <thread>

// Starts a thread that enters the sync, sets bTaken and leaves it again.
inline std::thread TakeInOtherThread(CRNThreadSync& sync, std::atomic<bool>& bTaken)
{
    return std::thread(
        [&sync, &bTaken]
        {
            sync.Lock();
            bTaken = true;
            sync.Unlock();
        });
}
