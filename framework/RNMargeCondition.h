// CRNMargeCondition, one property path that two targets must agree on to be one device.
#pragma once

#include "RNCMTypes.h"
#include "RNString.h"

class CRNMargeCondition
{
public:
    CRNMargeCondition();
    CRNMargeCondition(const CRNMargeCondition& other);
    virtual ~CRNMargeCondition();

    // A dotted path into a target's property tree, such as "MACAddress".
    virtual CRNString* GetPath();
    virtual void SetPath(RN_CONST_STR szPath);
    virtual CRNMargeCondition& operator=(const CRNMargeCondition& other);

private:
    CRNString m_strPath;
};
