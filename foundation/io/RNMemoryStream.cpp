// CRNMemoryStream: the block chain, its read position and the open modes.
#include "RNMemoryStream.h"

#include "RNCatch.h"
#include "RNStd.h"

#include <cstdint>
#include <new>

namespace
{
// Keeps the written bytes in a linked chain of heap blocks and reads them back through a separate
// position made of a block and an offset. Write fills the free room of the last block and puts
// what is left into one new block, while Read walks the chain from m_pRead. Both find the end of a
// block by the same rule: the last block ends at m_nLastFill, the ones before it at their
// capacity. Open must come before Read, Write and Seek, and its mode decides which of them are
// allowed.
const char* const kPath = "Memory";

RN_SIZE_T smaller(RN_SIZE_T nLeft, RN_SIZE_T nRight)
{
    return nLeft < nRight ? nLeft : nRight;
}
} // namespace

CRNMemoryStream::CRNMemoryStream()
    : m_pFirst(nullptr), m_pLast(nullptr), m_nLastFill(0), m_pRead(nullptr), m_nReadOffset(0),
      m_nMinBlockSize(256), m_nTotal(0), m_eMode(RN_OPEN_MODE_APPEND), m_bOpen(false)
{
}

CRNMemoryStream::~CRNMemoryStream()
{
    // During destruction the virtual calls inside Clear reach this class's versions, so an
    // override of freeBlocks in a derived class does not run here.
    CRNMemoryStream::Clear();
}

CRNString CRNMemoryStream::GetClassName() const
{
    return CRNString("CRNMemoryStream");
}

const char* CRNMemoryStream::GetTypeName() const
{
    return "Memory";
}

void CRNMemoryStream::Destroy()
{
    // The object must come from new and must not be touched after this call.
    delete this;
}

void CRNMemoryStream::raiseOpen() const
{
    throw new ERNOpenException(RN_MODULE_STD, __FILE__, __LINE__, kPath, 0);
}

void CRNMemoryStream::raiseIO() const
{
    throw new ERNIOException(RN_MODULE_STD, __FILE__, __LINE__, kPath, 0);
}

// Read and Seek both ask this, so a stream opened for writing or appending refuses to seek as well
// as to read.
bool CRNMemoryStream::isReadMode() const
{
    return m_eMode == RN_OPEN_MODE_READ || m_eMode == RN_OPEN_MODE_READWRITE ||
           m_eMode == RN_OPEN_MODE_READWRITE_EMPTY;
}

void CRNMemoryStream::Open(RN_OPEN_MODE eMode)
{
    try
    {
        switch (eMode)
        {
            case RN_OPEN_MODE_READ:
            case RN_OPEN_MODE_READWRITE:
                m_pRead = m_pFirst;
                m_nReadOffset = 0;
                break;
            case RN_OPEN_MODE_WRITE:
            case RN_OPEN_MODE_READWRITE_EMPTY:
                freeBlocks();
                break;
            case RN_OPEN_MODE_APPEND:
                break;
            default:
                raiseOpen();
        }
        // An unknown mode has raised before this point, so the previous mode and open flag survive
        // a failed Open.
        m_eMode = eMode;
        m_bOpen = true;
    }
    RN_CATCH_TRANSLATE(RN_MODULE_STD)
}

bool CRNMemoryStream::IsOpen() const
{
    return m_bOpen;
}

void CRNMemoryStream::Close()
{
    m_bOpen = false;
}

