// CRNMemoryStream, the byte stream over a chain of heap blocks with a read position.
#pragma once

#include "RNStream.h"

// Writes always go to the end and never move data once written: the stream grows by
// blocks of at least the minimum block size. Reads go on from the read position, which
// only Open (RN_OPEN_MODE_READ and RN_OPEN_MODE_READWRITE) and Seek set. Every block but the last is full.
// Failures raise ERNOpenException and ERNIOException with the path text "Memory" and code 0.
class CRNMemoryStream : public IRNStream
{
public:
    struct Block
    {
        Block* pNext;
        RN_SIZE_T nCapacity;
        RN_BYTE* pData;
    };

    CRNMemoryStream();
    ~CRNMemoryStream() override;

    CRNString GetClassName() const override;
    void Open(RN_OPEN_MODE eMode) override;
    bool IsOpen() const override;
    // Clears the open flag; the data stays.
    void Close() override;
    RN_SIZE_T Read(RN_BYTE* pBuffer, RN_SIZE_T nBufferSize) override;
    void Write(const RN_BYTE* pBuffer, RN_SIZE_T nBufferSize) override;
    void Flush() override;
    void Seek(RN_SIZE_T nPosition) override;
    // The bytes written since the blocks were last freed.
    RN_SIZE_T GetSize() override;
    void Clear() override;
    const char* GetTypeName() const override;
    void Destroy() override;

    // Frees the data and makes one empty block of the given size (at least the minimum).
    virtual void Reserve(RN_SIZE_T nSize);
    virtual RN_SIZE_T GetCapacity();
    // The minimum size of the blocks made from now on.
    virtual void SetBlockSize(RN_SIZE_T nSize);

    CRNMemoryStream(const CRNMemoryStream&) = delete;
    CRNMemoryStream& operator=(const CRNMemoryStream&) = delete;

protected:
    // A new block of the larger of nSize and the minimum block size, linked behind pAfter when given.
    virtual Block* newBlock(RN_SIZE_T nSize, Block* pAfter);
    virtual void freeBlocks();

private:
    [[noreturn]] void raiseOpen() const;
    [[noreturn]] void raiseIO() const;
    bool isReadMode() const;

    Block* m_pFirst;
    Block* m_pLast;
    RN_SIZE_T m_nLastFill;
    // The block of the read position; null when the position is lost or there are no blocks.
    Block* m_pRead;
    RN_SIZE_T m_nReadOffset;
    RN_SIZE_T m_nMinBlockSize;
    RN_SIZE_T m_nTotal;
    RN_OPEN_MODE m_eMode;
    bool m_bOpen;
};
