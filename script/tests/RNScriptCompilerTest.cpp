// Tests of CRNScriptCompiler: golden images, generated code, precedence, compile errors
// and the source stream's opening and closing.
#include "RNScriptCompileException.h"
#include "RNScriptCompiler.h"
#include "RNScriptTestSupport.h"
#include "RNTestStream.h"

#include <gtest/gtest.h>

namespace
{
// Compiled images are inspected here as plain bytes. A helper compiles a source into a collection,
// RNTestImage hands out the image of its function f, and be32 reads the section offsets stored in
// it: the text pool at 14, the code at 22 and the line table at 26. codeOf cuts out the code
// between the last two, while shapeOf walks it opcode by opcode into a readable string. The later
// tests compare error positions, and the state of the collection and the stream after a failure.
typedef std::vector<unsigned char> Bytes;

// Reads four bytes with the highest first, so 0, 0, 0, 0x3E gives 62. There is no bounds check:
// the caller must know that at + 3 lies inside the image.
uint32_t be32(const Bytes& image, size_t at)
{
    // Widening before the shift matters: a byte of 0x80 or more moved up 24 bits would not fit a
    // signed int.
    return (uint32_t(image[at]) << 24) | (uint32_t(image[at + 1]) << 16) | (uint32_t(image[at + 2]) << 8) |
           uint32_t(image[at + 3]);
}

// The code bytes of f compiled from the source.
Bytes codeOf(const std::string& strSource)
{
    CRNScriptCollection scripts;
    RNScriptOutcome outcome = RNTestCompile(scripts, strSource);
    EXPECT_FALSE(outcome.bThrown) << strSource << ": " << outcome.strMessage;
    const Bytes image = RNTestImage(scripts, "f");
    // The pool begins at byte 58, so a shorter image has no complete header. Returning no bytes
    // makes the caller's comparison fail instead of reading offsets past the end.
    if (image.size() < 58)
        return {};
    return Bytes(image.begin() + be32(image, 22), image.begin() + be32(image, 26));
}

// The opcodes of the code, operands skipped (variables and calls as 'v' and 'c' with their names).
std::string shapeOf(const std::string& strSource)
{
    CRNScriptCollection scripts;
    RNTestCompile(scripts, strSource);
    const Bytes image = RNTestImage(scripts, "f");
    if (image.size() < 58)
        return "<none>";
    const size_t nPool = be32(image, 14);
    const size_t nCode = be32(image, 22);
    const size_t nLines = be32(image, 26);
    std::string strShape;
    for (size_t pc = nCode; pc < nLines;)
    {
        const unsigned char op = image[pc];
        if (!strShape.empty())
            strShape += " ";
        // Both opcodes carry a four-byte offset into the pool, where the name ends at its zero
        // byte. That terminator lets the name be appended as a C string.
        if (op == 103 || op == 104)
        {
            strShape += (op == 103 ? "" : "call ");
            strShape += reinterpret_cast<const char*>(&image[nPool + be32(image, pc + 1)]);
            pc += 5;
            continue;
        }
        if (op == 96)
        {
            // The cast restores the sign of the operand, which be32 delivers unsigned.
            strShape += "#" + std::to_string(static_cast<int32_t>(be32(image, pc + 1)));
            pc += 5;
            continue;
        }
        strShape += std::to_string(op);
        // The step is the opcode byte plus its operand: 5 bytes after opcode 1, 4 after 2, 3, 97
        // and 99, 8 after 98, none otherwise. An opcode with an operand that is absent from this
        // list would have its operand bytes read as further opcodes.
        pc += (op == 1) ? 6 : (op == 2 || op == 3 || op == 97 || op == 99) ? 5 : (op == 98) ? 9 : 1;
    }
    return strShape;
}
} // namespace

