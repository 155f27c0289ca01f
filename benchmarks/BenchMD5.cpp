// MD5 time on 1 MiB: CRNMD5 beside OpenSSL's one-shot EVP_Digest, a reused EVP context and MD5().
#define OPENSSL_SUPPRESS_DEPRECATED // MD5() is deprecated but still the cheapest call OpenSSL has
#include "RNBenchHarness.h"
#include "RNMD5.h"

#include <openssl/evp.h>
#include <openssl/md5.h>

#include <cstring>
#include <vector>

namespace
{

const size_t MEBIBYTE = 1 << 20;

// OpenSSL's MD5() gives the expected digest once, before the harness runs. Each contender then
// hashes the same buffer and returns whether its digest matches, so a wrong result cannot pass as
// a fast one.
void BM_MD5(benchmark::State& state)
{
    std::vector<RN_BYTE> data(MEBIBYTE);
    for (size_t i = 0; i < data.size(); ++i)
    {
        // The cast keeps the low byte: 3, 10, 17 and so on, with index 36 giving 255 and index 37
        // wrapping to 6.
        data[i] = static_cast<RN_BYTE>(i * 7 + 3);
    }
    unsigned char expected[MD5_DIGEST_LENGTH];
    MD5(data.data(), data.size(), expected);

    CRNMD5 md5;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int nSize = 0;
    const EVP_MD* pMd5 = EVP_md5();
    EVP_MD_CTX* pContext = EVP_MD_CTX_new();
    auto same = [&](const unsigned char* p) { return memcmp(p, expected, MD5_DIGEST_LENGTH) == 0; };

    CRNBenchHarness harness(state);
    harness.SetBytes(static_cast<int64_t>(data.size()));
    harness.Ours("CRNMD5", [&] {
        md5.Digest(data.data(), static_cast<RN_ULONG>(data.size()));
        return same(md5.GetDigest());
    });
    harness.Peer("EVP_Digest", [&] {
        EVP_Digest(data.data(), data.size(), digest, &nSize, pMd5, nullptr);
        return same(digest);
    }, 1.0);
    harness.Peer("EVP_reused_context", [&] {
        // Initialising again resets the context that the previous run finalised, so this contender
        // pays for no allocation.
        EVP_DigestInit_ex(pContext, pMd5, nullptr);
        EVP_DigestUpdate(pContext, data.data(), data.size());
        EVP_DigestFinal_ex(pContext, digest, &nSize);
        return same(digest);
    }, 1.0);
    harness.Peer("MD5", [&] {
        MD5(data.data(), data.size(), digest);
        return same(digest);
    }, 1.0);
    harness.Run();
    // The lambda above uses the context through a reference, so it is freed only after the harness
    // has run.
    EVP_MD_CTX_free(pContext);
}

} // namespace

RN_BENCH_COMPARE(BM_MD5);
