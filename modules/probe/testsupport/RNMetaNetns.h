// Test support of the meta modules: a network namespace for the calling thread with addresses on a veth interface.
#pragma once

#include <string>
#include <vector>

namespace rnmetatest
{

// Moves the calling thread, and the threads and processes it starts from then on, into a
// network namespace of its own with loopback up and the addresses (with their prefix
// length, "10.1.2.3/24") on the veth interface "rnv0", once both ends of the pair carry
// traffic. The namespace has no name: it ends with the last thing inside, also when a test
// fails or the process dies. The destructor moves the thread back.
class Netns
{
public:
    explicit Netns(const std::vector<std::string>& addresses);
    ~Netns();
    // Empty when the namespace is ready.
    const std::string& Problem() const { return m_strProblem; }

    Netns(const Netns&) = delete;
    Netns& operator=(const Netns&) = delete;

private:
    int m_nOriginal;
    std::string m_strProblem;
};

} // namespace rnmetatest
