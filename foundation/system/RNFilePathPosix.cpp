// File and path helpers: the system part over POSIX files, with errors mapped to Windows codes.
#include "RNFilePath.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
RN_LONG mapErrno(int nErrno)
{
    switch (nErrno)
    {
        case 0:
            return RN_ERROR_SUCCESS;
        case ENOENT:
            return RN_ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
            return RN_ERROR_PATH_NOT_FOUND;
        case EMFILE:
        case ENFILE:
            return RN_ERROR_TOO_MANY_OPEN_FILES;
        case EACCES:
        case EPERM:
        case EISDIR:
            return RN_ERROR_ACCESS_DENIED;
        case EBADF:
            return RN_ERROR_INVALID_HANDLE;
        case ENOMEM:
            return RN_ERROR_NOT_ENOUGH_MEMORY;
        case EROFS:
            return RN_ERROR_WRITE_PROTECT;
        case EBUSY:
        case ETXTBSY:
            return RN_ERROR_SHARING_VIOLATION;
        case EEXIST:
            return RN_ERROR_FILE_EXISTS;
        case EINVAL:
            return RN_ERROR_INVALID_PARAMETER;
        case EPIPE:
            return RN_ERROR_BROKEN_PIPE;
        case ENOSPC:
        case EDQUOT:
            return RN_ERROR_DISK_FULL;
        case ENOTEMPTY:
            return RN_ERROR_DIR_NOT_EMPTY;
        case ENAMETOOLONG:
            return RN_ERROR_FILENAME_EXCED_RANGE;
        case EFBIG:
            return RN_ERROR_FILE_TOO_LARGE;
        case EIO:
            return RN_ERROR_IO_DEVICE;
        case ELOOP:
            return RN_ERROR_CANT_RESOLVE_FILENAME;
        case ENOTSUP:
            return RN_ERROR_NOT_SUPPORTED;
        default:
            // Keeps the system's own number, marked as not a Windows code.
            return static_cast<RN_LONG>(0x20000000 | nErrno);
    }
}

// Windows tells a missing file (2) from a missing folder on the way (3); ENOENT does not.
RN_LONG missingPathError(const char* szPath)
{
    const char* szSlash = std::strrchr(szPath, '/');
    if (szSlash == nullptr || szSlash == szPath)
        return RN_ERROR_FILE_NOT_FOUND;
    CRNString strParent(szPath, static_cast<RN_LONG>(szSlash - szPath), RN_ENCODING_UTF8);
    return RNGetFileKind(strParent.GetBuffer()) == RN_FILE_KIND_FOLDER ? RN_ERROR_FILE_NOT_FOUND
                                                                       : RN_ERROR_PATH_NOT_FOUND;
}
} // namespace

RN_LONG RNGetLastFileError()
{
    return mapErrno(errno);
}

RN_LONG RNGetLastFileErrorFor(const char* szPath)
{
    if (errno == ENOENT)
        return missingPathError(szPath != nullptr ? szPath : "");
    return mapErrno(errno);
}

char RNGetPathSeparator()
{
    return '/';
}

int RNGetFileKind(const char* szPath)
{
    struct stat info;
    if (szPath == nullptr || szPath[0] == '\0' || stat(szPath, &info) != 0)
        return -1;
    return S_ISDIR(info.st_mode) ? RN_FILE_KIND_FOLDER : RN_FILE_KIND_FILE;
}

bool RNDeleteFile(const char* szPath, int* pnError)
{
    const char* szName = szPath != nullptr ? szPath : "";
    // Deleting a folder is refused as Windows refuses it, whatever unlink would say.
    RN_LONG nError = RN_ERROR_SUCCESS;
    if (RNGetFileKind(szName) == RN_FILE_KIND_FOLDER)
        nError = RN_ERROR_ACCESS_DENIED;
    else if (unlink(szName) != 0)
        nError = RNGetLastFileErrorFor(szName);
    if (nError == RN_ERROR_SUCCESS)
        return true;
    if (pnError != nullptr)
        *pnError = nError;
    return false;
}

RN_LONG RNCreateFolder(const char* szPath)
{
    if (mkdir(szPath != nullptr ? szPath : "", 0777) == 0)
        return RN_ERROR_SUCCESS;
    if (errno == EEXIST)
        return RN_ERROR_ALREADY_EXISTS;
    // A missing folder on the way is all that ENOENT can mean here.
    return errno == ENOENT ? RN_ERROR_PATH_NOT_FOUND : RNGetLastFileError();
}

RN_LONG RNGetPathRootLength(const CRNString& strPath)
{
    return strPath.GetLength() > 0 && strPath.GetAt(0) == '/' ? 1 : 0;
}

bool RNTryOpenFile(const char* szPath, bool bRead, bool bWrite)
{
    if (!bRead && !bWrite)
        return false;
    int nFlags = O_CLOEXEC;
    if (bWrite)
        nFlags |= (bRead ? O_RDWR : O_WRONLY) | O_CREAT;
    else
        nFlags |= O_RDONLY;
    int nFile = open(szPath != nullptr ? szPath : "", nFlags, 0666);
    if (nFile < 0)
        return false;
    struct stat info;
    // A folder does not open as a file on Windows.
    bool bFile = fstat(nFile, &info) == 0 && !S_ISDIR(info.st_mode);
    close(nFile);
    return bFile;
}

CRNString RNGetModuleDirectory()
{
    char szBuffer[PATH_MAX + 1];
    ssize_t nLength = readlink("/proc/self/exe", szBuffer, PATH_MAX);
    // A full buffer may hold a cut path: answer nothing rather than a wrong folder.
    if (nLength <= 0 || nLength >= PATH_MAX)
        return CRNString(RN_ENCODING_UTF8);
    szBuffer[nLength] = '\0';
    const char* szSlash = std::strrchr(szBuffer, '/');
    if (szSlash == nullptr)
        return CRNString(RN_ENCODING_UTF8);
    // The separator before the file name goes, except for a program in the root folder.
    RN_LONG nFolder = static_cast<RN_LONG>(szSlash - szBuffer);
    if (nFolder == 0)
        nFolder = 1;
    return CRNString(szBuffer, nFolder, RN_ENCODING_UTF8);
}

CRNString RNGetSystemPath(const char* szPath)
{
    CRNString strPath(RN_ENCODING_UTF8);
    if (szPath != nullptr)
        strPath.AssignText(szPath);
    return strPath;
}
