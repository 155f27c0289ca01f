// libFuzzer target for the RCX package reader and the package check: any bytes as an RCX file.
#include "RNFWFileManager.h"
#include "RNNewRcx.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

bool isKnownLoadResult(int nResult)
{
    if (nResult == -1 || nResult == 0 || nResult == 1 || nResult == 2 || nResult == 20002)
        return true;
    // N x 100 + 10505 or + 20505 for block N.
    int nBase = nResult >= 20605 ? 20505 : 10505;
    return nResult >= 10605 && (nResult - nBase) % 100 == 0;
}

const std::string& fuzzPath()
{
    static const std::string s_path =
        (std::filesystem::temp_directory_path() / ("fuzz-rcx-" + std::to_string(getpid()) + ".rcx")).string();
    return s_path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    {
        std::ofstream file(fuzzPath(), std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(pData), static_cast<std::streamsize>(nSize));
    }
    CRNString strPath(fuzzPath().c_str());

    // The full load searches data markers; every block it places must read within the file.
    CRNNewRcx reader;
    int nResult = reader.Load(strPath, false);
    if (!isKnownLoadResult(nResult))
        abort();
    if (nResult == 0 && reader.IsLoaded())
    {
        for (int nBlock = 1; nBlock <= reader.GetBlockCount(); ++nBlock)
        {
            unsigned nBlockSize = reader.GetBlockSize(nBlock);
            if (nBlockSize > (1u << 20))
                continue;
            std::vector<RN_BYTE> buffer(nBlockSize + 1);
            reader.ReadBlock(nBlock, buffer.data(), nBlockSize + 1);
        }
    }

    // The header load of the file manager, the package check and the rows built from it.
    CRNFWFileManager manager(nullptr);
    int nCheck = manager.LoadHeader(strPath);
    if (nCheck == 0)
    {
        CRNFWVersionRow* pRows = nullptr;
        if (manager.BuildRows(&pRows))
        {
            for (CRNFWVersionRow* pRow = pRows; pRow != nullptr; pRow = pRow->next)
            {
                pRow->deviceVersion = pRow->packageVersion;
                manager.FormatVersion(pRow);
                // A version compared with itself, by rule or by format, is never higher or lower.
                if (manager.CompareVersion(pRow->packageVersion, pRow->deviceVersion, pRow->id) != 0)
                    abort();
            }
            manager.FreeRows(&pRows);
        }
        int nOut = 0;
        manager.CheckInterface(3, &nOut);
        manager.MatchModel(CRNString("PX-1"));
        manager.CheckDeviceVersion(CRNString("0104"), false);
        manager.CheckCustomVersion(CRNString("1.05"));
        int nLength = 0;
        manager.MakeHeader(nullptr, 0, &nLength);
    }
    return 0;
}
