// Single values of the launcher's INI files (the control file, a package's description),
// through the private-profile functions.
#pragma once

#include "FrameString.h"

// The value of strKey in strSection, read whole however long it is (empty when missing);
// FALSE, with strValue unchanged, when no buffer large enough could be had.
bool ReadIniValue(const CString& strFile, const CString& strSection, const CString& strKey,
                  CString& strValue);
