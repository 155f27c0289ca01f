// CRNMDExecFunc: the function-execution instances it makes and deletes; registered as "RNMDExecFunc", it traces and raises as "RNExecFunc".
#include "RNMDExecFunc.h"
#include "RNExecFunc.h"
#include "RNMetaLibraryCheck.h"

#include <gtest/gtest.h>

TEST(RNMDExecFuncTest, MakesAndDeletesInstancesUnderItsOwnModuleId)
{
    rnmetatest::CheckMakesAndDeletesInstances<CRNMDExecFunc, CRNExecFunc>("RNMDExecFunc", "RNExecFunc");
}
