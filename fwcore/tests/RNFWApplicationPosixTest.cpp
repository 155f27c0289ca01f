// Tests of CRNFWApplication's network queries on the shipped define data against the RNPC device simulator in a
// network namespace: a device row handed over slowly is waited for, not taken for a refused one.
// ctest-labels: network threaded
// ctest-timeout: 120
#include "RNFWApplication.h"

#include "RNFWNetworkPeersPosix.h"
#include "RNFWResultRow.h"
#include "RNSleep.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

// An application that takes its device rows slowly, as a busy caller's thread could make it.
class SlowApplication : public CRNFWApplication
{
public:
    int OnManagerEvent(int nEvent, void* pData) override
    {
        if (nEvent == RN_FW_EVENT_DEVICE_ROW)
            RNSleep(1500);
        return CRNFWApplication::OnManagerEvent(nEvent, pData);
    }
};

TEST(RNFWApplicationPosixTest, SlowHandOverIsWaitedFor)
{
    rnfwtest::NetworkPeers peers;
    if (!peers.Error().empty())
        GTEST_SKIP() << peers.Error();
    SlowApplication application;
    ASSERT_TRUE(application.Init());
    // The completion of the target entry and the hand-over of its row are one step: the poll
    // that falls into a slow hand-over waits for it instead of answering "not usable".
    char szModel[32] = "";
    int nLength = 0;
    EXPECT_EQ(application.GetModelName(1, "10.77.0.2", nullptr, szModel, sizeof(szModel), &nLength), 0);
    EXPECT_STREQ(szModel, "KORVA MX-4200");
    application.PostCommand(RN_FW_COMMAND_EXIT, 0);
    application.WaitExit();
}

// The row keeps the password of the last check, which the update steps send; the row
// overwrites it when it goes (RNFWResultRowTest).
TEST(RNFWApplicationPosixTest, CheckedPasswordStaysInTheResultRowForTheUpdateSteps)
{
    rnfwtest::NetworkPeers peers;
    if (!peers.Error().empty())
        GTEST_SKIP() << peers.Error();
    CRNFWApplication application;
    ASSERT_TRUE(application.Init());
    for (const char* szPassword : {"admin1", "wrong1"})
    {
        EXPECT_EQ(application.CheckPassword(1, "10.77.0.2", nullptr, szPassword), szPassword[0] == 'a' ? 0 : -12);
        application.LockResults();
        const CRNFWResultRow* pRow = application.GetFirstResultRow();
        EXPECT_TRUE(pRow != nullptr && pRow->m_strPassword == CRNString(szPassword, RN_ENCODING_UTF8)) << szPassword;
        application.UnlockResults();
    }
    application.PostCommand(RN_FW_COMMAND_EXIT, 0);
    application.WaitExit();
}

} // namespace