TEST(RNScriptCompilerTest, EmptyVoidFunctionGivesTheDocumentedImage)
{
    CRNScriptCollection scripts;
    ASSERT_FALSE(RNTestCompile(scripts, "void f() { }", "s").bThrown);
    const Bytes expected = {'R',  'N',  'S',  'C', 'R', 'I', 'P',  'T', 0x01, 0, 0,    0, 0x4B, 0x00, 0,
                            0,    0,    0x3A, 0,   0,   0,   0x3E, 0,   0,    0, 0x3E, 0, 0,    0,    0x3F,
                            0,    0,    0,    0,   0,   0,   0,    0,   0,    0, 0,    0, 0,    0,    0,
                            0,    0,    0,    0,   0,   0,   0,    0,   0,    0, 0,    0, 0,    0x66, 0x00,
                            0x73, 0x00, 0x0F, 0,   0,   0,   0x02, 0,   0,    0, 0,    0, 0,    0,    0x01};
    EXPECT_EQ(expected, RNTestImage(scripts, "f"));
    EXPECT_STREQ("f", scripts.Find("f")->GetName().GetBuffer());
    EXPECT_STREQ("s", scripts.Find("f")->GetSourceName().GetBuffer());
}

TEST(RNScriptCompilerTest, GeneratedCode)
{
    // Opcode 96 with the value 1, then opcode 14, which returns a value. No closing 15 follows,
    // unlike in a void function.
    EXPECT_EQ((Bytes{0x60, 0, 0, 0, 1, 0x0E}), codeOf("int f() { return 1; }"));
    // A function named like its source has one pool text for both names.
    CRNScriptCollection scripts;
    ASSERT_FALSE(RNTestCompile(scripts, "void s() { }", "s").bThrown);
    const Bytes image = RNTestImage(scripts, "s");
    // The line table's first word is the pool offset of the source name. It is 0 here because the
    // function's own name already stands first in the pool; with the names "f" and "s" it is 2.
    EXPECT_EQ(0u, be32(image, be32(image, 26)));
    EXPECT_STREQ("s", scripts.Find("s")->GetSourceName().GetBuffer());
    // String literals are stored scrambled with the mask 0xFF: AB becomes BE BD.
    const Bytes literal = RNTestImage(scripts, "s");
    CRNScriptCollection withLiteral;
    ASSERT_FALSE(RNTestCompile(withLiteral, "string f() { return \"AB\"; }", "s").bThrown);
    const Bytes lit = RNTestImage(withLiteral, "f");
    // The pool holds "f" and "s" with their terminators in its first 4 bytes, so the literal
    // starts at offset 4. Its own terminator at offset 6 stays an unmasked zero.
    const size_t nPool = be32(lit, 14);
    EXPECT_EQ(0xBE, lit[nPool + 4]);
    EXPECT_EQ(0xBD, lit[nPool + 5]);
    EXPECT_EQ(0x00, lit[nPool + 6]);
}

