// CRNScriptParams: arguments, return value and context of one script call.
#include "RNScriptParams.h"

#include "RNScriptException.h"

#include <new>

// Holds what one script call takes in and gives back. Assignment replaces the arguments and the
// return value but leaves each list's own context in place.
CRNScriptParams::CRNScriptParams() : m_pContext(nullptr) {}

CRNScriptParams::~CRNScriptParams()
{
    RemoveAll();
}

CRNVariant* CRNScriptParams::CreateObject()
{
    CRNVariant* pVariant = nullptr;
    // A thrown bad_alloc is turned into null, so that the single check below raises the module's
    // own exception, with its module and source line, instead of the standard one.
    try
    {
        pVariant = new CRNVariant();
    }
    catch (std::bad_alloc&)
    {
        pVariant = nullptr;
    }
    if (pVariant == nullptr)
        throw new ERNMemoryAllocException(RN_MODULE_SCRIPT, "RNScriptParams", __LINE__);
    return pVariant;
}

CRNScriptParams& CRNScriptParams::operator=(const CRNScriptParams& other)
{
    Assign(other);
    m_returnValue.Assign(other.m_returnValue);
    return *this;
}

void CRNScriptParams::ClearReturnValue()
{
    m_returnValue.Reset();
}

void CRNScriptParams::SetReturnValue(const CRNVariant& value)
{
    m_returnValue.Assign(value);
}

CRNVariant* CRNScriptParams::GetReturnValue()
{
    return &m_returnValue;
}

void CRNScriptParams::SetContext(void* pContext)
{
    m_pContext = pContext;
}

void* CRNScriptParams::GetContext() const
{
    return m_pContext;
}
