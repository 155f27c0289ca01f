// CRNScriptBuiltins, the twenty-six conversion functions built into the script machine.
#pragma once

#include "RNTypes.h"

class CRNScript;
class CRNVariant;

// A built-in checks its number of arguments (PARAMS_COUNT_ERROR with the script's source
// name and the line of the call otherwise), computes its result and stores it into the
// result variant, which is empty before the call. Errors of the operations it uses pass
// through unchanged.
class CRNScriptBuiltins
{
public:
    // The id of the built-in of that name (compared byte for byte), -1 for none.
    static int Find(const char* szName);
    // Runs the built-in on the arguments. nCodeOffset is the call instruction's.
    static void Call(int nId, CRNVariant* const* ppArguments, int nCount, CRNVariant& result,
                     const CRNScript& script, RN_SIZE_T nCodeOffset);
};
