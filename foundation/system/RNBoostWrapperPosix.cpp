// CRNBoostWrapper on POSIX systems: the program folder from /proc/self/exe.
#include "RNBoostWrapper.h"

#include <unistd.h>
#include <vector>

const char* CRNBoostWrapper::libraryFileName()
{
    return "libKelvrex.so";
}

bool CRNBoostWrapper::programFolder(std::string& strFolder)
{
    std::vector<char> buffer(256);
    for (;;)
    {
        ssize_t nLength = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (nLength < 0)
        {
            return false;
        }
        if (static_cast<size_t>(nLength) < buffer.size())
        {
            strFolder.assign(buffer.data(), static_cast<size_t>(nLength));
            break;
        }
        buffer.resize(buffer.size() * 2); // the link may have been cut: read it again
    }
    size_t nSlash = strFolder.rfind('/');
    if (nSlash == std::string::npos)
    {
        return false;
    }
    strFolder.resize(nSlash + 1);
    return true;
}
