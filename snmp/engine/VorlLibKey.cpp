// CVorlLib: key localisation and HMAC through the host's crypto callbacks, salts and vectors.
#include "VorlLib.h"

#include <cstring>
#include <vector>

#include "VorlSnmpManager.h"
#include "VorlTraceScope.h"

namespace
{
// Turns a password into an SNMPv3 key bound to one engine, wraps the host's HMAC callback, and
// builds privacy salts and initialisation vectors. No hash is computed here: createLocalKey hands
// parameter records to the host's callbacks in the order create, init, update, final, free, and
// runs the middle three twice on one context. The two helpers turn callback codes into results and
// trace texts. makeSalt and makeIv are plain arithmetic on buffers the caller must have sized; a
// salt has the eight octets that makeIv takes.
const char* const kFile = "CVorlLib";

// The result of a digest step: -1 a bad value, -2 the step's own failure, other 8600.
VorlResult digestResult(int32_t nCallback, VorlResult nOwnFailure)
{
    if (nCallback == 0)
        return VORL_OK;
    if (nCallback == -1)
        return VORL_BAD_PARAMETER;
    if (nCallback == -2)
        return nOwnFailure;
    return VORL_INTERNAL_ERROR;
}

// The step's own text is used just when the result is that step's own failure, so callers must
// pass the same nOwnFailure here as to digestResult.
const char* digestText(VorlResult nResult, VorlResult nOwnFailure, const char* szOwnText)
{
    if (nResult == nOwnFailure)
        return szOwnText;
    return nResult == VORL_BAD_PARAMETER ? VORL_TEXT_BAD_VALUE : VORL_TEXT_PROGRAMMING;
}
}