RN_SIZE_T CRNMemoryStream::Read(RN_BYTE* pBuffer, RN_SIZE_T nBufferSize)
{
    try
    {
        if (!m_bOpen)
            raiseOpen();
        // A stream without blocks raises here instead of answering 0. Once a block exists, even an
        // empty one, reading at the end answers 0.
        if (m_pFirst == nullptr || !isReadMode())
            raiseIO();
        if (nBufferSize < 0)
            throw new ERNInvalidParamException(RN_MODULE_STD, __FILE__, __LINE__);
        RN_SIZE_T nCopied = 0;
        RN_SIZE_T nWanted = nBufferSize;
        // Asking for exactly the bytes left ends the loop with m_pRead still on the last block, so
        // bytes appended later can be read on. Asking for one more steps past that block and
        // leaves m_pRead null.
        while (nWanted > 0 && m_pRead != nullptr)
        {
            RN_SIZE_T nEnd = m_pRead == m_pLast ? m_nLastFill : m_pRead->nCapacity;
            RN_SIZE_T nAvailable = nEnd - m_nReadOffset;
            if (nAvailable <= 0)
            {
                // Past the last block the position is lost until Open or Seek sets it again.
                m_pRead = m_pRead->pNext;
                m_nReadOffset = 0;
                continue;
            }
            RN_SIZE_T nCount = smaller(nWanted, nAvailable);
            RNStdMemcpy(pBuffer + nCopied, m_pRead->pData + m_nReadOffset, static_cast<size_t>(nCount));
            m_nReadOffset += nCount;
            nCopied += nCount;
            nWanted -= nCount;
        }
        return nCopied;
    }
    RN_CATCH_TRANSLATE(RN_MODULE_STD)
}

void CRNMemoryStream::Write(const RN_BYTE* pBuffer, RN_SIZE_T nBufferSize)
{
    try
    {
        if (!m_bOpen)
            raiseOpen();
        if (m_eMode == RN_OPEN_MODE_READ)
            raiseIO();
        // Must precede the size limit below, which a negative count would pass.
        if (nBufferSize < 0)
            throw new ERNInvalidParamException(RN_MODULE_STD, __FILE__, __LINE__);
        // The size is a 32-bit count; a write that would pass it is refused whole.
        if (nBufferSize > INT32_MAX - m_nTotal)
            raiseIO();
        if (m_pFirst == nullptr)
        {
            // Allocated before any member changes, so a failure leaves the stream empty. A write
            // of 0 bytes also makes a block here.
            Block* pBlock = newBlock(nBufferSize, nullptr);
            // Setting m_pRead too lets a stream opened with RN_OPEN_MODE_READWRITE_EMPTY read its
            // first bytes without a Seek.
            m_pFirst = m_pLast = m_pRead = pBlock;
            if (nBufferSize > 0)
                RNStdMemcpy(pBlock->pData, pBuffer, static_cast<size_t>(nBufferSize));
            m_nLastFill = nBufferSize;
            m_nReadOffset = 0;
            m_nTotal += nBufferSize;
            return;
        }
        // With a minimum of 256, a write of 200 and then one of 100 puts 56 bytes into the first
        // block and 44 into a second, leaving m_nLastFill at 44 and m_nTotal at 300.
        RN_SIZE_T nFirst = smaller(nBufferSize, m_pLast->nCapacity - m_nLastFill);
        if (nFirst > 0)
            RNStdMemcpy(m_pLast->pData + m_nLastFill, pBuffer, static_cast<size_t>(nFirst));
        m_nLastFill += nFirst;
        m_nTotal += nFirst;
        RN_SIZE_T nRest = nBufferSize - nFirst;
        if (nRest > 0)
        {
            Block* pBlock = newBlock(nRest, m_pLast);
            m_pLast = pBlock;
            RNStdMemcpy(pBlock->pData, pBuffer + nFirst, static_cast<size_t>(nRest));
            m_nLastFill = nRest;
            m_nTotal += nRest;
        }
    }
    RN_CATCH_TRANSLATE(RN_MODULE_STD)
}

void CRNMemoryStream::Flush() {}

