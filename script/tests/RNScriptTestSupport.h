// Test helpers: compile a source text into a collection and run one of its functions.
#pragma once

#include "RNScriptCollection.h"
#include "RNScriptParams.h"
#include "RNTestCaught.h"
#include "RNVariant.h"

#include <string>
#include <vector>

class IRNScriptExtendIF;

// What a compile or a run ended with: the result, or the exception's code, line and
// column (compile) or script line (run), name and message.
struct RNScriptOutcome
{
    bool bThrown = false;
    std::string strClass;
    long nCode = 0;
    long nLine = 0;
    long nColumn = 0;
    std::string strScriptName;
    std::string strMessage;
    CRNVariant value;
};

// Compiles the text under the source name "s.txt" into the collection.
RNScriptOutcome RNTestCompile(CRNScriptCollection& scripts, const std::string& strSource,
                              const char* szSourceName = "s.txt");
// Runs the function of the collection with the arguments; the outcome's value is the return value.
RNScriptOutcome RNTestRun(CRNScriptCollection& scripts, const char* szFunction,
                          const std::vector<CRNVariant>& arguments = {},
                          IRNScriptExtendIF* pExtend = nullptr);
// Compiles the source and runs its function "f".
RNScriptOutcome RNTestEval(const std::string& strSource, const std::vector<CRNVariant>& arguments = {},
                           IRNScriptExtendIF* pExtend = nullptr);
// Reads a thrown system exception into the outcome (its codes and lines when it is a
// script or compile exception); RNTestOutcomeOf destroys it.
void RNTestTake(ERNException* pException, RNScriptOutcome& outcome);
// Runs the call; the outcome tells what it threw, or that it threw nothing.
template <class F> RNScriptOutcome RNTestOutcomeOf(F call)
{
    RNScriptOutcome outcome;
    RNCatchOf(call, [&](ERNException* p) { RNTestTake(p, outcome); });
    return outcome;
}

CRNVariant RNTestInt(int32_t n);
CRNVariant RNTestLong(int32_t n);
CRNVariant RNTestText(const char* szText);
// The ASCII text as UTF-16LE, two bytes a character.
CRNString RNTestWideString(const char* szAscii);
CRNVariant RNTestBytes(const std::vector<unsigned char>& bytes);
std::vector<unsigned char> RNTestBytesOf(const CRNVariant& value);
// The bytes of the image of a compiled function.
std::vector<unsigned char> RNTestImage(const CRNScriptCollection& scripts, const char* szFunction);
