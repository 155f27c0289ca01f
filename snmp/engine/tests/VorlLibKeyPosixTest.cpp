// Tests of key localisation with real digests: the worked examples of RFC 3414 A.3.
#include <gtest/gtest.h>

#include "OpenSslCallbacks.h"
#include "VorlLib.h"
#include "VorlTestSupport.h"

using namespace vorltest;

// Derives localized keys from a password and a twelve-octet engine ID through digest callbacks
// installed on the manager, then compares whole keys, so one wrong octet fails the test.
TEST(VorlLibKeyPosixTest, LocalizedKeysOfRfc3414)
{
    CVorlSnmpManager manager;
    int nContext = 0;
    opensslhost::install(manager, &nContext);
    VorlBytes password = bytes("maplesyrup");
    VorlBytes engine = bytes(fake::fromHex("000000000000000000000002"));
    VorlBytes key;
    ASSERT_EQ(VORL_OK, CVorlLib::createLocalKey(&manager, VORL_AUTH_HMAC_MD5, &password, &engine, &key));
    // MD5 gives 16 octets, so four zeros fill the 20-octet key; the SHA key below needs no
    // filling.
    EXPECT_EQ("52 6F 5E ED 9F CC E2 6F 89 64 C2 93 07 87 D8 2B 00 00 00 00", fake::toHex(raw(key)));
    ASSERT_EQ(VORL_OK, CVorlLib::createLocalKey(&manager, VORL_AUTH_HMAC_SHA, &password, &engine, &key));
    EXPECT_EQ("66 95 FE BC 92 88 E3 62 82 23 5F C7 15 1F 12 84 97 B3 8F 3F", fake::toHex(raw(key)));
}
