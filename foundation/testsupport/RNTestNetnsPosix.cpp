// Test helper: RNTestNetns with unshare and setns, its links and addresses set by one ip batch.
#include "RNTestNetns.h"
#include "RNTestShell.h"
#include "RNTestWait.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sched.h>
#include <thread>
#include <unistd.h>

RNTestNetns::RNTestNetns(const std::vector<std::string>& addresses, Route eRoute)
    : m_nOriginal(open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC))
{
    if (m_nOriginal < 0 || unshare(CLONE_NEWNET) != 0)
    {
        m_strProblem = "network namespaces are not allowed here";
        return;
    }
    // One batch for all: a thousand addresses take a moment only.
    char szBatch[] = "/tmp/rntestnetns-XXXXXX";
    const int nFile = mkstemp(szBatch);
    if (nFile < 0)
    {
        m_strProblem = "no file for the address batch";
        return;
    }
    close(nFile);
    {
        std::ofstream batch(szBatch);
        batch << "link set lo up\n";
        if (!addresses.empty())
        {
            batch << "link add rnv0 type veth peer name rnv1\n";
            for (const std::string& strAddress : addresses)
                batch << "addr add " << strAddress << " dev rnv0\n";
            batch << "link set rnv0 up\nlink set rnv1 up\nroute add 224.0.0.0/4 dev rnv0\n";
            if (eRoute == DEFAULT_ROUTE)
                batch << "route add default dev rnv0\n";
        }
    }
    const int nResult = std::system(("ip -batch " + RNShellQuote(szBatch) + " >/dev/null 2>&1").c_str());
    std::remove(szBatch);
    if (nResult != 0)
        m_strProblem = "cannot set up the namespace";
    else if (!addresses.empty() && !carrierUp())
        m_strProblem = "the veth pair did not come up";
}

RNTestNetns::~RNTestNetns()
{
    if (m_nOriginal < 0)
        return;
    setns(m_nOriginal, CLONE_NEWNET);
    close(m_nOriginal);
}

bool RNTestNetns::carrierUp()
{
    // A veth end carries traffic only once both ends report their carrier, which on a busy
    // machine can take a while after "up".
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(RNTestEventTimeout());
    while (std::chrono::steady_clock::now() < deadline)
    {
        if (std::system("ip -o link show dev rnv0 | grep -q 'state UP'") == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}
