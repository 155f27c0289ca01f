// CRNFWNamedMutex natively: an exclusive, non-blocking file lock in the folder "rnnamed-<uid>" of $TMPDIR or /tmp.
#include "RNFWNamedMutex.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// The lock file of a name; false when the folder cannot be had or is not the user's alone.
bool lockPath(const char* szName, std::string& strPath)
{
    const char* szTemp = std::getenv("TMPDIR");
    std::string strFolder = std::string(szTemp != nullptr && *szTemp != '\0' ? szTemp : "/tmp") + "/rnnamed-" +
                            std::to_string(static_cast<unsigned long>(getuid()));
    if (mkdir(strFolder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info;
    if (lstat(strFolder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid() ||
        (info.st_mode & 077) != 0)
        return false;
    std::string strFile;
    for (const char* p = szName; *p != '\0'; ++p)
        strFile += (*p == '/' || *p == '\\') ? '_' : *p;
    strPath = strFolder + "/" + strFile;
    return true;
}

} // namespace

CRNFWNamedMutex::RESULT CRNFWNamedMutex::Create(const char* szName)
{
    Close();
    std::string strPath;
    if (szName == nullptr || *szName == '\0' || !lockPath(szName, strPath))
        return RESULT_FAILED;
    int nFile = open(strPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (nFile < 0)
        return RESULT_FAILED;
    // A lock of another open of the file, in this process or another, conflicts.
    if (flock(nFile, LOCK_EX | LOCK_NB) != 0)
    {
        bool bHeld = errno == EWOULDBLOCK;
        close(nFile);
        return bHeld ? RESULT_EXISTS : RESULT_FAILED;
    }
    m_hObject = nFile;
    return RESULT_CREATED;
}

void CRNFWNamedMutex::Close()
{
    if (m_hObject == -1)
        return;
    close(static_cast<int>(m_hObject));
    m_hObject = -1;
}
