// CRNThreadStorage on Windows: a fiber-local slot whose callback deletes the object when the thread ends.
#include "RNThreadStorage.h"

#include <windows.h>

namespace
{
VOID WINAPI deleteValue(PVOID pValue)
{
    delete static_cast<IRNThreadValue*>(pValue);
}
} // namespace

CRNThreadStorage::CRNThreadStorage() : m_nKey(0), m_bValid(false)
{
    DWORD nIndex = FlsAlloc(&deleteValue);
    if (nIndex != FLS_OUT_OF_INDEXES)
    {
        m_nKey = nIndex;
        m_bValid = true;
    }
}

CRNThreadStorage::~CRNThreadStorage()
{
    // Freeing the slot calls the callback for the objects still held.
    if (m_bValid)
        FlsFree(static_cast<DWORD>(m_nKey));
}

IRNThreadValue* CRNThreadStorage::Get() const
{
    return m_bValid ? static_cast<IRNThreadValue*>(FlsGetValue(static_cast<DWORD>(m_nKey))) : nullptr;
}

bool CRNThreadStorage::store(IRNThreadValue* pValue)
{
    return m_bValid && FlsSetValue(static_cast<DWORD>(m_nKey), pValue) != FALSE;
}
