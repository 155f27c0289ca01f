// CRNMDProbe: the probe instances it makes and deletes, and the module id of its records.
#include "RNMDProbe.h"
#include "RNProbe.h"
#include "RNMetaLibraryCheck.h"

#include <gtest/gtest.h>

TEST(RNMDProbeTest, MakesAndDeletesInstancesUnderItsOwnModuleId)
{
    rnmetatest::CheckMakesAndDeletesInstances<CRNMDProbe, CRNProbe>("RNMDProbe", "RNMDProbe");
}