TEST(RNScriptCompilerTest, ExpressionShapes)
{
    struct Case
    {
        const char* szSource;
        const char* szShape;
    };
    // Shapes list operands before their operator. In "a b c 19 20" the plus (19) runs before the
    // minus (20), so a - b + c means a - (b + c). Assignment groups from the left: "a b 32 c 32"
    // is (a = b) = c. A call opens with 10 and has 11 after each argument. The final 15 is the end
    // of the void function, which is why an explicit return gives "15 15".
    const Case cases[] = {
        // Token ids decide precedence: '-' (504) binds looser than '+' (503).
        {"void f() { a - b + c; }", "a b c 19 20 15"},
        {"void f() { a + b - c; }", "a b 19 c 20 15"},
        {"void f() { a / b * c; }", "a b c 16 17 15"},
        {"void f() { a = b = c; }", "a b 32 c 32 15"},
        {"void f() { f(a, g(b)) + 1; }", "10 a 11 10 b 11 call g 11 call f #1 19 15"},
        {"void f() { g(); }", "10 call g 15"},
        // Nested prefix operators apply to their operand, innermost first.
        {"void f() { - -a; }", "a 81 81 15"},
        {"void f() { !!a; }", "a 86 86 15"},
        {"void f() { ! -a; }", "a 81 86 15"},
        {"void f() { -a * b; }", "a 81 b 16 15"},
        {"void f() { a * -b; }", "a b 81 16 15"},
        {"void f() { -a++; }", "a 82 81 15"},
        {"void f() { ++a; a--; }", "a 84 a 83 15"},
        {"void f() { x = !a == b; }", "x a 86 b 52 32 15"},
        {"void f() { Prooerties.a.b = 1; }", "Prooerties.a.b #1 32 15"},
        {"void f() { INT = 1; }", "INT #1 32 15"},
        // A for loop without a condition runs its step before every pass.
        {"void f() { for (;;) { break; } }", "2 2 15"},
        {"void f() { return; }", "15 15"},
        {"void f() { x = 1; // comment ; ( \n y = 2; }", "x #1 32 y #2 32 15"},
        {"void f() { x = 1 /* y */; }", "<none>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.szShape, shapeOf(c.szSource)) << c.szSource;
}

TEST(RNScriptCompilerTest, LiteralClasses)
{
    // 0x with hex digits is unsigned, other spellings are names; '-1' is a minus applied to 1.
    EXPECT_EQ((Bytes{0x61, 0, 0, 0, 0x1F, 0x0E}), codeOf("int f() { return 0x1F; }"));
    // A name is printed without '#', which is how the shape tells a variable from a number. The
    // capital X is enough to make this a name.
    EXPECT_EQ("0X10 15", shapeOf("void f() { 0X10; }"));
    EXPECT_EQ("1e3 15", shapeOf("void f() { 1e3; }"));
    EXPECT_EQ("12ab 15", shapeOf("void f() { 12ab; }"));
    EXPECT_EQ("1.2.3 15", shapeOf("void f() { 1.2.3; }"));
    // The sign is not folded into the literal: 1 is pushed, then operator 81 negates it.
    EXPECT_EQ("#1 81 14", shapeOf("int f() { return -1; }"));
    const Bytes real = codeOf("double f() { return 1.5; }");
    // Opcode 98 is followed by the eight bytes of the double, highest first: 1.5 is
    // 0x3FF8000000000000.
    EXPECT_EQ((Bytes{0x62, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0, 0x0E}), real);
}

TEST(RNScriptCompilerTest, EmptySourcesCompileNothing)
{
    for (const char* szSource : {"", "   \r\n\t", "// only a comment", "\xEF\xBB\xBF", "\xEF\xBB\xBF// c\n"})
    {
        CRNScriptCollection scripts;
        // The second compile belongs to the failure message and runs just when the expectation
        // fails, so the count below normally follows a single compile.
        EXPECT_FALSE(RNTestCompile(scripts, szSource).bThrown) << RNTestCompile(scripts, szSource).strMessage;
        EXPECT_EQ(0, scripts.GetCount());
    }
    CRNScriptCollection scripts;
    EXPECT_FALSE(RNTestCompile(scripts, "\xEF\xBB\xBFvoid f() { }").bThrown);
    EXPECT_EQ(1, scripts.GetCount());
}

TEST(RNScriptCompilerTest, CompileErrors)
{
    struct Case
    {
        const char* szSource;
        long nCode;
        long nLine;
        long nColumn;
    };
    // Lines and columns count from 1, and most positions point at the token that was refused: in
    // "int f {" the brace is column 7. A text left open gives the column of its opening quote,
    // though its line may already be past the break. A quote after a backslash does not close a
    // text, even if another backslash precedes it. The return check looks for a final return
    // statement, so an if and else that both return are still refused at the closing brace.
    const Case cases[] = {
        {"x f() { }", RN_SCRIPT_NOT_VARIABLE_ERROR, 1, 1},
        {"int (", RN_SCRIPT_NOT_FUNCTION_NAME_ERROR, 1, 5},
        {"int f {", RN_SCRIPT_NOT_START_PER_ERROR, 1, 7},
        {"int f(int a int b) {", RN_SCRIPT_NOT_CONMA_ERROR, 1, 13},
        {"int f(int a; { }", RN_SCRIPT_NOT_END_PER_ERROR, 1, 12},
        {"int f(x) { }", RN_SCRIPT_NOT_VARIABLE_ERROR, 1, 7},
        {"int f(int) { }", RN_SCRIPT_NOT_PARAM_NAME_ERROR, 1, 10},
        {"int f(int a, int a) { }", RN_SCRIPT_DOUBLE_NAME_ERROR, 1, 18},
        {"void f() ;", RN_SCRIPT_NOT_START_BLOCK_ERROR, 1, 10},
        {"void f() { x = 1;", RN_SCRIPT_NOT_END_BLOCK_ERROR, 1, 17},
        {"void f() { int i = 0; }", RN_SCRIPT_NOT_SEMICOLON_ERROR, 1, 18},
        {"void f() { int ; }", RN_SCRIPT_NOT_VARIABLE_NAME_ERROR, 1, 16},
        {"void f() { int i; { int i; } }", RN_SCRIPT_DOUBLE_NAME_ERROR, 1, 25},
        {"void f(int i) { int i; }", RN_SCRIPT_DOUBLE_NAME_ERROR, 1, 21},
        {"void f() { x = \"abc\n; }", RN_SCRIPT_NOT_DOUBLE_QUOTATION_ERROR, 2, 16},
        {"void f() { x = \"a\\\\\"; }", RN_SCRIPT_NOT_DOUBLE_QUOTATION_ERROR, 1, 16},
        {"void f() { break; }", RN_SCRIPT_BAD_BREAK_ERROR, 1, 12},
        {"void f() { for (;;) { break } }", RN_SCRIPT_SYNTAX_ERROR, 1, 29},
        {"void f() { if (a) { } else { } else { } }", RN_SCRIPT_DOUBLE_ELSE_ERROR, 1, 32},
        {"void f() { if (a) { } else { } else if (b) { } }", RN_SCRIPT_DOUBLE_ELSE_ERROR, 1, 32},
        {"void f() { if (a) { } else x; }", RN_SCRIPT_SYNTAX_ERROR, 1, 28},
        {"void f() { if a { } }", RN_SCRIPT_NOT_START_PER_ERROR, 1, 15},
        {"void f() { if (a) x; }", RN_SCRIPT_NOT_START_BLOCK_ERROR, 1, 19},
        {"void f() { for (;;) x; }", RN_SCRIPT_NOT_START_BLOCK_ERROR, 1, 21},
        {"void f() { if () { } }", RN_SCRIPT_SYNTAX_ERROR, 1, 16},
        {"int f() { }", RN_SCRIPT_NOT_RETURN_ERROR, 1, 11},
        {"int f(int a) { if (a) { return 1; } else { return 0; } }", RN_SCRIPT_NOT_RETURN_ERROR, 1, 56},
        {"int f() { return; }", RN_SCRIPT_NOT_RETURN_VALUE_ERROR, 1, 17},
        {"void f() { return 1; }", RN_SCRIPT_SYNTAX_ERROR, 1, 19},
        {"void f() { x = (a + b); }", RN_SCRIPT_SYNTAX_ERROR, 1, 16},
        {"void f() { x = f((a)); }", RN_SCRIPT_SYNTAX_ERROR, 1, 18},
        {"void f() { x = a); }", RN_SCRIPT_PER_COUNT_ERROR, 1, 17},
        {"void f() { x = g(a; }", RN_SCRIPT_PER_COUNT_ERROR, 1, 19},
        {"void f() { x = a", RN_SCRIPT_SYNTAX_ERROR, 1, 16},
        // Expressions that are not well formed are refused instead of compiled.
        {"void f() { a b; }", RN_SCRIPT_SYNTAX_ERROR, 1, 14},
        {"void f() { a + ; }", RN_SCRIPT_SYNTAX_ERROR, 1, 16},
        {"void f() { x = a + * b; }", RN_SCRIPT_SYNTAX_ERROR, 1, 20},
        {"void f() { a, b; }", RN_SCRIPT_SYNTAX_ERROR, 1, 13},
        {"void f() { g(a,); }", RN_SCRIPT_SYNTAX_ERROR, 1, 16},
        {"void f() { x = int; }", RN_SCRIPT_SYNTAX_ERROR, 1, 16},
        {"void f() { x = { }", RN_SCRIPT_SYNTAX_ERROR, 1, 16},
        {"void f() { else; }", RN_SCRIPT_SYNTAX_ERROR, 1, 12},
        {"void f() { 1++; }", RN_SCRIPT_SYNTAX_ERROR, 1, 13},
        // Columns after CR LF count the line feed: the first character is column 2.
        {"void f()\r\n{\r\n x", RN_SCRIPT_SYNTAX_ERROR, 3, 3},
        {"void f()\n{\n x", RN_SCRIPT_SYNTAX_ERROR, 3, 2},
    };
    for (const Case& c : cases)
    {
        // A new collection per case keeps functions of one source from affecting the next.
        CRNScriptCollection scripts;
        const RNScriptOutcome outcome = RNTestCompile(scripts, c.szSource);
        ASSERT_TRUE(outcome.bThrown) << c.szSource;
        EXPECT_EQ("ERNScriptCompileException", outcome.strClass) << c.szSource;
        EXPECT_EQ(c.nCode, outcome.nCode) << c.szSource << ": " << outcome.strMessage;
        EXPECT_EQ(c.nLine, outcome.nLine) << c.szSource;
        EXPECT_EQ(c.nColumn, outcome.nColumn) << c.szSource;
        EXPECT_EQ("s.txt", outcome.strScriptName);
    }
}

TEST(RNScriptCompilerTest, AcceptedForms)
{
    // These are the permitted neighbours of the refused sources above. For instance, an int
    // function may return inside an if as long as a return also ends it, and an escaped quote does
    // not end a text.
    for (const char* szSource :
         {"int f(int a) { if (a) { return 1; } return 0; }",
          "void f() { int i; for (i = 0; i < 3; i++) { } }", "void f() { ; ; }", "void f() { { { } } }",
          "void f() { if (a) { } else if (b) { } else { } }", "void f() { for (;;) { if (a) { break; } } }",
          "int f(int a, string b) { return Len(b) + a; }", "void f() { x = \"a\\\"b\"; }"})
    {
        CRNScriptCollection scripts;
        const RNScriptOutcome outcome = RNTestCompile(scripts, szSource);
        EXPECT_FALSE(outcome.bThrown) << szSource << ": " << outcome.strMessage;
    }
}

TEST(RNScriptCompilerTest, LinesOfInstructions)
{
    // An operand last on its line has already looked at the line end: it carries the next line.
    CRNScriptCollection scripts;
    ASSERT_FALSE(RNTestCompile(scripts, "void f() {\nx = a\n+ b;\n}").bThrown);
    const Bytes image = RNTestImage(scripts, "f");
    const size_t nLines = be32(image, 26);
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    for (size_t at = nLines + 4; at + 8 <= image.size(); at += 8)
        pairs.push_back({be32(image, at), be32(image, at + 4)});
    // x (line 2) at 0, a and b and + (line 3) from 5, = (line 2) at 16, the end (line 4) at 17.
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{0, 2}, {5, 3}, {16, 2}, {17, 4}};
    EXPECT_EQ(expected, pairs);
}

TEST(RNScriptCompilerTest, LaterFunctionsReplaceEarlierOnesAndErrorsKeepWhatCompiled)
{
    CRNScriptCollection scripts;
    ASSERT_FALSE(RNTestCompile(scripts, "int g() { return 1; } int g() { return 2; }").bThrown);
    EXPECT_EQ(1, scripts.GetCount());
    CRNScript* pFirst = scripts.Find("g");
    EXPECT_EQ(2, RNTestRun(scripts, "g").value.AsInt(0));
    // h compiles before g fails, so h is added although the compile as a whole throws. The broken
    // g must leave the earlier script object in place, since callers may hold its pointer; hence
    // the pointer comparison.
    const RNScriptOutcome failed = RNTestCompile(scripts, "int h() { return 3; } int g() { x }");
    EXPECT_TRUE(failed.bThrown);
    EXPECT_EQ(pFirst, scripts.Find("g"));
    EXPECT_EQ(2, RNTestRun(scripts, "g").value.AsInt(0));
    EXPECT_EQ(3, RNTestRun(scripts, "h").value.AsInt(0));
}

namespace
{
// A stream whose Close throws after closing, as a failing file may.
class CCloseFailingStream : public CRNTestStream
{
public:
    using CRNTestStream::CRNTestStream;
    void Close() override
    {
        // The base closes first, so the stream is really closed and the close counted by the time
        // the exception leaves.
        CRNTestStream::Close();
        throw new ERNIOException(RN_MODULE_STD, __FILE__, __LINE__, "close", 5);
    }
};
} // namespace

TEST(RNScriptCompilerTest, StreamOpenedByCompileIsClosedOnEveryWayOut)
{
    struct Case
    {
        const char* szSource;
        const char* szError; // the class that leaves Compile, or null
    };
    // The failures cover an error inside a function, an end of source inside one, and an error
    // after a complete function, so that different exits from the compiler are taken.
    const Case cases[] = {{"int f() { return 1; }", nullptr},
                          {"", nullptr},
                          {"int f() { return 1 }", "ERNScriptCompileException"},
                          {"void f() {", "ERNScriptCompileException"},
                          {"int f() { return 1; } int", "ERNScriptCompileException"}};
    for (const Case& c : cases)
    {
        for (bool bOpenBefore : {false, true})
        {
            CRNTestStream stream(c.szSource, 3);
            if (bOpenBefore)
                stream.Open(RN_OPEN_MODE_READ);
            CRNScriptCollection scripts;
            CRNScriptCompiler compiler;
            RNScriptOutcome outcome = RNTestOutcomeOf([&] { compiler.Compile("s.txt", &stream, &scripts); });
            EXPECT_EQ(c.szError != nullptr ? c.szError : "", outcome.strClass) << c.szSource;
            // A stream that the caller opened stays open for the caller.
            EXPECT_EQ(bOpenBefore, stream.IsOpen()) << c.szSource;
            EXPECT_EQ(bOpenBefore ? 0 : 1, stream.m_nCloses) << c.szSource;
            // One entry in both rounds: an open stream is used as it is and not opened a second
            // time, a closed one is opened once for reading.
            EXPECT_EQ(std::vector<RN_OPEN_MODE>{RN_OPEN_MODE_READ}, stream.m_modes) << c.szSource;
        }
    }
}

TEST(RNScriptCompilerTest, CompileErrorWinsOverAFailingClose)
{
    CCloseFailingStream failing("void f() { x }");
    CRNScriptCollection scripts;
    CRNScriptCompiler compiler;
    RNScriptOutcome outcome = RNTestOutcomeOf([&] { compiler.Compile("s.txt", &failing, &scripts); });
    EXPECT_EQ("ERNScriptCompileException", outcome.strClass);
    // The close was attempted and threw as well, yet its error did not replace the compile error.
    EXPECT_EQ(1, failing.m_nCloses);
    // Without a compile error the close's own error is the one reported.
    CCloseFailingStream closing("void f() { }");
    outcome = RNTestOutcomeOf([&] { compiler.Compile("s.txt", &closing, &scripts); });
    EXPECT_EQ("ERNIOException", outcome.strClass);
    // The first compile added nothing, so this one script is f of the second: it was stored before
    // the close failed and stays there.
    EXPECT_EQ(1, scripts.GetCount());
}
