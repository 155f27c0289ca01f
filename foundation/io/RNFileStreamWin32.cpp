// CRNFileStream: the system part over Windows file handles (CreateFileW and its companions).
#include "RNFileStream.h"

#include "RNFilePath.h"

#include <windows.h>

namespace
{
// Carries out the stream's opens, transfers, seeks and size queries with Win32 calls and answers 0
// or the system's error code. openHandle keeps the handle in m_hFile as an integer, the other
// methods turn it back through handleOf, and closeHandle resets it to -1. None of these methods
// tests for a closed stream, so the caller must do that first.
HANDLE handleOf(intptr_t hFile)
{
    return reinterpret_cast<HANDLE>(hFile);
}

// Must run directly after the failed call, since a later system call may overwrite the thread's
// error value.
RN_LONG lastError()
{
    return static_cast<RN_LONG>(GetLastError());
}
} // namespace

RN_LONG CRNFileStream::openHandle(int nAccess, DISPOSITION eDisposition)
{
    DWORD nDesired = ((nAccess & STREAM_READ) != 0 ? GENERIC_READ : 0) |
                     ((nAccess & STREAM_WRITE) != 0 ? GENERIC_WRITE : 0);
    DWORD nCreation = OPEN_EXISTING;
    switch (eDisposition)
    {
        case DISPOSITION_OPEN_EXISTING:
            nCreation = OPEN_EXISTING;
            break;
        case DISPOSITION_CREATE_ALWAYS:
            nCreation = CREATE_ALWAYS;
            break;
        case DISPOSITION_CREATE_NEW:
            nCreation = CREATE_NEW;
            break;
        case DISPOSITION_OPEN_ALWAYS:
            nCreation = OPEN_ALWAYS;
            break;
    }
    HANDLE hFile =
        CreateFileW(RNGetSystemPath(GetName().GetBuffer()).GetBufferW(), nDesired,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, nCreation, FILE_ATTRIBUTE_NORMAL, nullptr);
    // CreateFileW signals failure with INVALID_HANDLE_VALUE, not null; m_hFile then keeps its old
    // value.
    if (hFile == INVALID_HANDLE_VALUE)
        return lastError();
    m_hFile = reinterpret_cast<intptr_t>(hFile);
    return RN_ERROR_SUCCESS;
}

void CRNFileStream::closeHandle()
{
    CloseHandle(handleOf(m_hFile));
    m_hFile = -1;
}

RN_LONG CRNFileStream::readHandle(RN_BYTE* pBuffer, RN_SIZE_T nSize, RN_SIZE_T* pnRead)
{
    DWORD nRead = 0;
    // At the end of a file ReadFile succeeds with a count of 0, so the end is no error here.
    if (!ReadFile(handleOf(m_hFile), pBuffer, static_cast<DWORD>(nSize), &nRead, nullptr))
        return lastError();
    *pnRead = static_cast<RN_SIZE_T>(nRead);
    return RN_ERROR_SUCCESS;
}

RN_LONG CRNFileStream::writeHandle(const RN_BYTE* pBuffer, RN_SIZE_T nSize, RN_SIZE_T* pnWritten)
{
    DWORD nWritten = 0;
    if (!WriteFile(handleOf(m_hFile), pBuffer, static_cast<DWORD>(nSize), &nWritten, nullptr))
        return lastError();
    *pnWritten = static_cast<RN_SIZE_T>(nWritten);
    return RN_ERROR_SUCCESS;
}

RN_LONG CRNFileStream::flushHandle()
{
    return FlushFileBuffers(handleOf(m_hFile)) ? RN_ERROR_SUCCESS : lastError();
}

RN_LONG CRNFileStream::seekHandle(RN_SIZE_T nPosition, bool bFromEnd)
{
    // From the end the distance is 0 and nPosition is ignored. A negative position from the start
    // is refused by the system itself.
    DWORD nResult = SetFilePointer(handleOf(m_hFile), bFromEnd ? 0 : static_cast<LONG>(nPosition), nullptr,
                                   bFromEnd ? FILE_END : FILE_BEGIN);
    return nResult == INVALID_SET_FILE_POINTER ? lastError() : RN_ERROR_SUCCESS;
}

RN_LONG CRNFileStream::sizeHandle(RN_SIZE_T* pnSize)
{
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handleOf(m_hFile), &size))
        return lastError();
    // The stream counts in 32 bits; a larger file has no size it could answer.
    if (size.QuadPart > 0x7FFFFFFF)
        return RN_ERROR_FILE_TOO_LARGE;
    *pnSize = static_cast<RN_SIZE_T>(size.QuadPart);
    return RN_ERROR_SUCCESS;
}
