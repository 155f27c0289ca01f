// MD5 throughput on 1 MiB: CRNMD5 next to OpenSSL's MD5 in the same run.
#include "RNMD5.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <vector>

namespace
{

const size_t MEBIBYTE = 1 << 20;

std::vector<RN_BYTE> testData()
{
    std::vector<RN_BYTE> data(MEBIBYTE);
    for (size_t i = 0; i < data.size(); ++i)
    {
        data[i] = static_cast<RN_BYTE>(i * 7 + 3);
    }
    return data;
}

void BM_CRNMD5(benchmark::State& state)
{
    std::vector<RN_BYTE> data = testData();
    CRNMD5 md5;
    for (auto _ : state)
    {
        md5.Digest(data.data(), static_cast<RN_ULONG>(data.size()));
        benchmark::DoNotOptimize(md5.GetDigest()[0]);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}

void BM_OpenSSLMD5(benchmark::State& state)
{
    std::vector<RN_BYTE> data = testData();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int nSize = 0;
    const EVP_MD* pMd5 = EVP_md5();
    for (auto _ : state)
    {
        EVP_Digest(data.data(), data.size(), digest, &nSize, pMd5, nullptr);
        benchmark::DoNotOptimize(digest[0]);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}

} // namespace

BENCHMARK(BM_CRNMD5)->Repetitions(5)->DisplayAggregatesOnly(true);
BENCHMARK(BM_OpenSSLMD5)->Repetitions(5)->DisplayAggregatesOnly(true);
