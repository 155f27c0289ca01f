// CRNProcessCommunicator, one end of a one-way message channel between processes.
#pragma once

#include "RNByteArray.h"
#include "RNTypes.h"

#include <cstdint>

// On Windows the channel is the mailslot "\\.\mailslot\<name>". Natively it is a Unix
// datagram socket named <name> in the folder "rnmailslot-<uid>" of $TMPDIR (else /tmp),
// which only its user may open. The reading side creates the channel, the writing side
// opens an existing one; each message is written and read whole.
class CRNProcessCommunicator
{
public:
    CRNProcessCommunicator();
    virtual ~CRNProcessCommunicator();

    // Opens the reading side (bServer true) or the writing side; an empty name fails.
    // An open channel is closed first.
    virtual bool Open(const char* szName, bool bServer);
    virtual void Close();
    virtual bool IsOpen() const;
    // Writes one message: 0 written, 1 not open or not the writing side, 2 write failure.
    virtual RN_LONG Write(const void* pData, RN_LONG nLength);
    // Reads one message into the receive buffer, waiting up to 1000 ms: 0 read, 1 not
    // open or not the reading side, 2 failure, 3 time-out. A message larger than the
    // buffer grows the buffer to its size.
    virtual RN_LONG Read();
    // Length and bytes of the last message read.
    virtual RN_LONG GetLength() const;
    virtual const RN_BYTE* GetData() const;

    CRNProcessCommunicator(const CRNProcessCommunicator&) = delete;
    CRNProcessCommunicator& operator=(const CRNProcessCommunicator&) = delete;

private:
    // The system calls; a handle of -1 is invalid.
    static intptr_t createChannel(const char* szName);
    static intptr_t openChannel(const char* szName);
    static void closeChannel(intptr_t hChannel, bool bServer);
    static bool writeMessage(intptr_t hChannel, const void* pData, RN_LONG nLength);
    // Reads into the buffer: 0 read (nRead set), 2 failure, 3 time-out, 4 buffer too small
    // (nRead: the bytes of the failed read, nNeeded: the size of the waiting message).
    static RN_LONG readMessage(intptr_t hChannel, RN_BYTE* pBuffer, RN_LONG nCapacity, RN_LONG& nRead,
                               RN_LONG& nNeeded);

    intptr_t m_hChannel;
    bool m_bServer;
    CRNByteArray m_receiveBuffer;
};
