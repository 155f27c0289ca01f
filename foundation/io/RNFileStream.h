// CRNFileStream, the byte stream over a file of the platform, named by its path.
#pragma once

#include "RNStream.h"

#include <cstdint>

// The stream's name is the file's path (UTF-8). Every call goes straight to the system,
// unbuffered; files are opened shared for reading and writing. Failures raise
// ERNOpenException (open, or use while closed: code 0) and ERNIOException (failed system
// call), with the path and a Windows error code on every build.
class CRNFileStream : public IRNStream
{
public:
    CRNFileStream();
    explicit CRNFileStream(const char* szPath);
    ~CRNFileStream() override;

    CRNString GetClassName() const override;
    void Open(RN_OPEN_MODE eMode) override;
    bool IsOpen() const override;
    void Close() override;
    RN_SIZE_T Read(RN_BYTE* pBuffer, RN_SIZE_T nBufferSize) override;
    // Writes every byte: a part written by the system is followed by the rest.
    void Write(const RN_BYTE* pBuffer, RN_SIZE_T nBufferSize) override;
    void Flush() override;
    void Seek(RN_SIZE_T nPosition) override;
    RN_SIZE_T GetSize() override;
    // Closes the stream and deletes its file.
    void Clear() override;
    const char* GetTypeName() const override;
    void Destroy() override;

    virtual void SetFilePath(const char* szPath);
    virtual const CRNString& GetFilePath() const;

    CRNFileStream(const CRNFileStream&) = delete;
    CRNFileStream& operator=(const CRNFileStream&) = delete;

private:
    enum
    {
        STREAM_READ = 1,
        STREAM_WRITE = 2,
    };
    enum DISPOSITION
    {
        DISPOSITION_OPEN_EXISTING,
        DISPOSITION_CREATE_ALWAYS,
        DISPOSITION_CREATE_NEW,
        DISPOSITION_OPEN_ALWAYS,
    };

    void requireOpen() const;
    [[noreturn]] void raiseIO(RN_LONG nError) const;

    // System part, one per platform; each answers 0 or a Windows error code.
    RN_LONG openHandle(int nAccess, DISPOSITION eDisposition);
    void closeHandle();
    RN_LONG readHandle(RN_BYTE* pBuffer, RN_SIZE_T nSize, RN_SIZE_T* pnRead);
    RN_LONG writeHandle(const RN_BYTE* pBuffer, RN_SIZE_T nSize, RN_SIZE_T* pnWritten);
    RN_LONG flushHandle();
    RN_LONG seekHandle(RN_SIZE_T nPosition, bool bFromEnd);
    RN_LONG sizeHandle(RN_SIZE_T* pnSize);

    // The system handle (a HANDLE on Windows, a descriptor elsewhere); -1 while closed.
    intptr_t m_hFile;
};
