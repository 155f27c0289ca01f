// CRNByteArray: exact allocation, range-checked access and whole-stream loading.
#include "RNByteArray.h"

#include "RNException.h"
#include "RNStd.h"
#include "RNStream.h"

#include <new>

// Owns a heap buffer whose capacity is exactly the size asked for, plus a length that says how
// much of it is in use. SetLength stores any value, so readers go through usedLength, which limits
// it to the buffer, and GetPtr, which checks ranges. Alloc with a new size drops the old content,
// and Write and Append never enlarge an existing buffer, so room for all the data must be
// allocated first. Errors are thrown as pointers.
CRNByteArray::CRNByteArray() : m_nLength(0), m_nCapacity(0), m_pData(nullptr) {}

CRNByteArray::CRNByteArray(const CRNByteArray& other) : CRNByteArray()
{
    Assign(other);
}

CRNByteArray& CRNByteArray::operator=(const CRNByteArray& other)
{
    return Assign(other);
}

CRNByteArray::~CRNByteArray()
{
    Free();
}

RN_SIZE_T CRNByteArray::GetCapacity() const
{
    return m_nCapacity;
}

RN_SIZE_T CRNByteArray::GetLength() const
{
    return m_nLength;
}

void CRNByteArray::SetLength(RN_SIZE_T nLength)
{
    m_nLength = nLength;
}

// With a capacity of 8, a stored length of 12 counts as 8 and one of -1 as 0.
RN_SIZE_T CRNByteArray::usedLength() const
{
    if (m_nLength < 0)
        return 0;
    return m_nLength > m_nCapacity ? m_nCapacity : m_nLength;
}

RN_BYTE* CRNByteArray::GetPtr(RN_SIZE_T nOffset, RN_SIZE_T nLength) const
{
    // Tested before the range, so without a buffer any offset gives null instead of an exception.
    if (m_pData == nullptr)
        return nullptr;
    RN_SIZE_T nUsed = usedLength();
    // A negative length means the rest of the used part: with 10 bytes used, offset 4 gives 6,
    // offset 10 gives 0 and is valid, and offset 12 gives -2 and throws below.
    if (nLength < 0)
        nLength = nUsed - nOffset;
    // The sum is made in 64 bits so that a large offset plus length cannot overflow a narrower
    // type and pass the check.
    if (nOffset < 0 || nLength < 0 || static_cast<int64_t>(nOffset) + nLength > nUsed)
        throw new ERNInvalidParamException(RN_MODULE_STD, __FILE__, __LINE__);
    return m_pData + nOffset;
}

RN_SIZE_T CRNByteArray::GetTextLength(RN_SIZE_T nOffset) const
{
    const RN_BYTE* p = GetPtr(nOffset, -1);
    if (p == nullptr)
        return 0;
    RN_SIZE_T nMax = usedLength() - nOffset;
    RN_SIZE_T n = 0;
    // Stops at the end of the used part, so text without a terminating zero is not read past it.
    while (n < nMax && p[n] != 0)
        ++n;
    return n;
}

CRNByteArray& CRNByteArray::Assign(const CRNByteArray& other)
{
    if (&other == this)
        return *this;
    if (other.m_nCapacity > 0 && other.m_pData != nullptr)
    {
        // The whole capacity is copied, not just the used part, so raising the length later shows
        // the same bytes in both arrays.
        Alloc(other.m_nCapacity);
        RNStdMemcpy(m_pData, other.m_pData, static_cast<size_t>(other.m_nCapacity));
        m_nLength = other.m_nLength;
    }
    else
    {
        Free();
    }
    return *this;
}

RN_BYTE* CRNByteArray::GetData() const
{
    return GetPtr(0, -1);
}

void CRNByteArray::Clear()
{
    if (m_pData == nullptr || m_nCapacity <= 0)
        return;
    RNStdMemset(m_pData, 0, static_cast<size_t>(m_nCapacity));
    m_nLength = 0;
}

void CRNByteArray::Wipe()
{
    // Volatile keeps the compiler from dropping the zeroing as writes nobody reads. The buffer
    // itself stays allocated.
    volatile RN_BYTE* p = m_pData;
    for (RN_SIZE_T i = 0; p != nullptr && i < m_nCapacity; ++i)
        p[i] = 0;
    m_nLength = 0;
}

