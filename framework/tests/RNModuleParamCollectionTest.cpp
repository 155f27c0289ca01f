// CRNModuleParamCollection: the scoped lookup by plain, instance and module name, and the copy.
#include "RNFrameworkTestSupport.h"

#include "RNModuleController.h"
#include "RNModuleInstance.h"
#include "RNModuleParamCollection.h"

#include <gtest/gtest.h>

// Looks parameters up through the collection of a child instance, whose owner supplies the
// instance and module prefixes for a plain name, and then checks what an assignment between
// collections carries over. Exact keys work without an owner, while prefixed ones answer for a
// plain name only when there is one.
TEST(RNModuleParamCollectionTest, FindTriesThePlainNameThenTheInstanceThenTheModule)
{
    RNTestApi fixture;
    CRNModuleInstance* pInstance = fixture.Controller()->CreateModuleInstance(nullptr, "Probe", nullptr);
    CRNModuleInstance* pChild = pInstance->GetFirstChild();
    CRNModuleParamCollection* pParams = pChild->GetParams();
    pParams->AddNew("RNMDTestB.timeout")->SetInt(1);
    pParams->AddNew("Probe.RNPC_for_UDP.timeout")->SetInt(2);
    pParams->AddNew("RNMDTestB.retry")->SetInt(3);
    // Two keys fit "timeout": the instance one holding 2 wins over the module one holding 1,
    // although it was added later. "retry" exists only under the module name and so gives 3 below.
    EXPECT_EQ(2, pParams->Find("timeout")->AsInt(0));
    pParams->AddNew("Plain")->SetInt(4);
    EXPECT_EQ(3, pParams->GetParam("retry", true)->AsInt(0));
    // Names are compared with their case, and with false as second argument a miss answers null
    // and adds nothing.
    EXPECT_EQ(nullptr, pParams->GetParam("RETRY", false));
    EXPECT_EQ(nullptr, pParams->GetParam("missing", false));
    const int nCount = pParams->GetCount();
    // With true the missing parameter is created, which raises the count by exactly one.
    EXPECT_NE(nullptr, pParams->GetParam("missing", true));
    EXPECT_EQ(nCount + 1, pParams->GetCount());
    // A plain name is refused while a prefixed one answers for it.
    EXPECT_EQ("ERNInvalidParamException", RNCatchOf([&] { pParams->AddNew("retry"); }).strClass);
    // Without an owner only exact keys count.
    CRNModuleParamCollection free;
    free.AddNew("RNMDTestB.retry");
    EXPECT_EQ(nullptr, free.Find("retry"));
    pInstance->Release();
}

TEST(RNModuleParamCollectionTest, CopyTakesParametersAndContextButNotOwnerOrResult)
{
    CRNModuleParamCollection source;
    source.AddNew("a")->SetInt(1);
    // Leaves "a" unmodified while "b" keeps its flag, so that the copy has both states to carry.
    source.GetParam("a", false)->ResetModified();
    source.AddNew("b")->SetText("x", RN_ENCODING_UTF8);
    source.SetFunctionName("F");
    source.SetMethodName("M");
    source.SetPacketListName("P");
    source.SetTemplateName("T");
    source.GetResult()->SetInt(9);
    CRNModuleInstance owner(nullptr);
    CRNModuleParamCollection* pTarget = owner.GetParams();
    // This parameter and the result 7 are there to be tested by the assignment: "old" must vanish,
    // while 7 must survive the source's 9.
    pTarget->AddNew("old");
    pTarget->GetResult()->SetInt(7);
    *pTarget = source;
    EXPECT_EQ(nullptr, pTarget->Find("old"));
    EXPECT_EQ(1, pTarget->Find("a")->AsInt(0));
    // The modified flags travel with the values.
    EXPECT_EQ("[1]", std::string(pTarget->Find("a")->ToDebugString().GetBuffer()));
    // 78 is the hexadecimal code of the letter x.
    EXPECT_EQ("[x][binary:78](is modify)", std::string(pTarget->Find("b")->ToDebugString().GetBuffer()));
    EXPECT_EQ("b", std::string(pTarget->Find("b")->GetName()->GetBuffer()));
    EXPECT_EQ("F", std::string(pTarget->GetFunctionName()->GetBuffer()));
    EXPECT_EQ("M", std::string(pTarget->GetMethodName()->GetBuffer()));
    EXPECT_EQ("P", std::string(pTarget->GetPacketListName()->GetBuffer()));
    EXPECT_EQ("T", std::string(pTarget->GetTemplateName()->GetBuffer()));
    EXPECT_EQ(7, pTarget->GetResult()->AsInt(0));
    EXPECT_EQ(2, source.GetCount());
}
