// CRNARC4: the RC4 key schedule and keystream.
#include "RNARC4.h"

#include "RNCatch.h"
#include "RNPCTypes.h"

#include <cstring>
#include <new>

#define RN_THIS_FILE "RNARC4"

CRNARC4::CRNARC4() : m_pState(nullptr), m_bKeyed(false)
{
}

CRNARC4::~CRNARC4()
{
    if (m_pState != nullptr)
    {
        // The state tells the keystream: it does not outlive the cipher.
        volatile RN_BYTE* p = reinterpret_cast<volatile RN_BYTE*>(m_pState);
        for (size_t i = 0; i < sizeof(State); ++i)
            p[i] = 0;
        delete m_pState;
    }
}

void CRNARC4::SetKey(const unsigned char* pKey, int nLength)
{
    try
    {
        if (pKey == nullptr || nLength <= 0)
            throw new ERNNullObjectException(RN_MODULE_RNPC_ENCRYPT, RN_THIS_FILE, __LINE__);
        if (m_pState == nullptr)
        {
            m_pState = new (std::nothrow) State;
            if (m_pState == nullptr)
                throw new ERNMemoryAllocException(RN_MODULE_RNPC_ENCRYPT, RN_THIS_FILE, __LINE__);
        }
        RN_BYTE* s = m_pState->abPermutation;
        for (int i = 0; i < 256; ++i)
            s[i] = static_cast<RN_BYTE>(i);
        unsigned j = 0;
        for (int i = 0; i < 256; ++i)
        {
            j = (j + s[i] + pKey[i % nLength]) & 0xFF;
            RN_BYTE t = s[i];
            s[i] = s[j];
            s[j] = t;
        }
        m_pState->nI = 0;
        m_pState->nJ = 0;
        m_bKeyed = true;
    }
    RN_CATCH_TRANSLATE(RN_MODULE_RNPC_ENCRYPT)
}

void CRNARC4::Crypt(unsigned char* pOut, const unsigned char* pIn, int nLength)
{
    try
    {
        if (pOut == nullptr || pIn == nullptr || nLength <= 0 || !m_bKeyed || m_pState == nullptr)
            throw new ERNNullObjectException(RN_MODULE_RNPC_ENCRYPT, RN_THIS_FILE, __LINE__);
        RN_BYTE* s = m_pState->abPermutation;
        unsigned i = m_pState->nI;
        unsigned j = m_pState->nJ;
        for (int k = 0; k < nLength; ++k)
        {
            i = (i + 1) & 0xFF;
            j = (j + s[i]) & 0xFF;
            RN_BYTE t = s[i];
            s[i] = s[j];
            s[j] = t;
            pOut[k] = static_cast<unsigned char>(pIn[k] ^ s[(s[i] + s[j]) & 0xFF]);
        }
        m_pState->nI = i;
        m_pState->nJ = j;
    }
    RN_CATCH_TRANSLATE(RN_MODULE_RNPC_ENCRYPT)
}
