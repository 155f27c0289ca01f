// CRNByteArray, a raw byte buffer with a used length and a capacity that its owner allocates.
#pragma once

#include "RNTypes.h"

class IRNStream;

// Unlike CRNString it has no encoding, no terminator and no growth policy: the owner
// allocates the capacity (Alloc) before writing. Ranges past the used length (reads) or
// past the capacity (writes) throw ERNInvalidParamException.
class CRNByteArray
{
public:
    CRNByteArray();
    CRNByteArray(const CRNByteArray& other);
    CRNByteArray& operator=(const CRNByteArray& other);
    virtual ~CRNByteArray();

    virtual RN_SIZE_T GetCapacity() const;
    virtual RN_SIZE_T GetLength() const;
    // Sets the used length without any test; it is kept within the capacity on use.
    virtual void SetLength(RN_SIZE_T nLength);
    // The address of the byte at nOffset after checking that nOffset + nLength stays within
    // the used length (a negative length reaches to the used end); null without data.
    virtual RN_BYTE* GetPtr(RN_SIZE_T nOffset, RN_SIZE_T nLength) const;
    // Bytes from nOffset up to the first zero byte or the used end.
    virtual RN_SIZE_T GetTextLength(RN_SIZE_T nOffset) const;
    // Copies all capacity bytes and the used length of the other array.
    virtual CRNByteArray& Assign(const CRNByteArray& other);
    virtual RN_BYTE* GetData() const;
    // Zeroes all capacity bytes and sets the used length to 0.
    virtual void Clear();
    // As Clear, with writes the compiler keeps even when the buffer is released next: for
    // arrays that held a secret.
    virtual void Wipe();
    // Allocates exactly nSize bytes (not zeroed); the same size again keeps the content.
    virtual void Alloc(RN_SIZE_T nSize);
    virtual void Free();
    // Copies nLength bytes to nOffset; never grows the capacity, except that the first
    // write into an array without data allocates exactly nLength bytes.
    virtual void Write(RN_SIZE_T nOffset, const void* pSource, RN_SIZE_T nLength);
    virtual void Append(const void* pSource, RN_SIZE_T nLength);
    // Copies nLength bytes from nOffset (a negative length: to the used end).
    virtual void Read(RN_SIZE_T nOffset, void* pDestination, RN_SIZE_T nLength) const;
    virtual bool IsEqualArray(const CRNByteArray& other) const;
    virtual bool IsEqual(const void* pSource, RN_SIZE_T nLength) const;

    // Loads the whole stream, opening it for reading when it is closed (and closing it again).
    void ReadFrom(IRNStream* pStream);

private:
    // The used length as the accessors see it: SetLength accepts any value.
    RN_SIZE_T usedLength() const;

    RN_SIZE_T m_nLength;
    RN_SIZE_T m_nCapacity;
    RN_BYTE* m_pData;
};
