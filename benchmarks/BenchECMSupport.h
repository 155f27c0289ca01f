// Common parts of the manager's benchmarks: a manager without the callback pause, a user counting reports.
#pragma once

#include "RNECM.h"
#include "RNECMCallbackIF.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

// The manager with its callback pause taken out, so that what is measured is the work per
// answer (the pause is a fixed 5 ms per record by design: a thousand devices, three records
// each, would take 15 s of pauses).
class CBenchECM : public CRNECM
{
public:
    void dispatchCallbackLoop() override
    {
        while (!IsRequestEnd())
            GetApi()->DispatchCallback(2);
    }
};

// Counts the NIFs reported to the user and notes when the first and the last came.
class CBenchUser : public IRNECMCallbackIF
{
public:
    typedef std::chrono::steady_clock Clock;

    void OnProbe(CRNECMNIFInfo*, bool, bool) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_last = Clock::now();
        if (m_nReported++ == 0)
            m_first = m_last;
        m_changed.notify_all();
    }
    // Waits until that many are reported; false after a minute.
    bool WaitFor(long nCount)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(60), [&] { return m_nReported >= nCount; });
    }
    void Reset()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_nReported = 0;
    }
    // Seconds from the first report to the last, per gap between two.
    double Pace()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_nReported > 1 ? std::chrono::duration<double>(m_last - m_first).count() / (m_nReported - 1)
                               : 0;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    long m_nReported = 0;
    Clock::time_point m_first;
    Clock::time_point m_last;
};
