// Tests of the argument list, its stack, the script collection and the two exception messages.
#include "RNScriptCompileException.h"
#include "RNScriptException.h"
#include "RNScriptParamsStack.h"
#include "RNScriptTestSupport.h"

#include <gtest/gtest.h>

TEST(RNScriptParamsTest, ExceptionMessages)
{
    ERNScriptException* pRun = new ERNScriptException(RN_MODULE_SCRIPT, "RNScript", 1,
                                                      RN_SCRIPT_NO_VARIABLE_ERROR, "s.txt", 7, false);
    EXPECT_STREQ("ERNScriptException: Script name=s.txt: Script line=7: Error=NO_VARIABLE_ERROR(3004)",
                 pRun->GetMessage().GetBuffer());
    pRun->SetScriptName("t");
    pRun->SetScriptLine(4294967295u);
    EXPECT_STREQ("ERNScriptException: Script name=t: Script line=4294967295: Error=NO_VARIABLE_ERROR(3004)",
                 pRun->GetMessage().GetBuffer());
    pRun->Destroy();
    ERNScriptException* pUnnamed =
        new ERNScriptException(RN_MODULE_SCRIPT, "RNScript", 1, 42, nullptr, 0, false);
    EXPECT_STREQ("ERNScriptException: Script name=: Script line=0: Error=(42)",
                 pUnnamed->GetMessage().GetBuffer());
    EXPECT_STREQ("ERNScriptException", pUnnamed->GetClassName().GetBuffer());
    pUnnamed->Destroy();

    ERNScriptCompileException* pCompile = new ERNScriptCompileException(
        RN_MODULE_SCRIPT, "RNScriptCompiler", 1, "s.txt", 3, 9, RN_SCRIPT_NOT_SEMICOLON_ERROR);
    EXPECT_STREQ(
        "ERNScriptCompileException: Script name=s.txt: Line=3: Postion=9: Error=NOT_SEMICOLON_ERROR(1013)",
        pCompile->GetMessage().GetBuffer());
    EXPECT_STREQ("RNScriptCompiler", pCompile->GetFileName().GetBuffer());
    pCompile->Destroy();
    ERNScriptCompileException* pNegative =
        new ERNScriptCompileException(RN_MODULE_SCRIPT, "RNScriptCompiler", 1, "x", -1, -2, -3);
    EXPECT_STREQ("ERNScriptCompileException: Script name=x: Line=-1: Postion=-2: Error=(-3)",
                 pNegative->GetMessage().GetBuffer());
    pNegative->Destroy();
}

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

TEST(RNScriptParamsTest, ParamsStack)
{
    CRNScriptParamsStack stack;
    EXPECT_EQ(nullptr, stack.Top());
    stack.Pop();
    CRNScriptParams* pFirst = stack.Push();
    CRNScriptParams* pSecond = stack.Push();
    pSecond->AddNew()->SetInt(1);
    EXPECT_EQ(pSecond, stack.Top());
    stack.Pop();
    EXPECT_EQ(pFirst, stack.Top());
    stack.Push()->AddNew()->SetInt(2);
    // The destructor deletes the lists still on the stack.
}

TEST(RNScriptParamsTest, Collection)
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