VorlResult CVorlLib::createLocalKey(CVorlSnmpManager* pContext, int32_t nAuthProtocol, const VorlBytes* pPassword,
                                    const VorlBytes* pEngineId, VorlBytes* pKey)
{
    if (pContext == nullptr)
        return VORL_INTERNAL_ERROR;
    VorlTraceScope trace(pContext, kFile, "createLocalKey", __LINE__);
    if (pPassword == nullptr || pEngineId == nullptr || pKey == nullptr)
        return trace.Fail(VORL_BAD_PARAMETER, 1, __LINE__, VORL_TEXT_NULL);
    // Twenty octets are taken for either protocol, so the last digest can be written straight into
    // pKey: SHA fills them, MD5 fills 16 and the rest is zeroed.
    if (pKey->Allocate(20) != VORL_OK)
        return trace.Fail(VORL_NO_RESOURCE, 1, __LINE__, VORL_TEXT_RESOURCE);
    static const int32_t aSlots[] = {VORL_CB_DIGEST_CREATE, VORL_CB_DIGEST_FREE, VORL_CB_DIGEST_INIT,
                                     VORL_CB_DIGEST_UPDATE, VORL_CB_DIGEST_FINAL};
    for (int32_t nSlot : aSlots)
        if (!pContext->hasCallback(nSlot))
            return trace.Fail(VORL_NOT_READY, 1, __LINE__, VORL_TEXT_NO_CALLBACK);
    if (nAuthProtocol != VORL_AUTH_HMAC_MD5 && nAuthProtocol != VORL_AUTH_HMAC_SHA)
        return trace.Fail(VORL_BAD_PARAMETER, 1, __LINE__, VORL_TEXT_BAD_VALUE);
    // An empty password has no key (RFC 3414 asks for at least eight characters).
    if (pPassword->GetLength() == 0)
        return trace.Fail(VORL_BAD_PARAMETER, 1, __LINE__, VORL_TEXT_BAD_VALUE);
    int32_t nDigest = nAuthProtocol == VORL_AUTH_HMAC_MD5 ? 16 : 20;

    void* pDigest = nullptr;
    VorlDigestCreate create;
    create.nAlgorithm = nAuthProtocol;
    create.ppContext = &pDigest;
    VorlResult nResult = digestResult(pContext->callCallback(VORL_CB_DIGEST_CREATE, &create), VORL_NO_RESOURCE);
    // A failed create has left no context to release, so this failure goes straight to the trace
    // and not through failFreed.
    if (nResult != VORL_OK)
        return trace.Fail(nResult, 1, __LINE__, digestText(nResult, VORL_NO_RESOURCE, VORL_TEXT_RESOURCE));
    // Once the context exists, each failing step must leave through here, or the host's digest
    // context leaks. The traced line is the one inside this lambda; the text tells which step
    // failed.
    auto failFreed = [&](VorlResult nFailure, VorlResult nOwn, const char* szText) {
        pContext->callCallback(VORL_CB_DIGEST_FREE, &create);
        return trace.Fail(nFailure, 2, __LINE__, digestText(nFailure, nOwn, szText));
    };
    static const char* const kInitText = VORL_TEXT_LEV2 "Lev2 :Callback Function :DigestInit()";
    static const char* const kUpdateText = VORL_TEXT_LEV2 "Lev2 :Callback Function :DigestUpdate()";
    static const char* const kFinalText = VORL_TEXT_LEV2 "Lev2 :Callback Function :DigestFinal()";

    VorlDigestInit init;
    init.nAlgorithm = nAuthProtocol;
    init.pContext = pDigest;
    nResult = digestResult(pContext->callCallback(VORL_CB_DIGEST_INIT, &init), VORL_DIGEST_INIT_FAILED);
    if (nResult != VORL_OK)
        return failFreed(nResult, VORL_DIGEST_INIT_FAILED, kInitText);
    unsigned char aBlock[64];
    const unsigned char* pPass = pPassword->GetData();
    int32_t nPassLength = pPassword->GetLength();
    // The index lives outside the block loop so that the repeated password runs on across blocks.
    // With 10 characters the first block holds six whole copies and four characters more, and the
    // second block starts at index 4.
    int32_t nPassIndex = 0;
    // RFC 3414 stretches the password to 1048576 octets, fed here as 16384 blocks of 64. Another
    // total or an uneven last block would give keys that no other engine derives.
    for (int32_t nFed = 0; nFed < 1048576; nFed += 64)
    {
        for (int32_t i = 0; i < 64; ++i)
        {
            // The wrap test follows the increment, so it needs a length of at least 1; with 0 the
            // index would run past the password, which the length check above rules out.
            aBlock[i] = pPass[nPassIndex++];
            if (nPassIndex == nPassLength)
                nPassIndex = 0;
        }
        VorlDigestUpdate update;
        update.nAlgorithm = nAuthProtocol;
        update.pContext = pDigest;
        update.pData = aBlock;
        update.nLength = 64;
        nResult = digestResult(pContext->callCallback(VORL_CB_DIGEST_UPDATE, &update), VORL_DIGEST_UPDATE_FAILED);
        if (nResult != VORL_OK)
            return failFreed(nResult, VORL_DIGEST_UPDATE_FAILED, kUpdateText);
    }
    unsigned char aKu[20] = {0};
    VorlDigestFinal final;
    final.nAlgorithm = nAuthProtocol;
    final.pOutput = aKu;
    final.pContext = pDigest;
    nResult = digestResult(pContext->callCallback(VORL_CB_DIGEST_FINAL, &final), VORL_DIGEST_FINAL_FAILED);
    if (nResult != VORL_OK)
        return failFreed(nResult, VORL_DIGEST_FINAL_FAILED, kFinalText);

    // Localisation: digest of Ku, the engine ID and Ku again.
    std::vector<unsigned char> input;
    // Just nDigest octets of aKu count, not its full size: with MD5 and a 12-octet engine ID the
    // input is 16 + 12 + 16 = 44 octets, with SHA 20 + 12 + 20 = 52.
    input.insert(input.end(), aKu, aKu + nDigest);
    input.insert(input.end(), pEngineId->GetData(), pEngineId->GetData() + pEngineId->GetLength());
    input.insert(input.end(), aKu, aKu + nDigest);
    // The same context is initialised afresh for the second digest. In this run a nonzero callback
    // code is reported as the step's own failure, without the distinction digestResult makes.
    if (pContext->callCallback(VORL_CB_DIGEST_INIT, &init) != 0)
        return failFreed(VORL_DIGEST_INIT_FAILED, VORL_DIGEST_INIT_FAILED, kInitText);
    VorlDigestUpdate update;
    update.nAlgorithm = nAuthProtocol;
    update.pContext = pDigest;
    update.pData = input.data();
    update.nLength = static_cast<int32_t>(input.size());
    if (pContext->callCallback(VORL_CB_DIGEST_UPDATE, &update) != 0)
        return failFreed(VORL_DIGEST_UPDATE_FAILED, VORL_DIGEST_UPDATE_FAILED, kUpdateText);
    final.pOutput = pKey->GetData();
    if (pContext->callCallback(VORL_CB_DIGEST_FINAL, &final) != 0)
        return failFreed(VORL_DIGEST_FINAL_FAILED, VORL_DIGEST_FINAL_FAILED, kFinalText);
    if (nDigest == 16)
        std::memset(pKey->GetData() + 16, 0, 4);
    std::memset(aKu, 0, sizeof(aKu));
    std::memset(aBlock, 0, sizeof(aBlock));
    pContext->callCallback(VORL_CB_DIGEST_FREE, &create);
    return VORL_OK;
}

