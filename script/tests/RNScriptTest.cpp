// Tests of CRNScript: header checks, mutated and damaged images, copies, lines and pool texts.
#include "RNScriptException.h"
#include "RNScriptMachine.h"
#include "RNScriptTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Builds script images as byte vectors and feeds them to CRNScript. Images come from compiled()
// for real functions or from withCode() for a bare header with hand-written opcodes; load() turns
// a load error into an outcome, and runImage() goes on to run what loaded. The tests alter
// big-endian header fields at fixed offsets: 9 the total size, 14 the text pool, 22 the code, 26
// the line table. The jump limit is static state of the machine, so the test that sets it also
// sets it back.
typedef std::vector<unsigned char> Bytes;

// Writes n at image[at] to image[at + 3], most significant byte first, as the header fields are
// stored. There is no bounds check, so the four bytes must already exist.
void put32(Bytes& image, size_t at, uint32_t n)
{
    image[at] = static_cast<unsigned char>(n >> 24);
    image[at + 1] = static_cast<unsigned char>(n >> 16);
    image[at + 2] = static_cast<unsigned char>(n >> 8);
    image[at + 3] = static_cast<unsigned char>(n);
}

uint32_t get32(const Bytes& image, size_t at)
{
    // Each byte is widened to uint32_t before its shift; as an int, a byte of 0x80 or more shifted
    // by 24 would run into the sign bit.
    return (uint32_t(image[at]) << 24) | (uint32_t(image[at + 1]) << 16) | (uint32_t(image[at + 2]) << 8) |
           uint32_t(image[at + 3]);
}

Bytes compiled(const char* szSource, const char* szFunction = "f")
{
    // The collection dies on return, so the caller gets a copy of the image bytes. A failed
    // compile is only recorded here, since EXPECT lets the function go on and return what
    // RNTestImage finds.
    CRNScriptCollection scripts;
    EXPECT_FALSE(RNTestCompile(scripts, szSource).bThrown);
    return RNTestImage(scripts, szFunction);
}

// Loads the bytes as an external image; the outcome carries the load error.
RNScriptOutcome load(CRNScript& script, Bytes& image)
{
    RNScriptOutcome outcome =
        RNTestOutcomeOf([&] { script.Load(image.data(), static_cast<RN_SIZE_T>(image.size()), true); });
    return outcome;
}

// An image of the header alone with the code given after it and all other parts empty.
Bytes withCode(const Bytes& code, const std::string& strPool = std::string("f\0s\0", 4))
{
    // With the default pool of 4 bytes the header fills 0 to 57, the pool starts at 58 and the
    // code at 62. Pool offset 0 then reads "f" and offset 2 reads "s".
    Bytes image(58, 0);
    memcpy(image.data(), "RNSCRIPT", 8);
    image[8] = 1;
    image.insert(image.end(), strPool.begin(), strPool.end());
    const uint32_t nCode = static_cast<uint32_t>(image.size());
    image.insert(image.end(), code.begin(), code.end());
    const uint32_t nLines = static_cast<uint32_t>(image.size());
    image.insert(image.end(), {0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 7});
    put32(image, 9, static_cast<uint32_t>(image.size()));
    put32(image, 14, 58);
    put32(image, 18, nCode);
    put32(image, 22, nCode);
    put32(image, 26, nLines);
    return image;
}

RNScriptOutcome runImage(Bytes& image)
{
    CRNScript script;
    RNScriptOutcome outcome = load(script, image);
    if (outcome.bThrown)
        return outcome;
    CRNScriptCollection scripts;
    CRNScriptParams params;
    outcome = RNTestOutcomeOf([&] { script.Run(&params, &scripts, nullptr, nullptr); });
    if (!outcome.bThrown)
        outcome.value.Assign(*params.GetReturnValue());
    return outcome;
}
} // namespace

