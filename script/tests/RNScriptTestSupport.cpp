// Test helpers: compiling sources from memory, running functions and taking their exceptions.
#include "RNScriptTestSupport.h"

#include "RNMemoryStream.h"
#include "RNScriptCompileException.h"
#include "RNScriptCompiler.h"
#include "RNScriptException.h"

// Compiles script sources from memory and runs their functions, turning what happens into an
// RNScriptOutcome that a test can compare. RNTestEval chains RNTestCompile and RNTestRun over one
// collection; both make their call through RNTestOutcomeOf, which passes a caught exception to
// RNTestTake to copy its texts, code and position. The remaining helpers build variants and
// strings and read bytes and images back.
void RNTestTake(ERNException* pException, RNScriptOutcome& outcome)
{
    outcome.bThrown = true;
    outcome.strClass = pException->GetClassName().GetBuffer();
    outcome.strMessage = pException->GetMessage().GetBuffer();
    if (ERNScriptCompileException* p = dynamic_cast<ERNScriptCompileException*>(pException))
    {
        outcome.nCode = p->GetErrorCode();
        outcome.nLine = p->GetScriptLine();
        outcome.nColumn = p->GetPosition();
        outcome.strScriptName = p->GetScriptName().GetBuffer();
    }
    if (ERNScriptException* p = dynamic_cast<ERNScriptException*>(pException))
    {
        outcome.nCode = p->GetErrorCode();
        outcome.nLine = static_cast<long>(p->GetScriptLine());
        outcome.strScriptName = p->GetScriptName().GetBuffer();
    }
}

RNScriptOutcome RNTestCompile(CRNScriptCollection& scripts, const std::string& strSource,
                              const char* szSourceName)
{
    CRNMemoryStream stream;
    stream.Open(RN_OPEN_MODE_WRITE);
    // One block even for an empty text, so that reading finds the end instead of no data.
    stream.Reserve(64);
    if (!strSource.empty())
        stream.Write(reinterpret_cast<const RN_BYTE*>(strSource.data()),
                     static_cast<RN_SIZE_T>(strSource.size()));
    stream.Close();
    CRNScriptCompiler compiler;
    return RNTestOutcomeOf([&] { compiler.Compile(szSourceName, &stream, &scripts); });
}

RNScriptOutcome RNTestRun(CRNScriptCollection& scripts, const char* szFunction,
                          const std::vector<CRNVariant>& arguments, IRNScriptExtendIF* pExtend)
{
    RNScriptOutcome outcome;
    CRNScript* pScript = scripts.Find(szFunction);
    if (pScript == nullptr)
    {
        // A missing function counts as thrown, with this class text and code 0, so a caller that
        // checks only bThrown still notices it.
        outcome.bThrown = true;
        outcome.strClass = "missing function";
        return outcome;
    }
    CRNScriptParams params;
    for (const CRNVariant& argument : arguments)
        params.AddNew()->Assign(argument);
    // This replaces the whole outcome, so the return value is assigned after it. It is copied
    // because params ends with this function.
    outcome = RNTestOutcomeOf([&] { pScript->Run(&params, &scripts, pExtend, nullptr); });
    if (!outcome.bThrown)
        outcome.value.Assign(*params.GetReturnValue());
    return outcome;
}

RNScriptOutcome RNTestEval(const std::string& strSource, const std::vector<CRNVariant>& arguments,
                           IRNScriptExtendIF* pExtend)
{
    CRNScriptCollection scripts;
    RNScriptOutcome compiled = RNTestCompile(scripts, strSource);
    // A source that does not compile ends here with the compile exception's outcome, and nothing
    // is run.
    if (compiled.bThrown)
        return compiled;
    return RNTestRun(scripts, "f", arguments, pExtend);
}

CRNVariant RNTestInt(int32_t n)
{
    CRNVariant v;
    v.SetInt(n);
    return v;
}

CRNVariant RNTestLong(int32_t n)
{
    CRNVariant v;
    v.SetLong(n);
    return v;
}

CRNVariant RNTestText(const char* szText)
{
    CRNVariant v;
    v.SetText(szText, RN_ENCODING_UTF8);
    return v;
}

CRNString RNTestWideString(const char* szAscii)
{
    CRNString str(RN_ENCODING_UTF16LE);
    for (const char* p = szAscii; *p; ++p)
    {
        // The low byte comes first: "A" gives 41 00. The zero high byte is right only for ASCII
        // characters.
        const char unit[2] = {*p, 0};
        str.AppendBytes(unit, 2);
    }
    return str;
}

CRNVariant RNTestBytes(const std::vector<unsigned char>& bytes)
{
    CRNVariant v;
    // data() of an empty vector may be null or not, so null is passed explicitly with length 0.
    v.SetBinaryData(bytes.empty() ? nullptr : bytes.data(), static_cast<RN_LONG>(bytes.size()));
    return v;
}

std::vector<unsigned char> RNTestBytesOf(const CRNVariant& value)
{
    const CRNByteArray array = value.AsBinary(nullptr, 0);
    const RN_BYTE* p = array.GetData();
    return p == nullptr ? std::vector<unsigned char>() : std::vector<unsigned char>(p, p + array.GetLength());
}

std::vector<unsigned char> RNTestImage(const CRNScriptCollection& scripts, const char* szFunction)
{
    // A missing function and one without an image both give an empty vector, so index into the
    // result only after a compile that succeeded.
    const CRNScript* pScript = scripts.Find(szFunction);
    if (pScript == nullptr || pScript->GetImage() == nullptr)
        return {};
    return std::vector<unsigned char>(pScript->GetImage(), pScript->GetImage() + pScript->GetSize());
}
