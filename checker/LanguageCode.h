// The two-letter language codes of the update server's queries: the code of a Windows
// language id, the check of a code given on the command line, and its encoding in a query.
#pragma once

#include "FrameString.h"

// The code of the low 16 bits of nLanguageId; the last matching row of the table wins.
// Empty when no row matches.
CString LangIdToCode(unsigned long nLanguageId);
// A code of 1 to 16 ASCII letters, digits, "-" and "_".
bool IsLanguageCode(const CString& strCode);
// strText as UTF-8 with every byte outside the URL's unreserved characters percent-encoded.
CString PercentEncode(const CString& strText);
