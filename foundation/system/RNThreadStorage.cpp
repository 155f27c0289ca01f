// CRNThreadStorage: replacing a thread's object.
#include "RNThreadStorage.h"

bool CRNThreadStorage::Set(IRNThreadValue* pValue)
{
    IRNThreadValue* pOld = Get();
    if (!store(pValue))
        return false;
    if (pOld != pValue)
        delete pOld;
    return true;
}
