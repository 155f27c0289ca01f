// CRNFileStream: the system part over POSIX file descriptors, with Windows error codes.
#include "RNFileStream.h"

#include "RNFilePath.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// A descriptor opened for reading only, or writing only, answers EBADF where Windows
// answers ERROR_ACCESS_DENIED for the same handle.
RN_LONG transferError()
{
    return errno == EBADF ? RN_ERROR_ACCESS_DENIED : RNGetLastFileError();
}
} // namespace

RN_LONG CRNFileStream::openHandle(int nAccess, DISPOSITION eDisposition)
{
    int nFlags = O_CLOEXEC;
    if ((nAccess & STREAM_READ) != 0 && (nAccess & STREAM_WRITE) != 0)
        nFlags |= O_RDWR;
    else if ((nAccess & STREAM_WRITE) != 0)
        nFlags |= O_WRONLY;
    else
        nFlags |= O_RDONLY;
    switch (eDisposition)
    {
        case DISPOSITION_OPEN_EXISTING:
            break;
        case DISPOSITION_CREATE_ALWAYS:
            nFlags |= O_CREAT | O_TRUNC;
            break;
        case DISPOSITION_CREATE_NEW:
            nFlags |= O_CREAT | O_EXCL;
            break;
        case DISPOSITION_OPEN_ALWAYS:
            nFlags |= O_CREAT;
            break;
    }
    int nFile = -1;
    do
        nFile = open(GetName().GetBuffer(), nFlags, 0666);
    while (nFile < 0 && errno == EINTR);
    if (nFile < 0)
        return RNGetLastFileErrorFor(GetName().GetBuffer());
    // A folder does not open as a file on Windows.
    struct stat info;
    if (fstat(nFile, &info) == 0 && S_ISDIR(info.st_mode))
    {
        close(nFile);
        return RN_ERROR_ACCESS_DENIED;
    }
    m_hFile = nFile;
    return RN_ERROR_SUCCESS;
}

void CRNFileStream::closeHandle()
{
    close(static_cast<int>(m_hFile));
    m_hFile = -1;
}

RN_LONG CRNFileStream::readHandle(RN_BYTE* pBuffer, RN_SIZE_T nSize, RN_SIZE_T* pnRead)
{
    ssize_t nRead = -1;
    do
        nRead = read(static_cast<int>(m_hFile), pBuffer, static_cast<size_t>(nSize));
    while (nRead < 0 && errno == EINTR);
    if (nRead < 0)
        return transferError();
    *pnRead = static_cast<RN_SIZE_T>(nRead);
    return RN_ERROR_SUCCESS;
}

RN_LONG CRNFileStream::writeHandle(const RN_BYTE* pBuffer, RN_SIZE_T nSize, RN_SIZE_T* pnWritten)
{
    ssize_t nWritten = -1;
    do
        nWritten = write(static_cast<int>(m_hFile), pBuffer, static_cast<size_t>(nSize));
    while (nWritten < 0 && errno == EINTR);
    if (nWritten < 0)
        return transferError();
    *pnWritten = static_cast<RN_SIZE_T>(nWritten);
    return RN_ERROR_SUCCESS;
}

RN_LONG CRNFileStream::flushHandle()
{
    if (fsync(static_cast<int>(m_hFile)) == 0)
        return RN_ERROR_SUCCESS;
    // Pipes and terminals have nothing to flush; Windows answers success for them too.
    if (errno == EINVAL || errno == EROFS)
        return RN_ERROR_SUCCESS;
    return RNGetLastFileError();
}

RN_LONG CRNFileStream::seekHandle(RN_SIZE_T nPosition, bool bFromEnd)
{
    if (!bFromEnd && nPosition < 0)
        return RN_ERROR_NEGATIVE_SEEK;
    if (lseek(static_cast<int>(m_hFile), bFromEnd ? 0 : static_cast<off_t>(nPosition),
              bFromEnd ? SEEK_END : SEEK_SET) < 0)
        return RNGetLastFileError();
    return RN_ERROR_SUCCESS;
}

RN_LONG CRNFileStream::sizeHandle(RN_SIZE_T* pnSize)
{
    struct stat info;
    if (fstat(static_cast<int>(m_hFile), &info) != 0)
        return RNGetLastFileError();
    // The stream counts in 32 bits; a larger file has no size it could answer.
    if (info.st_size > INT32_MAX)
        return RN_ERROR_FILE_TOO_LARGE;
    *pnSize = static_cast<RN_SIZE_T>(info.st_size);
    return RN_ERROR_SUCCESS;
}
