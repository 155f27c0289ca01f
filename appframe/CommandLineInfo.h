// CCommandLineInfo: receiver of the program's arguments, one call per argument.
#pragma once

#include <windows.h>

class CCommandLineInfo
{
public:
    virtual ~CCommandLineInfo() = default;
    // pszParam is the argument without its leading "/" or "-" when bFlag is set; bLast
    // marks the last argument.
    virtual void ParseParam(LPCWSTR pszParam, BOOL bFlag, BOOL bLast) = 0;
    // TRUE when the argument that ParseParam was last given is a secret: the framework then
    // overwrites it in the process's copies of its command line.
    virtual BOOL IsSecretParam() const { return FALSE; }
};
