// CRNTargetList: merge-or-add by the merge conditions, removal with and without release, and its links.
#include "RNFrameworkTestSupport.h"

#include "RNMargeConditionList.h"
#include "RNProperty.h"
#include "RNTarget.h"
#include "RNTargetList.h"

#include <gtest/gtest.h>

namespace
{
CRNTarget* targetWith(CRNCMApi& api, const char* szMac, const char* szName)
{
    CRNTarget* pTarget = api.CreateTarget();
    CRNProperty* pRoot = pTarget->GetProperties();
    if (szMac != nullptr)
        pRoot->FindByPath("Device.MACAddress", false)->SetText(szMac, RN_ENCODING_UTF8);
    pRoot->FindByPath("Device.Name", false)->SetText(szName, RN_ENCODING_UTF8);
    return pTarget;
}

std::string nameOf(CRNTarget* pTarget)
{
    return pTarget->GetProperties()->FindByPath("Device.Name", false)->AsString().GetBuffer();
}
} // namespace

TEST(RNTargetListTest, AnswersMergeIntoTheFirstMatchOrAreAddedAsCopies)
{
    RNTestApi fixture;
    CRNCMApi& api = fixture.api;
    CRNTargetList* pList = api.CreateTargetList();
    CRNTarget* pFirst = pList->Add(targetWith(api, "00:11", "first"));
    CRNTarget* pSecond = pList->Add(targetWith(api, "00:11", "second"));
    CRNTarget* pSource = targetWith(api, "00:11", "answer");
    bool bMarge = true;

    // Without conditions nothing is ever merged.
    CRNTarget* pAdded = pList->MargeOrAddTarget(pSource, bMarge);
    EXPECT_FALSE(bMarge);
    EXPECT_NE(pSource, pAdded);
    EXPECT_EQ("answer", nameOf(pAdded));
    EXPECT_EQ(pList, pAdded->GetTargetList());
    EXPECT_EQ(3, pList->GetCount());
    pList->RemoveAt(pAdded, true);

    api.GetMargeConditionList()->AddNew()->SetPath("Device.MACAddress");
    EXPECT_EQ(pFirst, pList->MargeOrAddTarget(pSource, bMarge));
    EXPECT_TRUE(bMarge);
    EXPECT_EQ("answer", nameOf(pFirst));
    EXPECT_EQ("second", nameOf(pSecond));
    // A source that is itself listed is never compared with itself.
    EXPECT_EQ(pSecond, pList->MargeOrAddTarget(pFirst, bMarge));
    // A source that lacks the path, or a condition with an empty path, matches nothing.
    CRNTarget* pNoMac = targetWith(api, nullptr, "nomac");
    CRNTarget* pCopy = pList->MargeOrAddTarget(pNoMac, bMarge);
    EXPECT_FALSE(bMarge);
    EXPECT_EQ("nomac", nameOf(pCopy));
    EXPECT_EQ(3, pList->GetCount());
    api.GetMargeConditionList()->AddNew()->SetPath("");
    pList->MargeOrAddTarget(pSource, bMarge);
    EXPECT_FALSE(bMarge);
    bMarge = true;
    EXPECT_EQ(nullptr, pList->MargeOrAddTarget(nullptr, bMarge));
    EXPECT_TRUE(bMarge);
    pSource->Release(false);
    pNoMac->Release(false);
    pList->Release();
}

TEST(RNTargetListTest, RemovalReleasesOnlyWhenAskedAndClearsTheLink)
{
    RNTestApi fixture;
    CRNCMApi& api = fixture.api;
    CRNTargetList* pList = api.CreateTargetList();
    CRNTarget* pKept = api.CreateTarget();
    CRNTarget* pTwice = api.CreateTarget();
    CRNTarget* pStranger = api.CreateTarget();
    pList->Add(pKept);
    pList->Add(pTwice);
    pList->Add(pTwice);
    pList->Add(nullptr);
    EXPECT_EQ(3, pList->GetCount());
    // A target that is not listed is not released, whatever the flag says.
    pList->RemoveAt(pStranger, true);
    EXPECT_EQ(nullptr, pStranger->GetTargetList());
    // Taken out without release: it lives on and no longer names the list.
    pList->RemoveAt(pKept, false);
    EXPECT_EQ(nullptr, pKept->GetTargetList());
    // A target listed twice keeps its link until its last entry goes, and is released once.
    pList->RemoveAt(pTwice, false);
    EXPECT_EQ(pList, pTwice->GetTargetList());
    pList->Add(pTwice);
    pList->RemoveAll();
    EXPECT_EQ(0, pList->GetCount());
    pList->RemoveAll();

    // A list destroyed directly leaves its targets alive and unlinked: a later release
    // of such a target does not reach the list.
    CRNTargetList* pDirect = new CRNTargetList(&api);
    pDirect->Add(pKept);
    delete pDirect;
    EXPECT_EQ(nullptr, pKept->GetTargetList());
    pKept->Release(false);
    pStranger->Release(false);
    pList->Release();
}
