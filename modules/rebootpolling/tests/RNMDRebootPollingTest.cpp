// CRNMDRebootPolling: the reboot-polling instances it makes and deletes, and the module id of its records.
#include "RNMDRebootPolling.h"
#include "RNRebootPolling.h"
#include "RNTestCaught.h"
#include "RNTestTrace.h"

#include <gtest/gtest.h>

#include <string>

TEST(RNMDRebootPollingTest, MakesAndDeletesInstancesUnderItsOwnModuleId)
{
    RNTestTrace trace;
    CRNMDRebootPolling* pLibrary = new CRNMDRebootPolling();
    pLibrary->SetModuleName("RNMDRebootPolling");
    pLibrary->Initialize(nullptr);
    EXPECT_TRUE(pLibrary->IsInit());
    pLibrary->Terminate(nullptr);
    EXPECT_FALSE(pLibrary->IsInit());
    EXPECT_EQ(0, pLibrary->GetPacketCount(""));
    IRNModInstanceIF* pFirst = pLibrary->CreateInstance(nullptr, nullptr);
    IRNModInstanceIF* pSecond = pLibrary->CreateInstance(nullptr, nullptr);
    EXPECT_NE(pFirst, pSecond);
    EXPECT_NE(nullptr, dynamic_cast<CRNRebootPolling*>(pFirst));
    // A call without instance and parameters is refused under the module's id.
    const RNCaught call = RNCatchOf([&] { pFirst->CallMethod(nullptr, nullptr); });
    EXPECT_EQ("ERNNullObjectException", call.strClass);
    EXPECT_EQ("RNMDRebootPolling", call.strModule);
    pLibrary->onDelete(pFirst);
    pLibrary->onDelete(pSecond);
    pLibrary->onDelete(nullptr);
    delete pLibrary;
    int nOwn = 0;
    for (const RNTestRecord& record : RNTestTrace::Records())
    {
        if (record.strFile == "RNMDRebootPolling")
        {
            EXPECT_EQ("RNMDRebootPolling", record.strModule) << record.strText;
            ++nOwn;
        }
    }
    // Constructor, two onNew, three onDelete and the destructor, each in and out.
    EXPECT_EQ(14, nOwn);
}
