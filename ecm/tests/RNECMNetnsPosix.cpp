// RNECMNetns: unshare of the thread's network namespace, set up with one batch of ip commands.
#include "RNECMNetns.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sched.h>
#include <unistd.h>

// Every step that fails leaves its text in m_strProblem and returns. The old namespace is opened
// before unshare, since afterwards /proc/thread-self/ns/net names the new one and the destructor
// would have no way back.
RNECMNetns::RNECMNetns(const std::vector<std::string>& addresses)
    : m_nOriginal(open("/proc/thread-self/ns/net", O_RDONLY))
{
    if (m_nOriginal < 0 || unshare(CLONE_NEWNET) != 0)
    {
        m_strProblem = "network namespaces are not allowed here";
        return;
    }
    char szBatch[] = "/tmp/rnecmnetns-XXXXXX";
    const int nFile = mkstemp(szBatch);
    if (nFile < 0)
    {
        m_strProblem = "no file for the ip batch";
        return;
    }
    close(nFile);
    {
        // The inner block closes the stream, and so flushes it, before ip reads the file.
        std::ofstream batch(szBatch);
        batch << "link set lo up\nlink add rnv0 type veth peer name rnv1\n";
        for (const std::string& strAddress : addresses)
            batch << "addr add " << strAddress << " dev rnv0\n";
        // The route comes last because the kernel takes none through a link that is down.
        batch << "link set rnv0 up\nlink set rnv1 up\nroute add default dev rnv0\n";
    }
    // The shell is started from this thread, so ip works inside the new namespace.
    const int nResult = std::system((std::string("ip -batch ") + szBatch + " >/dev/null 2>&1").c_str());
    std::remove(szBatch);
    if (nResult != 0)
    {
        m_strProblem = "cannot set up the namespace";
        return;
    }
    // Datagrams sent before both ends report their carrier are lost.
    for (int nTry = 0; nTry < 500; ++nTry)
    {
        // 500 tries with 10 ms between them give the pair at least 5 s.
        if (std::system("ip -o link show dev rnv0 | grep -q 'state UP' && "
                        "ip -o link show dev rnv1 | grep -q 'state UP'") == 0)
            return;
        usleep(10000);
    }
    m_strProblem = "the veth pair did not come up";
}

RNECMNetns::~RNECMNetns()
{
    if (m_nOriginal < 0)
        return;
    setns(m_nOriginal, CLONE_NEWNET);
    close(m_nOriginal);
}
