// The code-to-name tables of the two script exceptions and the "Error=" part of their messages.
#pragma once

#include "RNString.h"
#include "RNTypes.h"

struct RNScriptErrorName
{
    RN_LONG nCode;
    const char* szName;
};

// The name of the code in the table; "" when the table has none.
const char* RNFindScriptErrorName(const RNScriptErrorName* pTable, int nCount, RN_LONG nCode);
// Appends ": Error=", the name, "(", the code in signed decimal and ")".
void RNAppendScriptError(CRNString& strMessage, const char* szName, RN_LONG nCode);
