// Tests of CRNECMProperty: the dotted-path lookup that creates nothing.
#include "RNECMProperty.h"
#include "RNECMTestSupport.h"

#include <gtest/gtest.h>

// Checks FindByDottedPath on a property tree of one branch, LAN with UnicastFlag below it. A
// trailing dot is ignored, while an empty part at the front or in the middle finds nothing.
TEST(RNECMPropertyTest, DottedPathsFindWithoutCreating)
{
    RNECMTestManager manager;
    ASSERT_EQ(RNECM_RESULT_SUCCESS, manager.eInitialize);
    CRNECMNIFInfo* pNIFInfo = static_cast<CRNECMNIFInfo*>(manager.ecm.GetApi()->CreateTarget());
    // Setting a dotted name creates LAN on the way, unlike the lookups below.
    ASSERT_TRUE(pNIFInfo->SetPropertyString("LAN.UnicastFlag", "true"));
    CRNECMProperty* pRoot = dynamic_cast<CRNECMProperty*>(pNIFInfo->getPropertyRoot());
    ASSERT_NE(nullptr, pRoot);
    CRNProperty* pLAN = pRoot->findChild("LAN");
    ASSERT_NE(nullptr, pLAN);
    const struct
    {
        const char* szPath;
        CRNProperty* pExpected;
    } kCases[] = {
        {"LAN.UnicastFlag", pLAN->FindChild("UnicastFlag")},
        {"LAN", pLAN},
        {"LAN.", pLAN},
        {"LAN..UnicastFlag", nullptr},
        {".LAN", nullptr},
        {"", nullptr},
        {nullptr, nullptr},
        {"LAN.Missing", nullptr},
        {"Missing.UnicastFlag", nullptr},
    };
    for (const auto& entry : kCases)
        EXPECT_EQ(entry.pExpected, pRoot->FindByDottedPath(entry.szPath))
            << (entry.szPath ? entry.szPath : "null");
    EXPECT_EQ(nullptr, pRoot->FindByDottedPath("LAN.Missing.Deeper"));
    // Still one child: the failed lookups of LAN.Missing added none.
    EXPECT_EQ(1, pLAN->GetChildCount());
    // findChild takes a single name, not a path.
    EXPECT_EQ(nullptr, pRoot->findChild("A.B"));
    pNIFInfo->Release(true);
}
