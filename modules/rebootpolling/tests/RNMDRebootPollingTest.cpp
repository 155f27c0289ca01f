// CRNMDRebootPolling: the reboot-polling instances it makes and deletes, and the module id of its records.
#include "RNMDRebootPolling.h"
#include "RNRebootPolling.h"
#include "RNMetaLibraryCheck.h"

#include <gtest/gtest.h>

TEST(RNMDRebootPollingTest, MakesAndDeletesInstancesUnderItsOwnModuleId)
{
    rnmetatest::CheckMakesAndDeletesInstances<CRNMDRebootPolling, CRNRebootPolling>("RNMDRebootPolling", "RNMDRebootPolling");
}
