// IRNStream, the framework's byte-stream interface, and its open modes.
#pragma once

#include "RNString.h"
#include "RNTypes.h"

// A 32-bit enumeration, so that any other value stays well-defined (file and memory streams refuse it).
enum RN_OPEN_MODE : int32_t
{
    RN_OPEN_MODE_READ = 0,            // read from the start; a file must exist
    RN_OPEN_MODE_WRITE = 1,           // write, starting empty
    RN_OPEN_MODE_APPEND = 2,          // keep the data; a missing file is created
    RN_OPEN_MODE_READWRITE = 3,       // read and write, keeping the data; a file must exist
    RN_OPEN_MODE_READWRITE_EMPTY = 4, // read and write, starting empty
};

class IRNStream
{
public:
    IRNStream() {}
    virtual ~IRNStream() {}

    virtual CRNString GetClassName() const = 0;
    virtual void Open(RN_OPEN_MODE eMode) = 0;
    virtual bool IsOpen() const = 0;
    virtual void Close() = 0;
    // Answers the bytes copied into the buffer, 0 when no data is left.
    virtual RN_SIZE_T Read(RN_BYTE* pBuffer, RN_SIZE_T nBufferSize) = 0;
    virtual void Write(const RN_BYTE* pBuffer, RN_SIZE_T nBufferSize) = 0;
    virtual void Flush() = 0;
    // The position always counts from the start of the data.
    virtual void Seek(RN_SIZE_T nPosition) = 0;
    virtual RN_SIZE_T GetSize() = 0;
    virtual void Clear() = 0;
    virtual void SetName(const char* szName) { m_strName.AssignText(szName); }
    virtual const CRNString& GetName() const { return m_strName; }
    virtual const char* GetTypeName() const = 0;
    virtual void SetDescription(const char* szDescription) { m_strDescription.AssignText(szDescription); }
    virtual const CRNString& GetDescription() const { return m_strDescription; }
    // Deletes a stream made on the heap through its virtual destructor.
    virtual void Destroy() = 0;

private:
    CRNString m_strName;
    // A second name that no operation of the interface reads or sets.
    CRNString m_strName2;
    CRNString m_strDescription;
};