TEST(RNScriptTest, MutatedHeaders)
{
    struct Case
    {
        const char* szWhat;
        void (*mutate)(Bytes&);
        long nCode;
    };
    // The line table offset goes past the size by only one, because an offset equal to the size is
    // still accepted.
    const Case cases[] = {
        {"magic", [](Bytes& b) { b[3] = 'X'; }, RN_SCRIPT_NOT_SCRIPT_CODE},
        {"version 2", [](Bytes& b) { b[8] = 2; }, RN_SCRIPT_UNSUPPORTED_VERSION},
        {"version 255", [](Bytes& b) { b[8] = 255; }, RN_SCRIPT_UNSUPPORTED_VERSION},
        {"size field one larger", [](Bytes& b) { put32(b, 9, static_cast<uint32_t>(b.size()) + 1); },
         RN_SCRIPT_INVALID_SIZE},
        {"below 58 bytes", [](Bytes& b) { b.resize(57); }, RN_SCRIPT_INVALID_SIZE},
        {"line table beyond the end", [](Bytes& b) { put32(b, 26, static_cast<uint32_t>(b.size()) + 1); },
         RN_SCRIPT_INVALID_POINTER},
        {"pool beyond the end", [](Bytes& b) { put32(b, 14, 0xFFFFFFFF); }, RN_SCRIPT_INVALID_POINTER},
        {"code beyond the end", [](Bytes& b) { put32(b, 22, static_cast<uint32_t>(b.size()) + 100); },
         RN_SCRIPT_INVALID_POINTER},
    };
    for (const Case& c : cases)
    {
        Bytes image = compiled("void f() { }");
        c.mutate(image);
        CRNScript script;
        const RNScriptOutcome outcome = load(script, image);
        ASSERT_TRUE(outcome.bThrown) << c.szWhat;
        EXPECT_EQ(c.nCode, outcome.nCode) << c.szWhat;
        EXPECT_EQ("", outcome.strScriptName) << c.szWhat;
        EXPECT_EQ(0, outcome.nLine);
        EXPECT_EQ(0, script.GetName().GetLength());
        // A script whose load failed is not run.
        CRNScriptParams params;
        CRNScriptCollection scripts;
        RNScriptOutcome run = RNTestOutcomeOf([&] { script.Run(&params, &scripts, nullptr, nullptr); });
        EXPECT_EQ(RN_SCRIPT_NO_CODE, run.nCode) << c.szWhat;
    }
    // Version 0 and an offset equal to the size are accepted.
    Bytes image = compiled("void f() { }");
    image[8] = 0;
    CRNScript script;
    EXPECT_FALSE(load(script, image).bThrown);
}

TEST(RNScriptTest, HeaderOnlyImageLoadsWithEmptyNames)
{
    Bytes image(58, 0);
    memcpy(image.data(), "RNSCRIPT", 8);
    image[8] = 1;
    put32(image, 9, 58);
    // All four offsets equal the size, so each part starts at the end of the image and is empty.
    for (size_t at : {14, 18, 22, 26})
        put32(image, at, 58);
    CRNScript script;
    ASSERT_FALSE(load(script, image).bThrown);
    EXPECT_EQ(0, script.GetName().GetLength());
    EXPECT_EQ(0, script.GetSourceName().GetLength());
    EXPECT_EQ(0u, script.GetSourceLine(script.GetImage() + 58));
    // Its empty code area stops the run without reading past the image.
    const RNScriptOutcome outcome = runImage(image);
    EXPECT_EQ(RN_SCRIPT_UNEXPECTED_ERROR, outcome.nCode);
}

