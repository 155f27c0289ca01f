// Tests of CRNECM's facade: the property map and its defaults, Initialize and Terminate, the root-folder
// macros.
#include "RNECM.h"
#include "RNECMTestSupport.h"
#include "RNFilePath.h"

#include <gtest/gtest.h>

TEST(RNECMTest, InitializesOnTheDefineDataAndTerminates)
{
    RNECMTestManager manager;
    EXPECT_EQ(RNECM_RESULT_SUCCESS, manager.eInitialize);
    EXPECT_TRUE(manager.ecm.GetCallbackNotification());
    EXPECT_NE(nullptr, manager.ecm.GetNIFInfoList());
    manager.ecm.Terminate();
    EXPECT_FALSE(manager.ecm.GetCallbackNotification());
    EXPECT_EQ(nullptr, manager.ecm.GetNIFInfoList());
}
