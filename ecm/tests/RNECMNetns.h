// RNECMNetns, a network namespace of the calling thread with a veth interface and a default route.
#pragma once

#include <string>
#include <vector>

// Moves the calling thread, and every thread and process it starts from then on, into a new
// network namespace: loopback up, the addresses (with their prefix length, "10.1.2.3/24") on
// the veth end "rnv0", which is also the default route, so that limited broadcasts and
// multicasts leave through it and come back to the local sockets. Ready once both ends carry
// traffic. The namespace has no name: it ends with the last thread or process inside, also
// when a test dies. The destructor moves the thread back.
class RNECMNetns
{
public:
    explicit RNECMNetns(const std::vector<std::string>& addresses);
    ~RNECMNetns();
    // Empty when the namespace is ready.
    const std::string& Problem() const { return m_strProblem; }

    RNECMNetns(const RNECMNetns&) = delete;
    RNECMNetns& operator=(const RNECMNetns&) = delete;

private:
    int m_nOriginal;
    std::string m_strProblem;
};
