// CRNARC4, the RC4 stream cipher that protects the payloads of ARC4 devices.
#pragma once

#include "RNTypes.h"

// The published RC4: key schedule over a 256-entry permutation with the key repeated,
// i and j from 0, no keystream bytes dropped. The state is made by the first SetKey and
// wiped when the object ends. A plain object: one thread, no lock.
class CRNARC4
{
public:
    CRNARC4();
    virtual ~CRNARC4();

    // (Re)starts the keystream with the key; ERNNullObjectException for no key.
    virtual void SetKey(const unsigned char* pKey, int nLength);
    // out[k] = in[k] XOR the next keystream byte; out and in may be one buffer.
    // ERNNullObjectException for a null buffer, no bytes, or a cipher not keyed yet.
    virtual void Crypt(unsigned char* pOut, const unsigned char* pIn, int nLength);

    CRNARC4(const CRNARC4&) = delete;
    CRNARC4& operator=(const CRNARC4&) = delete;

private:
    struct State
    {
        RN_BYTE abPermutation[256];
        RN_ULONG nI;
        RN_ULONG nJ;
    };

    State* m_pState;
    bool m_bKeyed;
};
