// Single values of the launcher's INI files (the control file, a package's description),
// through the private-profile functions.
#pragma once

#include "FrameString.h"

// The value of strKey in strSection, read whole however long it is (empty when missing);
// FALSE, with strValue unchanged, when no buffer large enough could be had.
bool ReadIniValue(const CString& strFile, const CString& strSection, const CString& strKey,
                  CString& strValue);

// Writes pszValue to strKey of strSection, or removes the key when pszValue is null. A
// failed write is tried again for a few seconds (a scanner or the front end may hold the
// file open); the first failure and the outcome of the tries are traced with
// OutputDebugString. FALSE when every try failed.
bool WriteIniValue(const CString& strFile, const CString& strSection, const CString& strKey,
                   LPCWSTR pszValue);
