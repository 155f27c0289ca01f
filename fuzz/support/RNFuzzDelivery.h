// CRNFuzzDelivery, the tally of what a right device sent against what the code under test delivered, and the report of a failed property.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

// Ends the run as libFuzzer reports a crash, naming the property that failed.
[[noreturn]] inline void RNFuzzFault(const char* szWhat)
{
    fprintf(stderr, "property failed: %s\n", szWhat);
    abort();
}

// Each answer a right device sent is named by a text of what must arrive (a value, a
// record's fields); a delivery names what arrived the same way. Check holds when each sent
// one arrived as often as it was sent, and nothing else arrived.
class CRNFuzzDelivery
{
public:
    void Sent(const std::string& strWhat) { ++m_counts[strWhat].nSent; }
    void Arrived(const std::string& strWhat) { ++m_counts[strWhat].nArrived; }
    bool IsEmpty() const { return m_counts.empty(); }

    // szLost: a sent answer that did not arrive; szTwice: one that arrived more often than it
    // was sent; szForeign: an arrival that no right device sent.
    void Check(const char* szLost, const char* szTwice, const char* szForeign) const
    {
        for (const auto& entry : m_counts)
        {
            const Count& c = entry.second;
            if (c.nSent == 0)
                report(szForeign, entry.first);
            if (c.nArrived < c.nSent)
                report(szLost, entry.first);
            if (c.nArrived > c.nSent)
                report(szTwice, entry.first);
        }
    }

private:
    struct Count
    {
        int nSent = 0;
        int nArrived = 0;
    };

    [[noreturn]] static void report(const char* szWhat, const std::string& strWhat)
    {
        fprintf(stderr, "%s: %s\n", szWhat, strWhat.c_str());
        RNFuzzFault(szWhat);
    }

    std::map<std::string, Count> m_counts;
};
