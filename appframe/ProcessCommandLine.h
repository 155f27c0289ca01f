// The process's own copies of its command line, and the wiping of secret arguments in them.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// Overwrites with "*" each argument whose text (as CommandLineToArgvW reads it) is one of
// arrSecrets, wherever the process keeps its command line: the text the program's entry was
// given (pszEntryText, which holds no program name; may be null), the buffers of
// GetCommandLineW and GetCommandLineA, the C runtime's ANSI command line and its argument
// vectors. The program's name and the other arguments stay as they are.
void WipeCommandLineSecrets(LPWSTR pszEntryText, const std::vector<std::wstring>& arrSecrets);
