// CRNModuleParam: the name beside the value.
#include "RNModuleParam.h"

CRNModuleParam::CRNModuleParam() : m_strName(RN_ENCODING_UTF8) {}

// The variant base starts out empty and the name as an empty UTF-8 string; the assignment operator
// then fills both, so the rules for copying a parameter stand in one place.
CRNModuleParam::CRNModuleParam(const CRNModuleParam& other) : CRNVariant(), m_strName(RN_ENCODING_UTF8)
{
    *this = other;
}

CRNModuleParam::~CRNModuleParam() {}

CRNString* CRNModuleParam::GetName()
{
    return &m_strName;
}

void CRNModuleParam::SetName(RN_CONST_STR szName)
{
    m_strName.AssignText(szName);
}

CRNModuleParam& CRNModuleParam::operator=(const CRNModuleParam& other)
{
    if (&other == this)
        return *this;
    AssignFrom(other, true);
    m_strName.Assign(other.m_strName);
    return *this;
}