void CRNByteArray::Alloc(RN_SIZE_T nSize)
{
    if (nSize < 0)
        throw new ERNInvalidParamException(RN_MODULE_STD, __FILE__, __LINE__);
    // For an equal size the buffer, its content and the length all stay, so a caller that refills
    // it must reset the length itself.
    if (nSize == m_nCapacity && m_pData != nullptr)
        return;
    // The old buffer goes first, so a failed allocation leaves the array empty.
    Free();
    RN_BYTE* p = nullptr;
    try
    {
        p = new RN_BYTE[static_cast<size_t>(nSize)];
    }
    catch (std::bad_alloc&)
    {
        p = nullptr;
    }
    if (p == nullptr)
        throw new ERNMemoryAllocException(RN_MODULE_STD, __FILE__, __LINE__);
    m_pData = p;
    m_nCapacity = nSize;
}

void CRNByteArray::Free()
{
    if (m_pData == nullptr)
        return;
    delete[] m_pData;
    m_pData = nullptr;
    m_nCapacity = 0;
    m_nLength = 0;
}

void CRNByteArray::Write(RN_SIZE_T nOffset, const void* pSource, RN_SIZE_T nLength)
{
    // The new buffer has room for nLength bytes only, so the first write to an empty array must
    // use offset 0.
    if (m_pData == nullptr && nLength > 0)
        Alloc(nLength);
    if (pSource == nullptr || nLength < 0 || nOffset < 0 ||
        static_cast<int64_t>(nOffset) + nLength > m_nCapacity)
        throw new ERNInvalidParamException(RN_MODULE_STD, __FILE__, __LINE__);
    if (nLength == 0)
        return;
    RNStdMemcpy(m_pData + nOffset, pSource, static_cast<size_t>(nLength));
    // The length only grows: with 10 bytes used, 3 bytes at offset 2 leave 10, and at offset 9
    // they make it 12.
    if (nOffset + nLength > m_nLength)
        m_nLength = nOffset + nLength;
}

void CRNByteArray::Append(const void* pSource, RN_SIZE_T nLength)
{
    // With 8 bytes allocated, appending 5 and then 3 fits, and one more byte throws.
    Write(usedLength(), pSource, nLength);
}

void CRNByteArray::Read(RN_SIZE_T nOffset, void* pDestination, RN_SIZE_T nLength) const
{
    if (pDestination == nullptr)
        throw new ERNInvalidParamException(RN_MODULE_STD, __FILE__, __LINE__);
    const RN_BYTE* p = GetPtr(nOffset, nLength);
    if (p == nullptr)
        return;
    // GetPtr resolved a negative length only in its own copy, so it is worked out again for the
    // copy below.
    if (nLength < 0)
        nLength = usedLength() - nOffset;
    RNStdMemcpy(pDestination, p, static_cast<size_t>(nLength));
}

bool CRNByteArray::IsEqualArray(const CRNByteArray& other) const
{
    return IsEqual(other.m_pData, other.usedLength());
}

bool CRNByteArray::IsEqual(const void* pSource, RN_SIZE_T nLength) const
{
    // Arrays without a buffer equal nothing, not even each other.
    if (pSource == nullptr || m_pData == nullptr || nLength != usedLength())
        return false;
    return RNStdMemcmp(m_pData, pSource, static_cast<size_t>(nLength)) == 0;
}

void CRNByteArray::ReadFrom(IRNStream* pStream)
{
    if (pStream == nullptr)
        throw new ERNInvalidParamException(RN_MODULE_STD, __FILE__, __LINE__);
    // A stream that was already open stays open, also after an exception; only one opened here is
    // closed.
    const bool bWasOpen = pStream->IsOpen();
    if (!bWasOpen)
        pStream->Open(RN_OPEN_MODE_READ);
    try
    {
        RN_SIZE_T nSize = pStream->GetSize();
        Alloc(nSize);
        // Needed because Alloc keeps the old length when the size is unchanged.
        m_nLength = 0;
        // A stream may deliver its data in several pieces.
        RN_SIZE_T nRead = 0;
        while (nRead < nSize)
        {
            RN_SIZE_T n = pStream->Read(m_pData + nRead, nSize - nRead);
            // An early end is no error: for a size of 10 and pieces of 6 and 2, the length becomes
            // 8 and the capacity stays 10.
            if (n <= 0)
                break;
            // Limits a count larger than the request, so nRead cannot pass the end of the buffer.
            nRead += n > nSize - nRead ? nSize - nRead : n;
        }
        m_nLength = nRead;
    }
    catch (...)
    {
        if (!bWasOpen)
            pStream->Close();
        throw;
    }
    if (!bWasOpen)
        pStream->Close();
}
