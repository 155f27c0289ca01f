// Test helper: the pieces that RNTestProcess and RNTestConnection share to read lines with a time-out.
#pragma once

#include <chrono>
#include <string>

namespace rntestlines
{
// The milliseconds until the deadline, 0 when it has passed.
inline int MillisecondsLeft(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Takes the first whole line (without its line end) out of what was received so far.
inline bool TakeLine(std::string& strPending, std::string& strLine)
{
    const size_t nEnd = strPending.find('\n');
    if (nEnd == std::string::npos)
        return false;
    strLine = strPending.substr(0, nEnd);
    strPending.erase(0, nEnd + 1);
    return true;
}
} // namespace rntestlines
