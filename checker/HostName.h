// Name resolution of the host names that printer ports give instead of an address.
#pragma once

#include "FrameString.h"

// The dotted IPv4 text of the host's first address; empty when it does not resolve.
void ResolveHostName(const CString& strHostName, CString& strAddress);
