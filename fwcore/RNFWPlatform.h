// The system checks of the core's start: the Windows version, the transport protocols and the regex library's file name.
#pragma once

#include "RNTypes.h"

// The major version number of the system; false when the system cannot tell (natively:
// always, so the version check is skipped).
bool RNFWGetOSMajorVersion(RN_ULONG* pnMajor);
// The socket library offers TCP and UDP. True when the list cannot be had for want of
// memory; natively always true, both are part of the system.
bool RNFWHasTcpAndUdp();
// The file name of the regular-expression library beside the program.
const char* RNFWRegexLibraryName();
