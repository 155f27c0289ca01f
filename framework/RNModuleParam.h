// CRNModuleParam, one named value of a module call.
#pragma once

#include "RNCMTypes.h"
#include "RNVariant.h"

// A variant with its modified flag, and a UTF-8 name.
class CRNModuleParam : public CRNVariant
{
public:
    CRNModuleParam();
    CRNModuleParam(const CRNModuleParam& other);
    ~CRNModuleParam() override;

    virtual CRNString* GetName();
    virtual void SetName(RN_CONST_STR szName);
    // Value, type and modified flag, then the name.
    virtual CRNModuleParam& operator=(const CRNModuleParam& other);

private:
    CRNString m_strName;
};
