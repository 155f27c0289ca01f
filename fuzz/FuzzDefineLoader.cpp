// Fuzz target: the binary define reader on any bytes, the loader's other operations on what it holds, and the writer's round trip.
#include "RNByteArray.h"
#include "RNDefineLoader.h"
#include "RNException.h"
#include "RNMemoryStream.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
bool load(CRNDefineLoader& loader, const RN_BYTE* pData, size_t nSize)
{
    try
    {
        loader.Load(pData, static_cast<RN_SIZE_T>(nSize));
        return true;
    }
    catch (ERNException* p)
    {
        p->Destroy();
        return false;
    }
}

// False when the writer refuses what the loader holds (a name the format cannot store).
bool save(CRNDefineLoader& loader, CRNByteArray& image)
{
    CRNMemoryStream stream;
    try
    {
        loader.Save(&stream);
    }
    catch (ERNException* p)
    {
        p->Destroy();
        return false;
    }
    image.ReadFrom(&stream);
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    CRNDefineLoader loader;
    // What a failed load leaves behind stays in the loader and must serve as well.
    const bool bLoaded = load(loader, pData, nSize);
    std::vector<CRNString> modules;
    loader.GetModuleNames(modules);
    CRNMemoryStream source;
    loader.GenerateSource(&source, nullptr);
    if (!bLoaded)
        return 0;

    // Whatever the writer writes reads back, and a second round changes nothing more: the
    // first may still drop what the format does not keep (document names, empty texts).
    CRNByteArray first;
    if (!save(loader, first))
        return 0;
    CRNDefineLoader again;
    CRNByteArray second;
    if (!load(again, first.GetData(), static_cast<size_t>(first.GetLength())) || !save(again, second))
        abort();
    CRNDefineLoader third;
    CRNByteArray last;
    if (!load(third, second.GetData(), static_cast<size_t>(second.GetLength())) || !save(third, last) ||
        !last.IsEqualArray(second))
        abort();
    return 0;
}
