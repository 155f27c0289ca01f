// The core's system checks natively: no Windows version to refuse, TCP and UDP always present.
#include "RNFWPlatform.h"

bool RNFWGetOSMajorVersion(RN_ULONG* pnMajor)
{
    return false;
}

bool RNFWHasTcpAndUdp()
{
    return true;
}

const char* RNFWRegexLibraryName()
{
    return "libKelvrex.so";
}
