// CRNMargeCondition: the path of one merge condition.
#include "RNMargeCondition.h"

// Keeps one property path in UTF-8, empty at first, which CRNMargeConditionList reads when it
// compares two targets.
CRNMargeCondition::CRNMargeCondition() : m_strPath(RN_ENCODING_UTF8) {}

CRNMargeCondition::CRNMargeCondition(const CRNMargeCondition& other) : m_strPath(other.m_strPath) {}

CRNMargeCondition::~CRNMargeCondition() {}

// Points at the member itself, so the pointer is valid only while the condition lives.
CRNString* CRNMargeCondition::GetPath()
{
    return &m_strPath;
}

void CRNMargeCondition::SetPath(RN_CONST_STR szPath)
{
    m_strPath.AssignText(szPath);
}

CRNMargeCondition& CRNMargeCondition::operator=(const CRNMargeCondition& other)
{
    m_strPath.Assign(other.m_strPath);
    return *this;
}
