// Tests of CVorlSessionParam: the USM setters and the protocols a session amounts to.
#include <gtest/gtest.h>

#include "VorlSessionParam.h"
#include "VorlTestSupport.h"

using vorltest::bytes;

TEST(VorlSessionParamTest, UserNamesUpToThirtyTwoBytes)
{
    CVorlSessionParam param(VORL_VERSION_3);
    VorlBytes long33 = bytes("123456789012345678901234567890123");
    VorlBytes ok32 = bytes("12345678901234567890123456789012");
    // One byte over the limit refuses the whole call: neither the name nor the authentication
    // protocol passed with it is taken over, so a failed SetUsm leaves no half-changed session.
    EXPECT_EQ(VORL_BAD_PARAMETER, param.SetUsm(&long33, 2, nullptr, 1, nullptr, 3, 2, 1, nullptr));
    EXPECT_EQ(0, param.GetUserName().GetLength());
    EXPECT_EQ(VORL_AUTH_NONE, param.GetAuthProtocol());
    EXPECT_EQ(VORL_OK, param.SetUsm(&ok32, 2, nullptr, 1, nullptr, 3, 2, 1, nullptr));
    EXPECT_EQ(32, param.GetUserName().GetLength());
    EXPECT_EQ(VORL_BAD_PARAMETER, CVorlSessionParam(VORL_VERSION_1).SetCommunity(nullptr));
    CVorlSessionParam bad(VORL_VERSION_1);
    EXPECT_EQ(VORL_BAD_PARAMETER, bad.SetVersion(2));
}

TEST(VorlSessionParamTest, ANewPasswordEmptiesOnlyItsOwnKey)
{
    CVorlSessionParam param(VORL_VERSION_3);
    VorlBytes user = bytes("u");
    VorlBytes pass = bytes("password1");
    param.SetUsm(&user, 3, &pass, 4, &pass, 3, 3, 1, nullptr);
    // The keys are written straight through the returned references, so the test needs no key
    // derivation to see which of them the next SetUsm empties.
    param.LocalizedAuthKey() = bytes("01234567890123456789");
    param.LocalizedPrivKey() = bytes("abcdefghijabcdefghij");
    VorlBytes other = bytes("password2");
    // A changed authentication password makes its old key useless, so that key is emptied. The
    // null privacy password means no change, so the 20 bytes of the privacy key stay.
    param.SetUsm(&user, 3, &other, 4, nullptr, 3, 3, 1, nullptr);
    EXPECT_EQ(0, param.GetLocalizedAuthKey().GetLength());
    EXPECT_EQ(20, param.GetLocalizedPrivKey().GetLength());
    EXPECT_EQ(VORL_BAD_PARAMETER, param.SetAuth(3, nullptr));
}

TEST(VorlSessionParamTest, ProtocolsAreNoneWithoutPasswordsOrBelowTheirLevel)
{
    VorlBytes user = bytes("u");
    VorlBytes pass = bytes("password1");
    VorlBytes none;
    // In the flags 0x01 is authentication, 0x02 privacy and 0x04 reportable. Privacy needs
    // authentication: with an empty authentication password level 3 still gives 0x04, not 0x06.
    // Protocol numbers the session does not take, such as 1 for authentication or 9 for privacy,
    // count as none.
    const struct
    {
        int32_t nAuth;
        const VorlBytes* pAuthPass;
        int32_t nPriv;
        const VorlBytes* pPrivPass;
        int32_t nLevel;
        unsigned char cFlags;
    } rows[] = {
        {3, &pass, 4, &pass, 3, 0x07}, {3, &pass, 4, &pass, 2, 0x05}, {3, &pass, 4, &pass, 1, 0x04},
        {3, &none, 4, &pass, 3, 0x04}, {3, &pass, 4, &none, 3, 0x05}, {-1, &none, -1, &none, 1, 0x04},
        {-1, &pass, -1, &pass, 3, 0x04}, {1, &pass, 4, &pass, 3, 0x04}, {2, &pass, 9, &pass, 3, 0x05},
    };
    for (const auto& row : rows)
    {
        CVorlSessionParam param(VORL_VERSION_3);
        param.SetUsm(&user, row.nAuth, row.pAuthPass, row.nPriv, row.pPrivPass, 3, row.nLevel, 1, nullptr);
        EXPECT_EQ(row.cFlags, param.messageFlags()) << row.nAuth << " " << row.nPriv << " " << row.nLevel;
    }
}

TEST(VorlSessionParamTest, KeysBelongToTheEngineIdTheyWereMadeFor)
{
    VorlBytes user = bytes("u");
    VorlBytes pass = bytes("password1");
    VorlBytes engineA = bytes("engine-a");
    VorlBytes engineB = bytes("engine-b");
    CVorlSessionParam param(VORL_VERSION_3);
    param.SetUsm(&user, 3, &pass, 4, &pass, 3, 3, 1, nullptr);
    // The engine is named before the keys are written, because a change of engine empties keys
    // that a password can make again.
    param.KeysFor(engineA);
    param.LocalizedAuthKey() = bytes("01234567890123456789");
    param.LocalizedPrivKey() = bytes("abcdefghijabcdefghij");
    // For the same engine they stay; for another one the password makes them again.
    param.KeysFor(engineA);
    EXPECT_EQ(20, param.GetLocalizedAuthKey().GetLength());
    param.KeysFor(engineB);
    // Both keys go together and the key engine id moves on to the new engine, so keys derived next
    // are filed under the right one.
    EXPECT_EQ(0, param.GetLocalizedAuthKey().GetLength());
    EXPECT_EQ(0, param.GetLocalizedPrivKey().GetLength());
    EXPECT_TRUE(param.GetKeyEngineId().Equals(engineB));
    // Keys given without a password cannot be made again: they stay.
    CVorlSessionParam given(VORL_VERSION_3);
    given.SetUsm(&user, 3, nullptr, 4, nullptr, 3, 3, 1, nullptr);
    given.LocalizedAuthKey() = bytes("01234567890123456789");
    given.KeysFor(engineB);
    EXPECT_EQ(20, given.GetLocalizedAuthKey().GetLength());
}
