// Name resolution of the host names that printer ports give instead of an address, and the
// test for an address that names no host.
#pragma once

#include "FrameString.h"

// The dotted IPv4 text of the host's first address; empty when it does not resolve.
void ResolveHostName(const CString& strHostName, CString& strAddress);
// True when the text is a numeric IPv4 address, in any form Winsock reads, of 0.0.0.0: no
// host. Windows refuses to connect there, other systems under the program reach this
// computer.
bool IsUnspecifiedAddress(const CString& strHost);
