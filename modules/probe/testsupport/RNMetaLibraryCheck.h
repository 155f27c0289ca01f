// Test support of the meta modules: the check that each module library makes and deletes its instances under its own module id.
#pragma once

#include "RNModInstanceIF.h"
#include "RNTestCaught.h"
#include "RNTestTrace.h"

#include <gtest/gtest.h>

#include <string>

namespace rnmetatest
{

// The library, registered as szName, initialises and terminates, makes distinct instances
// of TInstance and deletes them (null too); a call without instance and parameters is
// refused under szModuleId, and every record it traces (file szName) carries that id.
template <class TLibrary, class TInstance>
void CheckMakesAndDeletesInstances(const char* szName, const char* szModuleId)
{
    RNTestTrace trace;
    TLibrary* pLibrary = new TLibrary();
    pLibrary->SetModuleName(szName);
    EXPECT_STREQ(szName, pLibrary->GetModuleName().GetBuffer());
    pLibrary->Initialize(nullptr);
    EXPECT_TRUE(pLibrary->IsInit());
    pLibrary->Terminate(nullptr);
    EXPECT_FALSE(pLibrary->IsInit());
    EXPECT_EQ(0, pLibrary->GetPacketCount(""));
    IRNModInstanceIF* pFirst = pLibrary->CreateInstance(nullptr, nullptr);
    IRNModInstanceIF* pSecond = pLibrary->CreateInstance(nullptr, nullptr);
    EXPECT_NE(pFirst, pSecond);
    EXPECT_NE(nullptr, dynamic_cast<TInstance*>(pFirst));
    const RNCaught call = RNCatchOf([&] { pFirst->CallMethod(nullptr, nullptr); });
    EXPECT_EQ("ERNNullObjectException", call.strClass);
    EXPECT_EQ(szModuleId, call.strModule);
    pLibrary->onDelete(pFirst);
    pLibrary->onDelete(pSecond);
    pLibrary->onDelete(nullptr);
    delete pLibrary;
    int nOwn = 0;
    for (const RNTestRecord& record : RNTestTrace::Records())
    {
        if (record.strFile == szName)
        {
            EXPECT_EQ(szModuleId, record.strModule) << record.strText;
            ++nOwn;
        }
    }
    // Constructor, two onNew, three onDelete and the destructor, each in and out.
    EXPECT_EQ(14, nOwn);
}

} // namespace rnmetatest
