// The core's system checks on Windows: GetVersionExW and the Winsock service provider's protocol list.
#include "RNFWPlatform.h"

#include <winsock2.h>
#include <ws2spi.h>
#include <windows.h>

// Asks Windows for its major version and for the installed transport protocols. A failed version
// query leaves *pnMajor untouched.
bool RNFWGetOSMajorVersion(RN_ULONG* pnMajor)
{
    OSVERSIONINFOEXW info = {};
    // GetVersionExW needs the structure size set beforehand and fails without it.
    info.dwOSVersionInfoSize = sizeof(info);
    if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info)))
        return false;
    *pnMajor = info.dwMajorVersion;
    return true;
}

bool RNFWHasTcpAndUdp()
{
    DWORD nSize = 0;
    INT nError = 0;
    // The first call has no buffer and only yields the size needed; the second fills the list.
    WSCEnumProtocols(nullptr, nullptr, &nSize, &nError);
    if (nSize == 0)
        return false;
    LPWSAPROTOCOL_INFOW pProtocols = static_cast<LPWSAPROTOCOL_INFOW>(HeapAlloc(GetProcessHeap(), 0, nSize));
    if (pProtocols == nullptr)
        return true;
    // On failure the count is negative, so the loop is skipped and the answer is false.
    int nCount = WSCEnumProtocols(nullptr, pProtocols, &nSize, &nError);
    bool bTCP = false, bUDP = false;
    for (int i = 0; i < nCount; ++i)
    {
        bTCP = bTCP || pProtocols[i].iProtocol == IPPROTO_TCP;
        bUDP = bUDP || pProtocols[i].iProtocol == IPPROTO_UDP;
    }
    HeapFree(GetProcessHeap(), 0, pProtocols);
    return bTCP && bUDP;
}

const char* RNFWRegexLibraryName()
{
    return "Kelvrex.DLL";
}