VorlResult CVorlLib::GenerateHMAC(CVorlSnmpManager* pContext, int32_t nAuthProtocol, const VorlBytes* pData,
                                  const VorlBytes* pKey, VorlBytes* pHmac)
{
    if (pContext == nullptr)
        return VORL_INTERNAL_ERROR;
    VorlTraceScope trace(pContext, kFile, "GenerateHMAC", __LINE__);
    if (pData == nullptr || pKey == nullptr || pHmac == nullptr)
        return trace.Fail(VORL_BAD_PARAMETER, 1, __LINE__, VORL_TEXT_NULL);
    if (!pContext->hasCallback(VORL_CB_HMAC))
        return trace.Fail(VORL_NOT_READY, 1, __LINE__, VORL_TEXT_NO_CALLBACK);
    // The record holds the data on the way in and the HMAC on the way out: the callback replaces
    // record.data. pHmac is assigned after the checks, so a failure leaves it as it was, and it
    // receives the full digest, which may exceed 12 octets.
    VorlHmacParam record;
    record.nAlgorithm = nAuthProtocol;
    record.key = *pKey;
    record.data = *pData;
    // An HMAC shorter than the 12 octets a message carries is a failure as well.
    if (pContext->callCallback(VORL_CB_HMAC, &record) != 0 || record.data.GetLength() < 12)
        return trace.Fail(VORL_HMAC_FAILED, 2, __LINE__, VORL_TEXT_LEV2 "Lev2 :Callback function :hmac");
    *pHmac = std::move(record.data);
    return VORL_OK;
}

void CVorlLib::makeSalt(uint64_t nCounter, unsigned char* pSalt)
{
    // Most significant octet first: counter 258 gives six zero octets, then 01 and 02.
    for (int i = 0; i < 8; ++i)
        pSalt[i] = static_cast<unsigned char>(nCounter >> (8 * (7 - i)));
}

void CVorlLib::makeIv(int32_t nPrivProtocol, const unsigned char* pPreIv, const unsigned char* pSalt,
                      int32_t nBoots, int32_t nTime, int32_t* pLength, unsigned char* pVector)
{
    // AES takes boots, time and salt as a 16-octet vector and ignores pPreIv. Each other protocol
    // value falls through to the 8-octet form below, so pVector needs room for 16 octets if AES
    // can occur.
    if (nPrivProtocol == VORL_PRIV_AES)
    {
        for (int i = 0; i < 4; ++i)
        {
            // Boots 1 and time 300 give 00 00 00 01 00 00 01 2C. The cast to unsigned keeps the
            // shift from depending on the sign.
            pVector[i] = static_cast<unsigned char>(static_cast<uint32_t>(nBoots) >> (8 * (3 - i)));
            pVector[4 + i] = static_cast<unsigned char>(static_cast<uint32_t>(nTime) >> (8 * (3 - i)));
        }
        std::memcpy(pVector + 8, pSalt, 8);
        *pLength = 16;
        return;
    }
    // The DES vector is the pre-IV XORed with the salt octet by octet, so a new salt changes the
    // vector though the key stays: 5A and 0F give 55.
    for (int i = 0; i < 8; ++i)
        pVector[i] = static_cast<unsigned char>(pPreIv[i] ^ pSalt[i]);
    *pLength = 8;
}
