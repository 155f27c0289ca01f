// Crypto callbacks of a test host over libcrypto: HMAC-MD5/SHA-1, digests, AES-128-CFB
// and DES-CBC, as the engine's callback records ask (native tests only).
#pragma once

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstring>

#include "VorlSnmpManager.h"

namespace opensslhost
{
// Picks the digest for the HMAC and digest callbacks below; an algorithm other than MD5 means
// SHA-1. The callbacks share one shape: they ignore their first argument, cast the record to the
// type that goes with the kind install() registers them for, and return 0 or a negative result.
inline const EVP_MD* digestOf(int32_t nAlgorithm)
{
    return nAlgorithm == VORL_AUTH_HMAC_MD5 ? EVP_md5() : EVP_sha1();
}

inline int32_t hmac(void*, void* pRecord)
{
    VorlHmacParam* p = static_cast<VorlHmacParam*>(pRecord);
    // The record's data is both input and output, so the result goes to a local buffer first and
    // replaces the data afterwards.
    unsigned char aOut[EVP_MAX_MD_SIZE];
    unsigned int nOut = 0;
    // The key length comes from the algorithm, 16 or 20 octets, and not from the key buffer, which
    // may be longer.
    if (HMAC(digestOf(p->nAlgorithm), p->key.GetData(), p->nAlgorithm == VORL_AUTH_HMAC_MD5 ? 16 : 20,
             p->data.GetData(), static_cast<size_t>(p->data.GetLength()), aOut, &nOut) == nullptr)
        return -1;
    p->data.SetBytes(aOut, static_cast<int32_t>(nOut));
    return 0;
}

inline int32_t crypt(VorlCryptParam* p, int bEncrypt)
{
    const EVP_CIPHER* pCipher = p->nPrivProtocol == VORL_PRIV_AES ? EVP_aes_128_cfb128() : EVP_des_cbc();
    EVP_CIPHER_CTX* pContext = EVP_CIPHER_CTX_new();
    // The extra 32 octets leave room for what the final call may add.
    std::vector<unsigned char> out(static_cast<size_t>(p->input.GetLength()) + 32);
    int n1 = 0;
    int n2 = 0;
    bool bOk = EVP_CipherInit_ex(pContext, pCipher, nullptr, p->key.GetData(), p->iv.GetData(), bEncrypt) == 1;
    if (bOk && p->nPrivProtocol != VORL_PRIV_AES)
    {
        // DES-CBC of RFC 3414: the plaintext is padded to whole blocks by the sender.
        EVP_CIPHER_CTX_set_padding(pContext, 0);
    }
    std::vector<unsigned char> input(p->input.GetData(), p->input.GetData() + p->input.GetLength());
    // Zeros fill the last block: 13 octets become (13 + 7) / 8 * 8 = 16, and 16 stay 16. Input to
    // decrypt is not filled up, so a broken block makes the final call fail and the result is -1.
    if (bEncrypt && p->nPrivProtocol != VORL_PRIV_AES)
        input.resize((input.size() + 7) / 8 * 8, 0);
    bOk = bOk && EVP_CipherUpdate(pContext, out.data(), &n1, input.data(), static_cast<int>(input.size())) == 1 &&
          EVP_CipherFinal_ex(pContext, out.data() + n1, &n2) == 1;
    // Freed before the result is looked at, so a failure does not leak the context.
    EVP_CIPHER_CTX_free(pContext);
    if (!bOk)
        return -1;
    p->output.SetBytes(out.data(), n1 + n2);
    return 0;
}

inline int32_t encrypt(void*, void* pRecord)
{
    return crypt(static_cast<VorlCryptParam*>(pRecord), 1);
}

inline int32_t decrypt(void*, void* pRecord)
{
    return crypt(static_cast<VorlCryptParam*>(pRecord), 0);
}

inline int32_t digestCreate(void*, void* pRecord)
{
    // The context goes back through the record; the engine hands it to init, update and final, and
    // digestFree ends its life.
    VorlDigestCreate* p = static_cast<VorlDigestCreate*>(pRecord);
    *p->ppContext = EVP_MD_CTX_new();
    return *p->ppContext != nullptr ? 0 : -2;
}

inline int32_t digestFree(void*, void* pRecord)
{
    // Takes the same record type as digestCreate and leaves the caller's pointer as it is.
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(*static_cast<VorlDigestCreate*>(pRecord)->ppContext));
    return 0;
}

inline int32_t digestInit(void*, void* pRecord)
{
    VorlDigestInit* p = static_cast<VorlDigestInit*>(pRecord);
    return EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(p->pContext), digestOf(p->nAlgorithm), nullptr) == 1 ? 0 : -2;
}

inline int32_t digestUpdate(void*, void* pRecord)
{
    VorlDigestUpdate* p = static_cast<VorlDigestUpdate*>(pRecord);
    return EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(p->pContext), p->pData, static_cast<size_t>(p->nLength)) == 1
               ? 0
               : -2;
}

inline int32_t digestFinal(void*, void* pRecord)
{
    VorlDigestFinal* p = static_cast<VorlDigestFinal*>(pRecord);
    unsigned int n = 0;
    // The length is not reported back, so pOutput must have room for the whole digest: 16 octets
    // for MD5, 20 for SHA-1.
    return EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(p->pContext), p->pOutput, &n) == 1 ? 0 : -2;
}

inline void install(CVorlSnmpManager& manager, void* pContext)
{
    // The functions keep no state and ignore pContext, so one value serves all the kinds and
    // several managers can share them.
    manager.RegistCallbackFunc(VORL_CB_HMAC, hmac, pContext);
    manager.RegistCallbackFunc(VORL_CB_ENCRYPT, encrypt, pContext);
    manager.RegistCallbackFunc(VORL_CB_DECRYPT, decrypt, pContext);
    manager.RegistCallbackFunc(VORL_CB_DIGEST_CREATE, digestCreate, pContext);
    manager.RegistCallbackFunc(VORL_CB_DIGEST_FREE, digestFree, pContext);
    manager.RegistCallbackFunc(VORL_CB_DIGEST_INIT, digestInit, pContext);
    manager.RegistCallbackFunc(VORL_CB_DIGEST_UPDATE, digestUpdate, pContext);
    manager.RegistCallbackFunc(VORL_CB_DIGEST_FINAL, digestFinal, pContext);
}
}