void CRNMemoryStream::Seek(RN_SIZE_T nPosition)
{
    try
    {
        if (!m_bOpen)
            raiseOpen();
        // A negative position would read before the first byte.
        if (!isReadMode() || nPosition < 0 || nPosition > m_nTotal)
            raiseIO();
        if (m_pFirst == nullptr)
        {
            if (nPosition > 0)
                raiseIO();
            return;
        }
        RN_SIZE_T nBefore = 0;
        for (Block* pBlock = m_pFirst; pBlock != nullptr; pBlock = pBlock->pNext)
        {
            // A position on a block border picks the end of the earlier block: with two blocks of
            // 256, position 256 gives the first block and offset 256, and Read then steps on to
            // the second. This also lets a Seek to the very end keep a valid block. Adding up
            // capacities is right because the blocks before the last are full.
            if (nBefore + pBlock->nCapacity >= nPosition)
            {
                m_pRead = pBlock;
                m_nReadOffset = nPosition - nBefore;
                return;
            }
            nBefore += pBlock->nCapacity;
        }
        raiseIO();
    }
    RN_CATCH_TRANSLATE(RN_MODULE_STD)
}

RN_SIZE_T CRNMemoryStream::GetSize()
{
    return m_nTotal;
}

void CRNMemoryStream::Clear()
{
    Close();
    freeBlocks();
}

void CRNMemoryStream::Reserve(RN_SIZE_T nSize)
{
    try
    {
        freeBlocks();
        // m_nLastFill is 0 after freeBlocks, so the next Write fills this block from its start.
        // m_pRead stays null, so reading needs an Open or Seek that sets it.
        m_pFirst = m_pLast = newBlock(nSize, nullptr);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_STD)
}

// Counts allocated room, not data: 300 bytes in two blocks of 256 give 512, where GetSize answers
// 300.
RN_SIZE_T CRNMemoryStream::GetCapacity()
{
    RN_SIZE_T nCapacity = 0;
    for (Block* pBlock = m_pFirst; pBlock != nullptr; pBlock = pBlock->pNext)
        nCapacity += pBlock->nCapacity;
    return nCapacity;
}

void CRNMemoryStream::SetBlockSize(RN_SIZE_T nSize)
{
    m_nMinBlockSize = nSize;
}

CRNMemoryStream::Block* CRNMemoryStream::newBlock(RN_SIZE_T nSize, Block* pAfter)
{
    try
    {
        RN_SIZE_T nCapacity = nSize > m_nMinBlockSize ? nSize : m_nMinBlockSize;
        // Reached when both the wanted size and the minimum are negative, since SetBlockSize takes
        // any value; the array size below must not be negative.
        if (nCapacity < 0)
            nCapacity = 0;
        Block* pBlock = new (std::nothrow) Block;
        if (pBlock == nullptr)
            throw new ERNMemoryAllocException(RN_MODULE_STD, __FILE__, __LINE__);
        pBlock->pData = new (std::nothrow) RN_BYTE[static_cast<size_t>(nCapacity)];
        if (pBlock->pData == nullptr)
        {
            delete pBlock;
            throw new ERNMemoryAllocException(RN_MODULE_STD, __FILE__, __LINE__);
        }
        pBlock->nCapacity = nCapacity;
        pBlock->pNext = nullptr;
        // Linked after both allocations have succeeded, so a failure leaves the chain as it was.
        // The caller still has to move m_pLast.
        if (pAfter != nullptr)
        {
            pBlock->pNext = pAfter->pNext;
            pAfter->pNext = pBlock;
        }
        return pBlock;
    }
    RN_CATCH_TRANSLATE(RN_MODULE_STD)
}

void CRNMemoryStream::freeBlocks()
{
    Block* pBlock = m_pFirst;
    while (pBlock != nullptr)
    {
        // The link must be read before its block is deleted.
        Block* pNext = pBlock->pNext;
        delete[] pBlock->pData;
        delete pBlock;
        pBlock = pNext;
    }
    // All positions and counts are reset together, since a pointer left behind would refer to
    // freed memory. The minimum block size and the mode stay.
    m_pFirst = m_pLast = m_pRead = nullptr;
    m_nLastFill = 0;
    m_nTotal = 0;
    m_nReadOffset = 0;
}
