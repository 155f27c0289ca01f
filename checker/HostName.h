// Name resolution of the host names that printer ports give instead of an address, and the
// test for an address that names no host.
#pragma once

#include "FrameString.h"

// The dotted IPv4 text of the host's first address; empty when it does not resolve.
void ResolveHostName(const CString& strHostName, CString& strAddress);
// True when the host of a URL names no host: the unspecified address of IPv4 (0.0.0.0, in
// any numeric form Winsock reads) or of IPv6 (::, or ::ffff:0.0.0.0), as text (an IPv6
// address in brackets or not) or as an address the name resolves to. Windows refuses to
// connect there, other systems under the program reach this computer. A name that does
// not resolve is not refused here: a connection to it fails by itself.
bool NamesNoHost(const CString& strHost);
