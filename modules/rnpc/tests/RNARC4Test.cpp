// CRNARC4 against the keystream vectors of RFC 6229 and the classic short vectors; its refusals.
#include "RNARC4.h"

#include "RNPCTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace rnpctest;

namespace
{
// Checks the CRNARC4 cipher against known vectors and checks which calls it refuses. ARC4 XORs its
// keystream onto the input, so encrypting zero bytes yields the bare keystream; this helper does
// that and returns a window of it as hex. A window at offset 4096 therefore encrypts 4112 bytes
// and drops the first 4096. The other tests use a cipher directly, where an accepted SetKey has to
// come before Crypt.
std::string keystream(const std::string& strKeyHex, int nOffset, int nLength)
{
    Bytes key = FromHex(strKeyHex);
    Bytes zeros(static_cast<size_t>(nOffset + nLength), 0);
    Bytes out(zeros.size());
    CRNARC4 cipher;
    cipher.SetKey(key.data(), static_cast<int>(key.size()));
    cipher.Crypt(out.data(), zeros.data(), static_cast<int>(zeros.size()));
    return ToHex(out.data() + nOffset, nLength);
}
} // namespace

TEST(RNARC4Test, KeystreamOfRfc6229)
{
    const struct
    {
        const char* szKey;
        int nOffset;
        const char* szStream;
    } vectors[] = {
        {"0102030405", 0, "B2396305F03DC027CCC3524A0A1118A8"},
        {"0102030405", 16, "6982944F18FC82D589C403A47A0D0919"},
        {"0102030405", 240, "28CB1132C96CE286421DCAADB8B69EAE"},
        {"0102030405", 4096, "FF25B58995996707E51FBDF08B34D875"},
        {"01020304050607", 0, "293F02D47F37C9B633F2AF5285FEB46B"},
        {"0102030405060708090A0B0C0D0E0F10", 0, "9AC7CC9A609D1EF7B2932899CDE41B97"},
        {"0102030405060708090A0B0C0D0E0F10", 16, "5248C4959014126A6E8A84F11D1A9E1C"},
    };
    for (const auto& v : vectors)
        EXPECT_EQ(v.szStream, keystream(v.szKey, v.nOffset, 16)) << v.szKey << " at " << v.nOffset;
}

TEST(RNARC4Test, ClassicVectorsInPlaceAndAcrossCalls)
{
    CRNARC4 cipher;
    cipher.SetKey(reinterpret_cast<const unsigned char*>("Key"), 3);
    unsigned char abText[] = "Plaintext";
    // Nine bytes leave the array's closing zero out of the encryption, and passing one buffer
    // twice covers use in place.
    cipher.Crypt(abText, abText, 9);
    EXPECT_EQ("BBF316E8D940AF0AD3", ToHex(abText, 9));

    // One keystream runs on across calls; SetKey starts it again.
    cipher.SetKey(reinterpret_cast<const unsigned char*>("Secret"), 6);
    unsigned char abAttack[] = "Attack at dawn";
    cipher.Crypt(abAttack, abAttack, 7);
    // Continues at keystream byte 7. If this call began the stream afresh, the last seven bytes
    // would not match the vector.
    cipher.Crypt(abAttack + 7, abAttack + 7, 7);
    EXPECT_EQ("45A01F645FC35B383552544B9BF5", ToHex(abAttack, 14));
}

TEST(RNARC4Test, RefusesMissingKeyBuffersAndUnkeyedUse)
{
    CRNARC4 cipher;
    unsigned char ab[4] = {};
    const unsigned char abKey[1] = {1};
    // The calls share one cipher and run in list order, so the unkeyed Crypt has to stay first.
    for (auto call : std::vector<std::function<void()>>{
             [&] { cipher.Crypt(ab, ab, 4); }, // not keyed yet
             [&] { cipher.SetKey(nullptr, 4); },
             [&] { cipher.SetKey(abKey, 0); },
             [&] {
                 // This key is accepted and stays in force, so the refusals from here on come from
                 // the buffer or the length and not from a missing key.
                 cipher.SetKey(abKey, 1);
                 cipher.Crypt(nullptr, ab, 4);
             },
             [&] { cipher.Crypt(ab, nullptr, 4); },
             [&] { cipher.Crypt(ab, ab, 0); },
         })
    {
        RNCaught c = RNCatchOf(call);
        EXPECT_EQ("ERNNullObjectException", c.strClass);
        EXPECT_EQ("RNMDRNPCEncrypt", c.strModule);
        EXPECT_EQ("RNARC4", c.strFile);
    }
}
