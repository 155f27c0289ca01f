// CRNScriptParamsStack: lists pushed, popped, and deleted with the stack.
#include "RNScriptParamsStack.h"

#include <gtest/gtest.h>

TEST(RNScriptParamsStackTest, ListsArePushedPoppedAndDeleted)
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