TEST(RNScriptTest, DamagedCodeStopsWithTheScriptException)
{
    struct Case
    {
        const char* szWhat;
        Bytes code;
    };
    // Jump operands are offsets from the start of the code. In the fourth case the code is 5 bytes
    // long and the target is 5, just past it. In the string comparison case 5 + 1 + 5 bytes come
    // first, so target 11 is the final 0x0F and the jump is valid; what fails is the comparison.
    const Case cases[] = {
        {"no end", {0x64 /* push true */}},
        {"operand cut off", {0x60, 0, 0}},
        {"jump beyond the code", {0x02, 0, 0, 0x10, 0}},
        {"jump to the end of the code", {0x02, 0, 0, 0, 5}},
        {"jump when false beyond", {0x65, 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
        {"call without list", {0x68, 0, 0, 0, 0, 0x0F}},
        {"add argument without list", {0x64, 0x0B, 0x0F}},
        {"string argument without list", {0x63, 0, 0, 0, 0, 0x0B, 0x0F}},
        {"string compared on an empty stack", {0x63, 0, 0, 0, 0, 0x34, 0x03, 0, 0, 0, 11, 0x0F}},
        {"operator on empty stack", {0x13, 0x0F}},
        {"assignment with one value", {0x64, 0x20, 0x0F}},
        {"return on empty stack", {0x0E}},
        {"unlisted binary on one value", {0x64, 0x15, 0x0F}},
        {"unlisted unary on empty stack", {0x58, 0x0F}},
        {"pool offset outside the pool names nothing", {0x67, 0x7F, 0, 0, 0, 0x0F}},
    };
    for (const Case& c : cases)
    {
        Bytes image = withCode(c.code);
        const RNScriptOutcome outcome = runImage(image);
        ASSERT_TRUE(outcome.bThrown) << c.szWhat;
        EXPECT_EQ(RN_SCRIPT_UNEXPECTED_ERROR, outcome.nCode) << c.szWhat;
        EXPECT_EQ("s", outcome.strScriptName) << c.szWhat;
        EXPECT_EQ(7, outcome.nLine) << c.szWhat;
    }
}

TEST(RNScriptTest, BackwardJumpsCountTowardsTheJumpLimit)
{
    // Neither loop ends by itself. In the second the opcodes sit at 0, 1, 6 and 11: the value
    // pushed is true, so the jump at 1 is not taken and the one at 6 goes back to 0.
    const Bytes loops[] = {
        // push false, jump when false to the start.
        {0x65, 0x03, 0, 0, 0, 0, 0x0F},
        // push true, jump when false to the end, jump to the start.
        {0x64, 0x03, 0, 0, 0, 11, 0x02, 0, 0, 0, 0, 0x0F},
    };
    for (const Bytes& code : loops)
    {
        Bytes image = withCode(code);
        CRNScriptMachine::SetJumpLimit(1000);
        const RNScriptOutcome outcome = runImage(image);
        // The limit is static and outlives this script, so it goes back to 0 before the ASSERT,
        // which on failure would leave the test with the limit still set.
        CRNScriptMachine::SetJumpLimit(0);
        ASSERT_TRUE(outcome.bThrown);
        EXPECT_EQ(RN_SCRIPT_UNEXPECTED_ERROR, outcome.nCode);
    }
}

TEST(RNScriptTest, UnlistedOpcodesAndJumpsIntoInstructions)
{
    struct Case
    {
        const char* szWhat;
        Bytes code;
        const char* szResult;
    };
    // The jump takes bytes 0 to 4, so target 7 lands on 0x0F, and target 6 on the second 0x60,
    // which pushes 9. In the string cases the comparison is at 10, the jump at 11 and the push of
    // 2 at 22. Both strings are pool offset 0 and so equal: 0x34 falls through to 1, 0x35 jumps to
    // 2.
    const Case cases[] = {
        // 0, 4-9, 12, 13 and 105 and above do nothing.
        {"nothing", {0x00, 0x04, 0x0C, 0x69, 0xFF, 0x60, 0, 0, 0, 3, 0x0E}, "3"},
        // 56-63 push the last comparison.
        {"last comparison", {0x60, 0, 0, 0, 1, 0x60, 0, 0, 0, 2, 0x30, 0x64, 0x64, 0x38, 0x0E}, "true"},
        {"no comparison yet", {0x64, 0x64, 0x3F, 0x0E}, ""},
        // 33-47 take the top value of two.
        {"take top", {0x60, 0, 0, 0, 5, 0x64, 0x21, 0x0E}, "5"},
        // A jump may land inside an operand: the bytes from there are decoded as code.
        {"into an operand", {0x02, 0, 0, 0, 7, 0x60, 0x0E, 0x0F}, ""},
        {"into a push", {0x02, 0, 0, 0, 6, 0x60, 0x60, 0, 0, 0, 9, 0x0E}, "9"},
        // A string compared with the value below it before a jump when false.
        {"string comparison",
         {0x63, 0, 0, 0, 0, 0x63, 0, 0, 0, 0, 0x34, 0x03, 0, 0, 0, 22, 0x60, 0, 0, 0, 1, 0x0E, 0x60, 0, 0, 0, 2, 0x0E},
         "1"},
        {"string comparison that jumps",
         {0x63, 0, 0, 0, 0, 0x63, 0, 0, 0, 0, 0x35, 0x03, 0, 0, 0, 22, 0x60, 0, 0, 0, 1, 0x0E, 0x60, 0, 0, 0, 2, 0x0E},
         "2"},
    };
    for (const Case& c : cases)
    {
        Bytes image = withCode(c.code);
        const RNScriptOutcome outcome = runImage(image);
        ASSERT_FALSE(outcome.bThrown) << c.szWhat << ": " << outcome.strMessage;
        EXPECT_STREQ(c.szResult, outcome.value.AsString(nullptr).GetBuffer()) << c.szWhat;
    }
}

TEST(RNScriptTest, SourceLines)
{
    CRNScriptCollection scripts;
    // y is never declared, which compiles but fails at run time; the blank fourth line keeps line
    // numbers apart from a plain count of statements.
    ASSERT_FALSE(RNTestCompile(scripts, "void f() {\n int x;\n x = 1;\n\n y = 2;\n}").bThrown);
    const CRNScript& script = *scripts.Find("f");
    const Bytes image = RNTestImage(scripts, "f");
    const RN_BYTE* pCode = script.GetImage() + get32(image, 22);
    EXPECT_EQ(2u, script.GetSourceLine(pCode));
    EXPECT_EQ(3u, script.GetSourceLine(pCode + 6));
    EXPECT_EQ(5u, script.GetSourceLine(pCode + 17));
    // The last run of instructions has the line of the last pair.
    EXPECT_EQ(6u, script.GetSourceLine(pCode + 1000));
    // A run error in the last statement reports that statement's line.
    const RNScriptOutcome outcome = RNTestRun(scripts, "f");
    EXPECT_EQ(5, outcome.nLine);
}

TEST(RNScriptTest, CopyAndClear)
{
    CRNScriptCollection scripts;
    ASSERT_FALSE(RNTestCompile(scripts, "int f() { return 3; }").bThrown);
    Bytes image = RNTestImage(scripts, "f");

    CRNScript external;
    ASSERT_FALSE(load(external, image).bThrown);
    CRNScript shared;
    // Copying a script loaded from external bytes shares those bytes, while copying the
    // collection's own script, as done below, makes a new image.
    shared.Copy(external);
    EXPECT_EQ(external.GetImage(), shared.GetImage());

    CRNScript owner;
    owner.Copy(*scripts.Find("f"));
    EXPECT_NE(scripts.Find("f")->GetImage(), owner.GetImage());
    {
        // second is destroyed at the end of this block; owner runs afterwards and would read freed
        // memory if the two shared an image.
        CRNScript second;
        second.Copy(owner);
        EXPECT_NE(owner.GetImage(), second.GetImage());
    }
    EXPECT_EQ(3, RNTestRun(scripts, "f").value.AsInt(0));
    CRNScriptParams params;
    owner.Run(&params, &scripts, nullptr, nullptr);
    EXPECT_EQ(3, params.GetReturnValue()->AsInt(0));
    EXPECT_STREQ("f", owner.GetName().GetBuffer());

    CRNScript empty;
    owner.Copy(empty);
    EXPECT_EQ(nullptr, owner.GetImage());
    EXPECT_EQ(0, owner.GetName().GetLength());
    EXPECT_EQ(0, owner.GetSize());
}

TEST(RNScriptTest, ReadPoolString)
{
    CRNScriptCollection scripts;
    ASSERT_FALSE(RNTestCompile(scripts, "void f() { }", "src").bThrown);
    const CRNScript& script = *scripts.Find("f");
    const Bytes image = RNTestImage(scripts, "f");
    // The line table begins with the source name's pool offset. Reading it takes four bytes and
    // moves the position past them, as the second check shows.
    const RN_BYTE* pPosition = script.GetImage() + get32(image, 26);
    EXPECT_STREQ("src", script.readPoolString(pPosition).GetBuffer());
    EXPECT_EQ(script.GetImage() + get32(image, 26) + 4, pPosition);
    // The line table's pair offset 0 names the function; 0x7F000000 lies outside the pool.
    Bytes outside = {0x7F, 0, 0, 0};
    const RN_BYTE* pOutside = outside.data();
    RNScriptOutcome outcome = RNTestOutcomeOf([&] { script.readPoolString(pOutside); });
    EXPECT_EQ(RN_SCRIPT_INVALID_POINTER, outcome.nCode);
}
