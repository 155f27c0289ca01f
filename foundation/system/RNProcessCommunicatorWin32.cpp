// CRNProcessCommunicator's system calls on Windows: a mailslot.
#include "RNProcessCommunicator.h"

#include "RNByteOrder.h"
#include "RNString.h"

#include <windows.h>

namespace
{
// Maps the channel's calls onto a mailslot: the reading side creates it, the writing side opens it
// like a file, and both use the path built by mailslotPath. Handles travel as intptr_t through
// channelOf and handleOf. A read ends in one of the codes 0, 2, 3 and 4, and on 4
// CRNProcessCommunicator::Read enlarges its buffer and tries again.
const DWORD kReadTimeout = 1000;

// "\\.\mailslot\<name>" in UTF-16 for the wide system calls.
CRNString mailslotPath(const char* szName)
{
    CRNString strPath("\\\\.\\mailslot\\");
    strPath.AppendText(szName);
    // The wide calls take 16-bit units in the host's own byte order, so the encoding has to follow
    // it.
    return strPath.Convert(RNGetHostByteOrder() == RN_BYTE_ORDER_LITTLE ? RN_ENCODING_UTF16LE
                                                                        : RN_ENCODING_UTF16BE);
}

intptr_t channelOf(HANDLE hHandle)
{
    // Both failure values become the -1 that IsOpen tests for.
    return hHandle == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<intptr_t>(hHandle);
}

HANDLE handleOf(intptr_t hChannel)
{
    return reinterpret_cast<HANDLE>(hChannel);
}
} // namespace

intptr_t CRNProcessCommunicator::createChannel(const char* szName)
{
    CRNString strPath = mailslotPath(szName);
    if (strPath.GetBufferW() == nullptr || strPath.GetLength() == 0)
    {
        return -1;
    }
    // The 0 sets no limit on the message size; the time-out is fixed here and applies to each
    // later ReadFile on this handle.
    return channelOf(CreateMailslotW(strPath.GetBufferW(), 0, kReadTimeout, nullptr));
}

intptr_t CRNProcessCommunicator::openChannel(const char* szName)
{
    CRNString strPath = mailslotPath(szName);
    if (strPath.GetBufferW() == nullptr || strPath.GetLength() == 0)
    {
        return -1;
    }
    // OPEN_EXISTING makes this fail while no reader has created the mailslot.
    return channelOf(CreateFileW(strPath.GetBufferW(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

void CRNProcessCommunicator::closeChannel(intptr_t hChannel, bool bServer)
{
    // bServer makes no difference here: Windows removes a mailslot once its last handle is closed.
    CloseHandle(handleOf(hChannel));
}

bool CRNProcessCommunicator::writeMessage(intptr_t hChannel, const void* pData, RN_LONG nLength)
{
    DWORD nWritten = 0;
    // A write that took fewer bytes than asked also counts as failed.
    return WriteFile(handleOf(hChannel), pData, static_cast<DWORD>(nLength), &nWritten, nullptr) != FALSE &&
           nWritten == static_cast<DWORD>(nLength);
}

RN_LONG CRNProcessCommunicator::readMessage(intptr_t hChannel, RN_BYTE* pBuffer, RN_LONG nCapacity,
                                            RN_LONG& nRead, RN_LONG& nNeeded)
{
    // A message larger than the buffer is announced before the read: some systems cut it
    // to the buffer instead of failing the read with ERROR_INSUFFICIENT_BUFFER.
    DWORD nNextSize = 0;
    if (GetMailslotInfo(handleOf(hChannel), nullptr, &nNextSize, nullptr, nullptr) != FALSE &&
        nNextSize != MAILSLOT_NO_MESSAGE && nNextSize > static_cast<DWORD>(nCapacity))
    {
        nRead = 0;
        nNeeded = static_cast<RN_LONG>(nNextSize);
        return 4;
    }
    DWORD nBytes = 0;
    if (ReadFile(handleOf(hChannel), pBuffer, static_cast<DWORD>(nCapacity), &nBytes, nullptr) != FALSE)
    {
        nRead = static_cast<RN_LONG>(nBytes);
        return 0;
    }
    DWORD nError = GetLastError();
    // No message came within kReadTimeout.
    if (nError == ERROR_SEM_TIMEOUT)
    {
        return 3;
    }
    if (nError != ERROR_INSUFFICIENT_BUFFER)
    {
        return 2;
    }
    nRead = static_cast<RN_LONG>(nBytes);
    // The size is asked for again because the message may have arrived after the first query. If
    // it stays unknown, nNeeded 0 makes Read give up with 2.
    if (GetMailslotInfo(handleOf(hChannel), nullptr, &nNextSize, nullptr, nullptr) == FALSE ||
        nNextSize == MAILSLOT_NO_MESSAGE)
    {
        nNeeded = 0;
    }
    else
    {
        nNeeded = static_cast<RN_LONG>(nNextSize);
    }
    return 4;
}
