// CRNMDProbe: the probe instances it makes and deletes, and the module id of its records.
#include "RNMDProbe.h"
#include "RNProbe.h"
#include "RNTestCaught.h"
#include "RNTestTrace.h"

#include <gtest/gtest.h>

#include <string>

TEST(RNMDProbeTest, MakesAndDeletesInstancesUnderItsOwnModuleId)
{
    RNTestTrace trace;
    CRNMDProbe* pLibrary = new CRNMDProbe();
    pLibrary->SetModuleName("RNMDProbe");
    pLibrary->Initialize(nullptr);
    EXPECT_TRUE(pLibrary->IsInit());
    pLibrary->Terminate(nullptr);
    EXPECT_FALSE(pLibrary->IsInit());
    EXPECT_EQ(0, pLibrary->GetPacketCount(""));
    IRNModInstanceIF* pFirst = pLibrary->CreateInstance(nullptr, nullptr);
    IRNModInstanceIF* pSecond = pLibrary->CreateInstance(nullptr, nullptr);
    EXPECT_NE(pFirst, pSecond);
    EXPECT_NE(nullptr, dynamic_cast<CRNProbe*>(pFirst));
    // A call without instance and parameters is refused under the module's id.
    const RNCaught call = RNCatchOf([&] { pFirst->CallMethod(nullptr, nullptr); });
    EXPECT_EQ("ERNNullObjectException", call.strClass);
    EXPECT_EQ("RNMDProbe", call.strModule);
    pLibrary->onDelete(pFirst);
    pLibrary->onDelete(pSecond);
    pLibrary->onDelete(nullptr);
    delete pLibrary;
    int nOwn = 0;
    for (const RNTestRecord& record : RNTestTrace::Records())
    {
        if (record.strFile == "RNMDProbe")
        {
            EXPECT_EQ("RNMDProbe", record.strModule) << record.strText;
            ++nOwn;
        }
    }
    // Constructor, two onNew, three onDelete and the destructor, each in and out.
    EXPECT_EQ(14, nOwn);
}
