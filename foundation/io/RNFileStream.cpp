// CRNFileStream: open modes, checks and errors; the system calls are in the platform files.
#include "RNFileStream.h"

#include "RNCatch.h"
#include "RNFilePath.h"

// The value -1 stands for "no open file": IsOpen tests for it and Close puts it back, so each
// constructor has to set it before anything else looks at the handle.
CRNFileStream::CRNFileStream() : m_hFile(-1) {}

CRNFileStream::CRNFileStream(const char* szPath) : m_hFile(-1)
{
    // Only the path is stored here, as the object's name; the file is not touched until Open.
    SetName(szPath);
}

CRNFileStream::~CRNFileStream()
{
    Close();
}

CRNString CRNFileStream::GetClassName() const
{
    return CRNString("CRNFileStream");
}

const char* CRNFileStream::GetTypeName() const
{
    return "File";
}

void CRNFileStream::Destroy()
{
    // The object must have been created with new, and the caller must not use it after this call.
    delete this;
}

void CRNFileStream::SetFilePath(const char* szPath)
{
    SetName(szPath);
}

const CRNString& CRNFileStream::GetFilePath() const
{
    return GetName();
}

bool CRNFileStream::IsOpen() const
{
    return m_hFile != -1;
}

void CRNFileStream::requireOpen() const
{
    // The error code is 0 because no system call has failed; the stream was simply not open.
    if (!IsOpen())
        throw new ERNOpenException(RN_MODULE_STD, __FILE__, __LINE__, GetName().GetBuffer(), 0);
}

// Never returns, so callers need no error path after it. The exception is thrown as a pointer, and
// handlers must catch it as one.
void CRNFileStream::raiseIO(RN_LONG nError) const
{
    throw new ERNIOException(RN_MODULE_STD, __FILE__, __LINE__, GetName().GetBuffer(), nError);
}

void CRNFileStream::Open(RN_OPEN_MODE eMode)
{
    try
    {
        // A stream that is already open gives up its old handle first. This happens before the
        // mode is checked, so even an invalid mode leaves the stream closed.
        Close();
        bool bExists = RNFileExists(GetName().GetBuffer(), RN_FILE_KIND_ANY);
        int nAccess = 0;
        DISPOSITION eDisposition = DISPOSITION_OPEN_EXISTING;
        switch (eMode)
        {
            case RN_OPEN_MODE_READ:
                nAccess = STREAM_READ;
                eDisposition = DISPOSITION_OPEN_EXISTING;
                break;
            case RN_OPEN_MODE_WRITE:
                nAccess = STREAM_WRITE;
                eDisposition = DISPOSITION_CREATE_ALWAYS;
                break;
            case RN_OPEN_MODE_APPEND:
                nAccess = STREAM_WRITE;
                // Append must keep existing content, so it avoids DISPOSITION_CREATE_ALWAYS, which
                // the write mode uses.
                eDisposition = bExists ? DISPOSITION_OPEN_ALWAYS : DISPOSITION_CREATE_NEW;
                break;
            case RN_OPEN_MODE_READWRITE:
                nAccess = STREAM_READ | STREAM_WRITE;
                eDisposition = DISPOSITION_OPEN_EXISTING;
                break;
            case RN_OPEN_MODE_READWRITE_EMPTY:
                nAccess = STREAM_READ | STREAM_WRITE;
                eDisposition = DISPOSITION_CREATE_ALWAYS;
                break;
            default:
                throw new ERNInvalidParamException(RN_MODULE_STD, __FILE__, __LINE__);
        }
        RN_LONG nError = openHandle(nAccess, eDisposition);
        if (nError != RN_ERROR_SUCCESS)
            throw new ERNOpenException(RN_MODULE_STD, __FILE__, __LINE__, GetName().GetBuffer(), nError);
        // The move to the end happens once, at opening. A later Seek changes the position, and
        // nothing in Write moves it back to the end.
        if (eMode == RN_OPEN_MODE_APPEND)
        {
            nError = seekHandle(0, true);
            if (nError != RN_ERROR_SUCCESS)
            {
                closeHandle();
                raiseIO(nError);
            }
        }
    }
    RN_CATCH_TRANSLATE(RN_MODULE_STD)
}

void CRNFileStream::Close()
{
    // Closing a stream that is not open skips the system call, so Open, Clear and the destructor
    // can call this in either state.
    if (IsOpen())
        closeHandle();
    m_hFile = -1;
}

RN_SIZE_T CRNFileStream::Read(RN_BYTE* pBuffer, RN_SIZE_T nBufferSize)
{
    try
    {
        requireOpen();
        if (nBufferSize < 0)
            throw new ERNInvalidParamException(RN_MODULE_STD, __FILE__, __LINE__);
        RN_SIZE_T nRead = 0;
        RN_LONG nError = readHandle(pBuffer, nBufferSize, &nRead);
        if (nError != RN_ERROR_SUCCESS)
            raiseIO(nError);
        // The count may be smaller than nBufferSize, so callers must go by the returned value.
        return nRead;
    }
    // No return follows the macro, so Read relies on it leaving by an exception.
    RN_CATCH_TRANSLATE(RN_MODULE_STD)
}

void CRNFileStream::Write(const RN_BYTE* pBuffer, RN_SIZE_T nBufferSize)
{
    try
    {
        requireOpen();
        if (nBufferSize < 0)
            throw new ERNInvalidParamException(RN_MODULE_STD, __FILE__, __LINE__);
        // The system may take only part of a write; the rest follows until all is written
        // or the system reports why it cannot go on.
        RN_SIZE_T nDone = 0;
        // With 10 bytes to write and 4 taken by the first call, the second call gets pBuffer + 4
        // and a size of 6. A size of 0 makes no system call.
        while (nDone < nBufferSize)
        {
            RN_SIZE_T nWritten = 0;
            RN_LONG nError = writeHandle(pBuffer + nDone, nBufferSize - nDone, &nWritten);
            if (nError != RN_ERROR_SUCCESS)
                raiseIO(nError);
            // A call that succeeds but takes nothing would repeat this loop forever, so it is
            // raised as a write fault.
            if (nWritten <= 0)
                raiseIO(RN_ERROR_WRITE_FAULT);
            nDone += nWritten;
        }
    }
    RN_CATCH_TRANSLATE(RN_MODULE_STD)
}

void CRNFileStream::Flush()
{
    try
    {
        requireOpen();
        RN_LONG nError = flushHandle();
        if (nError != RN_ERROR_SUCCESS)
            raiseIO(nError);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_STD)
}

void CRNFileStream::Seek(RN_SIZE_T nPosition)
{
    try
    {
        requireOpen();
        // The false argument makes nPosition an absolute position, whereas Open passes true to
        // reach the end.
        RN_LONG nError = seekHandle(nPosition, false);
        if (nError != RN_ERROR_SUCCESS)
            raiseIO(nError);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_STD)
}

RN_SIZE_T CRNFileStream::GetSize()
{
    try
    {
        requireOpen();
        RN_SIZE_T nSize = 0;
        RN_LONG nError = sizeHandle(&nSize);
        if (nError != RN_ERROR_SUCCESS)
            raiseIO(nError);
        return nSize;
    }
    RN_CATCH_TRANSLATE(RN_MODULE_STD)
}

void CRNFileStream::Clear()
{
    // The handle is released before the file is deleted, and the stream stays closed even if
    // deletion fails. Writing again needs a new Open.
    Close();
    int nError = 0;
    if (!RNDeleteFile(GetName().GetBuffer(), &nError))
        raiseIO(nError);
}
