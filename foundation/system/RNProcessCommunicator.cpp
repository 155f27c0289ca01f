// CRNProcessCommunicator: the states of a channel end and the growth of its receive buffer.
#include "RNProcessCommunicator.h"

#include <cstdio>

namespace
{
// Holds one end of a message channel (handle, side and receive buffer) and leaves the system work
// to createChannel, openChannel, writeMessage and readMessage. Open fixes the side, after which
// Write and Read each refuse the wrong one. Read repeats until the waiting message fits the
// buffer, which GetData and GetLength then expose.
const intptr_t kInvalidChannel = -1;
const RN_LONG kReceiveBufferSize = 1500;
const RN_LONG kBufferTooSmall = 4;
} // namespace

CRNProcessCommunicator::CRNProcessCommunicator() : m_hChannel(kInvalidChannel), m_bServer(false)
{
    m_receiveBuffer.Alloc(kReceiveBufferSize);
}

CRNProcessCommunicator::~CRNProcessCommunicator()
{
    Close();
}

bool CRNProcessCommunicator::Open(const char* szName, bool bServer)
{
    if (IsOpen())
    {
        Close();
    }
    m_bServer = bServer;
    if (szName == nullptr || szName[0] == '\0')
    {
        return false;
    }
    m_hChannel = bServer ? createChannel(szName) : openChannel(szName);
    return IsOpen();
}

void CRNProcessCommunicator::Close()
{
    if (IsOpen())
    {
        closeChannel(m_hChannel, m_bServer);
        // With the handle marked invalid, a second Close, such as the destructor's after an
        // explicit one, does nothing.
        m_hChannel = kInvalidChannel;
    }
}

bool CRNProcessCommunicator::IsOpen() const
{
    return m_hChannel != kInvalidChannel;
}

RN_LONG CRNProcessCommunicator::Write(const void* pData, RN_LONG nLength)
{
    if (!IsOpen() || m_bServer)
    {
        return 1;
    }
    return writeMessage(m_hChannel, pData, nLength) ? 0 : 2;
}

RN_LONG CRNProcessCommunicator::Read()
{
    if (!IsOpen() || !m_bServer)
    {
        return 1;
    }
    for (;;)
    {
        RN_LONG nRead = 0;
        RN_LONG nNeeded = 0;
        RN_LONG nResult =
            readMessage(m_hChannel, m_receiveBuffer.GetData(), m_receiveBuffer.GetCapacity(), nRead, nNeeded);
        if (nResult == 0)
        {
            m_receiveBuffer.SetLength(nRead);
            return 0;
        }
        if (nResult != kBufferTooSmall)
        {
            return nResult;
        }
        printf("Read INSUFFICIENT_BUFFER %d\n", static_cast<int>(nRead));
        // Without a known size there is nothing to grow to, so this ends as a failure instead of
        // looping.
        if (nNeeded <= 0)
        {
            return 2;
        }
        // A 4000-byte message against the first 1500-byte buffer arrives here with nNeeded 4000;
        // the buffer is remade at that size and the loop reads again.
        m_receiveBuffer.Free();
        m_receiveBuffer.Alloc(nNeeded);
    }
}

RN_LONG CRNProcessCommunicator::GetLength() const
{
    return m_receiveBuffer.GetLength();
}

const RN_BYTE* CRNProcessCommunicator::GetData() const
{
    return m_receiveBuffer.GetData();
}
