// Fuzz target: loads any bytes as a compiled image and runs it; nothing may read outside the image.
#include "RNScriptCollection.h"
#include "RNScriptMachine.h"
#include "RNScriptParams.h"
#include "RNScriptProgram.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    // Damaged images may loop for ever or recurse exponentially.
    CRNScriptMachine::SetJumpLimit(2000);
    // An exact-size copy, so that any read past the image is caught.
    RN_BYTE* pImage = new RN_BYTE[nSize > 0 ? nSize : 1];
    if (nSize > 0)
        memcpy(pImage, pData, nSize);
    CRNScriptCollection scripts;
    CRNScript* pScript = scripts.AddNew("image");
    try
    {
        pScript->Load(pImage, static_cast<RN_SIZE_T>(nSize), true);
    }
    catch (ERNException* p)
    {
        p->Destroy();
        delete[] pImage;
        return 0;
    }
    // The script is also filed under its own name, so that it can call itself.
    if (pScript->GetName().GetLength() > 0 && scripts.Find(pScript->GetName().GetBuffer()) == nullptr)
        scripts.AddNew(pScript->GetName().GetBuffer())->Copy(*pScript);
    for (RN_SIZE_T n = 0; n <= static_cast<RN_SIZE_T>(nSize); n += 7)
        pScript->GetSourceLine(pImage + n);
    CRNScriptParams params;
    const size_t nParameters = pScript->GetProgram()->GetParameters().size();
    for (size_t i = 0; i < nParameters && i < 16; ++i)
        params.AddNew()->SetInt(static_cast<int32_t>(i));
    try
    {
        pScript->Run(&params, &scripts, nullptr, nullptr);
    }
    catch (ERNException* p)
    {
        p->Destroy();
    }
    scripts.RemoveAll();
    delete[] pImage;
    return 0;
}
