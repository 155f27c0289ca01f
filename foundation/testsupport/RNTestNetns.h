// Test helper: RNTestNetns, a network namespace of its own for the calling thread, with loopback and a veth pair up (natively only).
#pragma once

#include <string>
#include <vector>

// Moves the calling thread, and the threads and processes it starts from then on (a
// simulator of RNTestSimulator too), into a network namespace without a name: loopback up
// and, when addresses are given ("10.1.2.3/24"), the veth interface "rnv0" (peer "rnv1")
// carrying them, multicast routed to it (with DEFAULT_ROUTE every destination, so that a
// limited broadcast to 255.255.255.255 leaves through it and comes back to the local
// sockets), ready once both ends report their carrier. The namespace ends with the last
// thing inside, also when a test fails or the process dies. The destructor moves the
// thread back.
class RNTestNetns
{
public:
    enum Route
    {
        MULTICAST_ROUTE,
        DEFAULT_ROUTE
    };
    explicit RNTestNetns(const std::vector<std::string>& addresses = {}, Route eRoute = MULTICAST_ROUTE);
    ~RNTestNetns();
    bool IsReady() const { return m_strProblem.empty(); }
    // Why the namespace is not ready; empty when it is.
    const std::string& Problem() const { return m_strProblem; }

    RNTestNetns(const RNTestNetns&) = delete;
    RNTestNetns& operator=(const RNTestNetns&) = delete;

private:
    static bool carrierUp();

    int m_nOriginal = -1;
    std::string m_strProblem;
};
