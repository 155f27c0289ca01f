// CRNMD5, the MD5 message digest of RFC 1321 over one buffer.
#pragma once

#include "RNTypes.h"

class CRNMD5
{
public:
    CRNMD5();
    // Clears the digest again.
    virtual ~CRNMD5();

    // Computes the digest of nLength bytes at pData, replacing any earlier one. A null
    // pointer with a non-zero length answers false and keeps the earlier digest.
    virtual bool Digest(const void* pData, RN_ULONG nLength);
    // The 16 digest bytes; all zero until Digest has run.
    virtual const RN_BYTE* GetDigest() const;
    virtual RN_ULONG GetDigestSize() const;

    static const RN_ULONG DIGEST_SIZE = 16;

private:
    RN_BYTE m_digest[DIGEST_SIZE];
};
