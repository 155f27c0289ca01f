// Test helper: how long a test waits for what must happen, and a wait for a condition.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

// The bound, in milliseconds, of a wait for an event that must come (a report, a call, a
// simulator's ready line or answer). Such a wait ends when the event comes and costs nothing
// then, so the bound is generous enough for a busy machine: the build's RN_TEST_EVENT_TIMEOUT
// (30 s, longer under the sanitizers), or the environment's RN_TEST_EVENT_TIMEOUT where that
// is set, times the environment's RN_TEST_WAIT_SCALE (a whole number, 1 when unset) where
// every process start takes seconds (the emulated guest of tools/win32-guest); at most a day.
// A wait that shows that something does not happen keeps a short bound of its own.
int RNTestEventTimeout();

// How many times longer every wait of the tests is: the environment's RN_TEST_WAIT_SCALE (a
// whole number), 1 when unset. A short bound of a test's own that stands for replies that
// must come as well (a device's silence) is this much longer too.
int RNTestWaitScale();

// The most, in milliseconds, that a busy machine may delay a call that ends on its own beyond
// the time it waits (its wake-ups, the threads it joins, Wine's server): 2 s, times the
// build's factor under the sanitizers and RNTestWaitScale(). An upper bound of a call's time
// adds it; a test that shows that a call does not wait once more, or for what it should not,
// chooses its times so that the longer wait lies beyond it.
int RNTestLateness();

// Polls the condition every millisecond until it holds or the time is over; whether it held.
inline bool RNTestWaitUntil(const std::function<bool()>& condition, int nMilliseconds = RNTestEventTimeout())
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMilliseconds);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
