// CRNScriptParams, the argument list of one script call with its return value and context.
#pragma once

#include "RNScriptValue.h"
#include "RNVariant.h"
#include "TRNObjectList.h"

typedef TRNObjectListIterator<CRNVariant> CRNScriptParamIterator;
typedef TRNObjectListConstIterator<CRNVariant> CRNScriptParamConstIterator;

// Owns its argument variants, in order. The context pointer is not owned.
class CRNScriptParams : public TRNObjectList<CRNVariant, CRNScriptParamIterator, CRNScriptParamConstIterator>
{
public:
    CRNScriptParams();
    CRNScriptParams(const CRNScriptParams&) = delete;
    ~CRNScriptParams() override;

    // A new empty variant; ERNMemoryAllocException when it cannot be made.
    CRNVariant* CreateObject() override;
    // Copies the arguments and the return value (value and modified flag); the context stays.
    virtual CRNScriptParams& operator=(const CRNScriptParams& other);
    // Empties the return value and clears its modified flag.
    virtual void ClearReturnValue();
    virtual void SetReturnValue(const CRNVariant& value);
    // Never null.
    virtual CRNVariant* GetReturnValue();
    virtual void SetContext(void* pContext);
    virtual void* GetContext() const;

    // The return value as the machine's value class, which can move it out.
    CRNScriptValue& ReturnValue() { return m_returnValue; }

private:
    CRNScriptValue m_returnValue;
    void* m_pContext;
};
