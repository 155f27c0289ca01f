// ERNScriptException: its message with script name, line and error name, and its setters.
#include "RNScriptException.h"

#include <gtest/gtest.h>

// The message is checked after construction and again after the setters, which must show in the
// text already handed out by GetMessage. As with the compile exception, the object is released
// through Destroy.
TEST(RNScriptExceptionTest, Messages)
{
    ERNScriptException* pRun = new ERNScriptException(RN_MODULE_SCRIPT, "RNScript", 1,
                                                      RN_SCRIPT_NO_VARIABLE_ERROR, "s.txt", 7, false);
    EXPECT_STREQ("ERNScriptException: Script name=s.txt: Script line=7: Error=NO_VARIABLE_ERROR(3004)",
                 pRun->GetMessage().GetBuffer());
    pRun->SetScriptName("t");
    // The largest 32-bit unsigned value would print as -1 if the line were formatted as a signed
    // number.
    pRun->SetScriptLine(4294967295u);
    EXPECT_STREQ("ERNScriptException: Script name=t: Script line=4294967295: Error=NO_VARIABLE_ERROR(3004)",
                 pRun->GetMessage().GetBuffer());
    pRun->Destroy();
    // A null script name prints as empty text, and code 42, which has no name, as the bare number
    // in parentheses.
    ERNScriptException* pUnnamed =
        new ERNScriptException(RN_MODULE_SCRIPT, "RNScript", 1, 42, nullptr, 0, false);
    EXPECT_STREQ("ERNScriptException: Script name=: Script line=0: Error=(42)",
                 pUnnamed->GetMessage().GetBuffer());
    EXPECT_STREQ("ERNScriptException", pUnnamed->GetClassName().GetBuffer());
    pUnnamed->Destroy();
}
