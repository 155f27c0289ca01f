// CRNMD5: RFC 1321's procedure with the four rounds written out in full.
#include "RNMD5.h"

#include "RNStd.h"

#include <cstdint>

namespace
{

// The working context of one computation: the four state words and a partial block.
struct SRNMD5Context
{
    uint32_t m_state[4];
    // Used only for the tail and the padding. Whole blocks are read straight from the caller's
    // data.
    RN_BYTE m_block[64];
};

// nBits must lie between 1 and 31, since 0 would shift right by the full 32 bits, which is
// undefined. The steps pass 4 to 23. For example, 0x80000001 rotated by 4 gives 0x00000018.
inline uint32_t rotateLeft(uint32_t nValue, int nBits)
{
    return (nValue << nBits) | (nValue >> (32 - nBits));
}

// Building the word byte by byte works on any host byte order and any alignment of p. Bytes 01 02
// 03 04 give 0x04030201. The casts come before the shifts so that a high p[3] is not shifted into
// the sign bit of an int.
inline uint32_t loadLittle(const RN_BYTE* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The inverse of loadLittle, used for the message length and for the digest. Each cast keeps the
// low eight bits.
inline void storeLittle(RN_BYTE* p, uint32_t nValue)
{
    p[0] = static_cast<RN_BYTE>(nValue);
    p[1] = static_cast<RN_BYTE>(nValue >> 8);
    p[2] = static_cast<RN_BYTE>(nValue >> 16);
    p[3] = static_cast<RN_BYTE>(nValue >> 24);
}

// Each step depends on the step before through b, the word it has just made; the message
// word, the constant and every part of f that does not need b are added first, so that
// few operations wait for b. G's two halves share no bits, so they are added apart.
#define RN_MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
// The inner parentheses matter for speed: y and z are the older words, so their XOR can be ready
// before x, the newest one.
#define RN_MD5_H(x, y, z) ((x) ^ ((y) ^ (z)))
#define RN_MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))
// Expands to three statements, the last without its semicolon, so it must not be the body of an if
// or a loop without braces. Its sums wrap modulo 2^32, which the algorithm relies on.
#define RN_MD5_STEP(f, a, b, c, d, x, s, t)                                                                  \
    a += (x) + (t);                                                                                          \
    a += f(b, c, d);                                                                                         \
    a = rotateLeft(a, s) + (b)
// Each bit of d selects either b or c, so the two additions cannot carry into each other. With
// b=1100, c=1010 and d=0110 the halves are 0100 and 1000, and their sum 1100 equals their OR.
#define RN_MD5_G_STEP(a, b, c, d, x, s, t)                                                                   \
    a += (x) + (t) + ((c) & ~(d));                                                                           \
    a += (b) & (d);                                                                                          \
    a = rotateLeft(a, s) + (b)

// Folds nBlocks blocks of 64 bytes into the state.
void transform(uint32_t state[4], const RN_BYTE* p, RN_ULONG nBlocks)
{
    // The state is worked on in locals and written back after the last block. With nBlocks of 0
    // nothing is read through p and the state stays as it was.
    uint32_t a = state[0];
    uint32_t b = state[1];
    uint32_t c = state[2];
    uint32_t d = state[3];
    for (; nBlocks > 0; --nBlocks, p += 64)
    {
        uint32_t x[16];
        for (int i = 0; i < 16; ++i)
        {
            x[i] = loadLittle(p + 4 * i);
        }
        // Keeps the state from before this block, because the steps overwrite all four words and
        // the sums at the end of the loop need the old values.
        const uint32_t aa = a, bb = b, cc = c, dd = d;

        // The arguments rotate from step to step instead of the values: the word just computed
        // takes the b position in the next step. After four steps the names are back in place.
        // This round takes the message words in order.
        RN_MD5_STEP(RN_MD5_F, a, b, c, d, x[0], 7, 0xd76aa478);
        RN_MD5_STEP(RN_MD5_F, d, a, b, c, x[1], 12, 0xe8c7b756);
        RN_MD5_STEP(RN_MD5_F, c, d, a, b, x[2], 17, 0x242070db);
        RN_MD5_STEP(RN_MD5_F, b, c, d, a, x[3], 22, 0xc1bdceee);
        RN_MD5_STEP(RN_MD5_F, a, b, c, d, x[4], 7, 0xf57c0faf);
        RN_MD5_STEP(RN_MD5_F, d, a, b, c, x[5], 12, 0x4787c62a);
        RN_MD5_STEP(RN_MD5_F, c, d, a, b, x[6], 17, 0xa8304613);
        RN_MD5_STEP(RN_MD5_F, b, c, d, a, x[7], 22, 0xfd469501);
        RN_MD5_STEP(RN_MD5_F, a, b, c, d, x[8], 7, 0x698098d8);
        RN_MD5_STEP(RN_MD5_F, d, a, b, c, x[9], 12, 0x8b44f7af);
        RN_MD5_STEP(RN_MD5_F, c, d, a, b, x[10], 17, 0xffff5bb1);
        RN_MD5_STEP(RN_MD5_F, b, c, d, a, x[11], 22, 0x895cd7be);
        RN_MD5_STEP(RN_MD5_F, a, b, c, d, x[12], 7, 0x6b901122);
        RN_MD5_STEP(RN_MD5_F, d, a, b, c, x[13], 12, 0xfd987193);
        RN_MD5_STEP(RN_MD5_F, c, d, a, b, x[14], 17, 0xa679438e);
        RN_MD5_STEP(RN_MD5_F, b, c, d, a, x[15], 22, 0x49b40821);

        // The word index starts at 1 and grows by 5 modulo 16: 1, 6, 11, 0, 5 and so on. Each word
        // is used once per round.
        RN_MD5_G_STEP(a, b, c, d, x[1], 5, 0xf61e2562);
        RN_MD5_G_STEP(d, a, b, c, x[6], 9, 0xc040b340);
        RN_MD5_G_STEP(c, d, a, b, x[11], 14, 0x265e5a51);
        RN_MD5_G_STEP(b, c, d, a, x[0], 20, 0xe9b6c7aa);
        RN_MD5_G_STEP(a, b, c, d, x[5], 5, 0xd62f105d);
        RN_MD5_G_STEP(d, a, b, c, x[10], 9, 0x02441453);
        RN_MD5_G_STEP(c, d, a, b, x[15], 14, 0xd8a1e681);
        RN_MD5_G_STEP(b, c, d, a, x[4], 20, 0xe7d3fbc8);
        RN_MD5_G_STEP(a, b, c, d, x[9], 5, 0x21e1cde6);
        RN_MD5_G_STEP(d, a, b, c, x[14], 9, 0xc33707d6);
        RN_MD5_G_STEP(c, d, a, b, x[3], 14, 0xf4d50d87);
        RN_MD5_G_STEP(b, c, d, a, x[8], 20, 0x455a14ed);
        RN_MD5_G_STEP(a, b, c, d, x[13], 5, 0xa9e3e905);
        RN_MD5_G_STEP(d, a, b, c, x[2], 9, 0xfcefa3f8);
        RN_MD5_G_STEP(c, d, a, b, x[7], 14, 0x676f02d9);
        RN_MD5_G_STEP(b, c, d, a, x[12], 20, 0x8d2a4c8a);

        // Here the index starts at 5 and grows by 3 modulo 16: 5, 8, 11, 14, 1.
        RN_MD5_STEP(RN_MD5_H, a, b, c, d, x[5], 4, 0xfffa3942);
        RN_MD5_STEP(RN_MD5_H, d, a, b, c, x[8], 11, 0x8771f681);
        RN_MD5_STEP(RN_MD5_H, c, d, a, b, x[11], 16, 0x6d9d6122);
        RN_MD5_STEP(RN_MD5_H, b, c, d, a, x[14], 23, 0xfde5380c);
        RN_MD5_STEP(RN_MD5_H, a, b, c, d, x[1], 4, 0xa4beea44);
        RN_MD5_STEP(RN_MD5_H, d, a, b, c, x[4], 11, 0x4bdecfa9);
        RN_MD5_STEP(RN_MD5_H, c, d, a, b, x[7], 16, 0xf6bb4b60);
        RN_MD5_STEP(RN_MD5_H, b, c, d, a, x[10], 23, 0xbebfbc70);
        RN_MD5_STEP(RN_MD5_H, a, b, c, d, x[13], 4, 0x289b7ec6);
        RN_MD5_STEP(RN_MD5_H, d, a, b, c, x[0], 11, 0xeaa127fa);
        RN_MD5_STEP(RN_MD5_H, c, d, a, b, x[3], 16, 0xd4ef3085);
        RN_MD5_STEP(RN_MD5_H, b, c, d, a, x[6], 23, 0x04881d05);
        RN_MD5_STEP(RN_MD5_H, a, b, c, d, x[9], 4, 0xd9d4d039);
        RN_MD5_STEP(RN_MD5_H, d, a, b, c, x[12], 11, 0xe6db99e5);
        RN_MD5_STEP(RN_MD5_H, c, d, a, b, x[15], 16, 0x1fa27cf8);
        RN_MD5_STEP(RN_MD5_H, b, c, d, a, x[2], 23, 0xc4ac5665);

        // Here the index starts at 0 and grows by 7 modulo 16: 0, 7, 14, 5, 12.
        RN_MD5_STEP(RN_MD5_I, a, b, c, d, x[0], 6, 0xf4292244);
        RN_MD5_STEP(RN_MD5_I, d, a, b, c, x[7], 10, 0x432aff97);
        RN_MD5_STEP(RN_MD5_I, c, d, a, b, x[14], 15, 0xab9423a7);
        RN_MD5_STEP(RN_MD5_I, b, c, d, a, x[5], 21, 0xfc93a039);
        RN_MD5_STEP(RN_MD5_I, a, b, c, d, x[12], 6, 0x655b59c3);
        RN_MD5_STEP(RN_MD5_I, d, a, b, c, x[3], 10, 0x8f0ccc92);
        RN_MD5_STEP(RN_MD5_I, c, d, a, b, x[10], 15, 0xffeff47d);
        RN_MD5_STEP(RN_MD5_I, b, c, d, a, x[1], 21, 0x85845dd1);
        RN_MD5_STEP(RN_MD5_I, a, b, c, d, x[8], 6, 0x6fa87e4f);
        RN_MD5_STEP(RN_MD5_I, d, a, b, c, x[15], 10, 0xfe2ce6e0);
        RN_MD5_STEP(RN_MD5_I, c, d, a, b, x[6], 15, 0xa3014314);
        RN_MD5_STEP(RN_MD5_I, b, c, d, a, x[13], 21, 0x4e0811a1);
        RN_MD5_STEP(RN_MD5_I, a, b, c, d, x[4], 6, 0xf7537e82);
        RN_MD5_STEP(RN_MD5_I, d, a, b, c, x[11], 10, 0xbd3af235);
        RN_MD5_STEP(RN_MD5_I, c, d, a, b, x[2], 15, 0x2ad7d2bb);
        RN_MD5_STEP(RN_MD5_I, b, c, d, a, x[9], 21, 0xeb86d391);

        // Adding the earlier state chains the blocks and keeps the steps from simply being run
        // backwards. The results stay in a to d as the start for the next block.
        a += aa;
        b += bb;
        c += cc;
        d += dd;
    }
    state[0] = a;
    state[1] = b;
    state[2] = c;
    state[3] = d;
}

} // namespace

CRNMD5::CRNMD5()
{
    RNStdMemset(m_digest, 0, sizeof(m_digest));
}

CRNMD5::~CRNMD5()
{
    RNStdMemset(m_digest, 0, sizeof(m_digest));
}

bool CRNMD5::Digest(const void* pData, RN_ULONG nLength)
{
    // Null with length 0 is accepted as the empty message: no whole block and no tail follow, so p
    // is never read.
    if (pData == nullptr && nLength != 0)
    {
        return false;
    }
    const RN_BYTE* p = static_cast<const RN_BYTE*>(pData);
    SRNMD5Context context;
    context.m_state[0] = 0x67452301;
    context.m_state[1] = 0xefcdab89;
    context.m_state[2] = 0x98badcfe;
    context.m_state[3] = 0x10325476;

    // Whole blocks straight from the data, then the tail with the padding: a one bit,
    // zeros up to 56 bytes into a block, and the length in bits as 64 bits little-endian.
    RN_ULONG nWhole = nLength / 64;
    transform(context.m_state, p, nWhole);
    RN_ULONG nTail = nLength % 64;
    RNStdMemset(context.m_block, 0, sizeof(context.m_block));
    if (nTail > 0)
    {
        // For 130 bytes nWhole is 2 and nTail is 2, so the copy starts at offset 128. The test
        // above also keeps a null p of an empty message away from the copy.
        RNStdMemcpy(context.m_block, p + static_cast<size_t>(nWhole) * 64, nTail);
    }
    // nTail is at most 63, so the marker byte fits into the block.
    context.m_block[nTail] = 0x80;
    // The length needs bytes 56 to 63. A tail of 55 puts the marker at 55 and still fits one
    // block. From 56 on the marker reaches that area, so this block is folded in first and a
    // cleared one carries the length.
    if (nTail >= 56)
    {
        transform(context.m_state, context.m_block, 1);
        RNStdMemset(context.m_block, 0, sizeof(context.m_block));
    }
    // Widening before the multiplication keeps a large length from wrapping. Three bytes give 24
    // bits: the low word is 24 and the high word 0.
    uint64_t nBits = static_cast<uint64_t>(nLength) * 8;
    storeLittle(context.m_block + 56, static_cast<uint32_t>(nBits));
    storeLittle(context.m_block + 60, static_cast<uint32_t>(nBits >> 32));
    transform(context.m_state, context.m_block, 1);

    for (int i = 0; i < 4; ++i)
    {
        storeLittle(m_digest + 4 * i, context.m_state[i]);
    }
    // The context held message bytes and state: clear it, as the reference procedure does.
    volatile RN_BYTE* pWipe = reinterpret_cast<volatile RN_BYTE*>(&context);
    // Writing through a volatile pointer obliges the compiler to perform these stores, although
    // context is not read again.
    for (size_t i = 0; i < sizeof(context); ++i)
    {
        pWipe[i] = 0;
    }
    return true;
}

const RN_BYTE* CRNMD5::GetDigest() const
{
    // Points into this object, so it is valid as long as the object lives, and the next successful
    // Digest changes the bytes behind it.
    return m_digest;
}

RN_ULONG CRNMD5::GetDigestSize() const
{
    return DIGEST_SIZE;
}
