// Checks of the URLs and names that come from downloaded files and answers: the host of a
// URL, whether a URL may be fetched from the update server, the target of a redirect, and
// the plain file name a URL names.
#pragma once

#include "FrameString.h"

#include <vector>

// The host part of an absolute URL, empty when it cannot be parsed.
CString UrlHost(const CString& strUrl);
// TRUE when strUrl is an http or https URL on one of arrHosts (letter case ignored) and
// holds no blank or control character.
bool IsUpdateServerUrl(const CString& strUrl, const std::vector<CString>& arrHosts);
// The absolute URL that a redirect's Location (absolute or relative) names from strBase;
// empty when it cannot be made, is no http or https URL, leads from https to http, or when
// the Location or the URL holds a blank or a control character.
CString RedirectTarget(const CString& strBase, const CString& strLocation);
// The file name of strUrl: the text after its last "/", "\" or ":", without query or
// fragment. Empty when that is empty, "." or "..", or holds a control character or one of
// the characters a Windows file name cannot hold.
CString ArchiveNameFromUrl(const CString& strUrl);
