// Tests of CRNECMProbeInstance: one NIF per MAC address, ranks and merges, rejected answers, the session's
// chain. ctest-labels: threaded
#include "RNECMProbeInstance.h"
#include "RNECMTestSupport.h"

#include <gtest/gtest.h>

TEST(RNECMProbeInstanceTest, ThreeDevicesGiveOneNIFEach)
{
    RNECMTestManager manager;
    ASSERT_EQ(RNECM_RESULT_SUCCESS, manager.eInitialize);
    ASSERT_EQ(RNECM_RESULT_SUCCESS, manager.ecm.Probe());
    for (const char* szMAC : {"0026AB000001", "0026AB000002", "0026AB000003"})
        ASSERT_TRUE(g_ecmTestDevice.Answer("RNPC_for_UDP", {{"MACAddress", szMAC}}));
    ASSERT_TRUE(manager.user.WaitFor("OnProbe", 3));
    EXPECT_EQ(3, manager.ecm.GetNIFInfoList()->GetCount());
}
