// CRNScriptCollection: its name, lookup by exact name, and copies with images of their own.
#include "RNScriptCollection.h"
#include "RNScriptTestSupport.h"

#include <gtest/gtest.h>

TEST(RNScriptCollectionTest, NameFindCopy)
{
    CRNScriptCollection scripts;
    EXPECT_EQ(0, scripts.GetName().GetLength());
    EXPECT_EQ(RN_ENCODING_UTF8, scripts.GetName().GetEncoding());
    scripts.SetName("defines");
    EXPECT_STREQ("defines", scripts.GetName().GetBuffer());
    scripts.SetName(nullptr);
    EXPECT_EQ(0, scripts.GetName().GetLength());
    ASSERT_FALSE(RNTestCompile(scripts, "int a() { return 1; } int b() { return 2; }").bThrown);
    EXPECT_EQ(2, scripts.GetCount());
    EXPECT_EQ(nullptr, scripts.Find("A"));
    // Copying a collection copies the scripts' images.
    CRNScriptCollection copy;
    copy = scripts;
    ASSERT_NE(nullptr, copy.Find("b"));
    EXPECT_NE(scripts.Find("b")->GetImage(), copy.Find("b")->GetImage());
    EXPECT_EQ(2, RNTestRun(copy, "b").value.AsInt(0));
}
