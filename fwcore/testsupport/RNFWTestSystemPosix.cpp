// The core tests' system bits with /proc; the socket library needs no holding here.
#include "RNFWTestSystem.h"

#include <dirent.h>

namespace rnfwtest
{

int ThreadCount()
{
    DIR* pTasks = opendir("/proc/self/task");
    if (pTasks == nullptr)
        return -1;
    int nCount = 0;
    while (dirent* pEntry = readdir(pTasks))
        nCount += pEntry->d_name[0] != '.' ? 1 : 0;
    closedir(pTasks);
    return nCount;
}

void HoldSocketLibrary() {}

} // namespace rnfwtest
