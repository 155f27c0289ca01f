// ERNScriptCompileException: its message with script name, line, position and error name.
#include "RNScriptCompileException.h"
#include "RNScriptException.h"

#include <gtest/gtest.h>

// Both messages are compared byte for byte, so a change to a label, separator or number format
// shows here. A known code prints its name and number, as NOT_SEMICOLON_ERROR(1013). These
// exceptions live on the heap and are released with Destroy.
TEST(RNScriptCompileExceptionTest, Messages)
{
    ERNScriptCompileException* pCompile = new ERNScriptCompileException(
        RN_MODULE_SCRIPT, "RNScriptCompiler", 1, "s.txt", 3, 9, RN_SCRIPT_NOT_SEMICOLON_ERROR);
    EXPECT_STREQ(
        "ERNScriptCompileException: Script name=s.txt: Line=3: Postion=9: Error=NOT_SEMICOLON_ERROR(1013)",
        pCompile->GetMessage().GetBuffer());
    EXPECT_STREQ("RNScriptCompiler", pCompile->GetFileName().GetBuffer());
    pCompile->Destroy();
    // Code -3 has no name, so just its number stands in parentheses, and negative positions print
    // unchanged.
    ERNScriptCompileException* pNegative =
        new ERNScriptCompileException(RN_MODULE_SCRIPT, "RNScriptCompiler", 1, "x", -1, -2, -3);
    EXPECT_STREQ("ERNScriptCompileException: Script name=x: Line=-1: Postion=-2: Error=(-3)",
                 pNegative->GetMessage().GetBuffer());
    pNegative->Destroy();
}
