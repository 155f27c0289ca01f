// CRNScriptParams: argument lists copy their values and the return value.
#include "RNScriptParams.h"
#include "RNScriptTestSupport.h"

#include <gtest/gtest.h>

// Fills one argument list, assigns it to a second and compares them: the arguments are separate
// objects with equal values, and the return value comes across with them. The first list's return
// value is then cleared, set from a variant and cleared again.
TEST(RNScriptParamsTest, ArgumentListsCopyValuesAndReturnValue)
{
    CRNScriptParams first;
    first.AddNew()->SetInt(1);
    first.AddNew()->SetText("two", RN_ENCODING_UTF8);
    first.GetReturnValue()->SetInt(9);
    int nContext = 0;
    first.SetContext(&nContext);
    CRNScriptParams second;
    second = first;
    ASSERT_EQ(2, second.GetCount());
    EXPECT_NE(first.GetAt(0), second.GetAt(0));
    EXPECT_EQ(1, second.GetAt(0)->AsInt(0));
    EXPECT_STREQ("two", second.GetAt(1)->AsString(nullptr).GetBuffer());
    EXPECT_EQ(9, second.GetReturnValue()->AsInt(0));
    // The context pointer stays with the list it was set on; assignment does not carry it over.
    EXPECT_EQ(nullptr, second.GetContext());
    first.ClearReturnValue();
    EXPECT_TRUE(first.GetReturnValue()->IsEmpty());
    CRNVariant flagged;
    flagged.SetInt(3);
    flagged.ResetModified();
    first.SetReturnValue(flagged);
    EXPECT_EQ(3, first.GetReturnValue()->AsInt(0));
    first.ClearReturnValue();
    CRNVariant probe;
    probe.Assign(*first.GetReturnValue());
    EXPECT_TRUE(probe.IsEmpty());
}
