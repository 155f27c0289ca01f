// Fuzz target: compiles any source; every compiled image reloads and copies to the same bytes and runs.
#include "RNMemoryStream.h"
#include "RNScriptCollection.h"
#include "RNScriptCompiler.h"
#include "RNScriptMachine.h"
#include "RNScriptParams.h"
#include "RNScriptProgram.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
void require(bool bCondition)
{
    if (!bCondition)
        abort();
}

void runQuietly(CRNScript& script, CRNScriptCollection& scripts)
{
    CRNScriptParams params;
    const size_t nParameters = script.GetProgram()->GetParameters().size();
    for (size_t i = 0; i < nParameters; ++i)
        params.AddNew()->SetInt(static_cast<int32_t>(i) + 1);
    try
    {
        script.Run(&params, &scripts, nullptr, nullptr);
    }
    catch (ERNException* p)
    {
        p->Destroy();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    // Scripts from the fuzzer may loop for ever or recurse exponentially.
    CRNScriptMachine::SetJumpLimit(2000);
    CRNMemoryStream stream;
    stream.Open(RN_OPEN_MODE_WRITE);
    stream.Reserve(64);
    if (nSize > 0)
        stream.Write(pData, static_cast<RN_SIZE_T>(nSize));
    stream.Close();
    CRNScriptCollection scripts;
    CRNScriptCompiler compiler;
    try
    {
        compiler.Compile("fuzz", &stream, &scripts);
    }
    catch (ERNException* p)
    {
        p->Destroy();
    }
    for (CRNScriptIterator it = scripts.GetIterator(); !it.IsEnd(); it.Next())
    {
        CRNScript* pScript = it.Get();
        // Round trip: the stored image loads again with the same names, and a copy holds the same bytes.
        std::vector<RN_BYTE> image(pScript->GetImage(), pScript->GetImage() + pScript->GetSize());
        CRNScript reloaded;
        reloaded.Load(image.data(), static_cast<RN_SIZE_T>(image.size()), true);
        require(reloaded.GetName().Compare(pScript->GetName()) == 0);
        require(reloaded.GetSourceName().Compare(pScript->GetSourceName()) == 0);
        CRNScript copy;
        copy.Copy(*pScript);
        require(copy.GetSize() == pScript->GetSize());
        require(memcmp(copy.GetImage(), pScript->GetImage(), static_cast<size_t>(copy.GetSize())) == 0);
        runQuietly(*pScript, scripts);
    }
    return 0;
}
