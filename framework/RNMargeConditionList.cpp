// CRNMargeConditionList: matching two targets by their property values and merging them.
#include "RNMargeConditionList.h"

#include "RNProperty.h"
#include "RNTarget.h"

#include <new>

// Holds the merge conditions and tests a pair of targets against them in order, merging the pair
// only after the last one has held.
CRNMargeConditionList::CRNMargeConditionList() {}

CRNMargeConditionList::~CRNMargeConditionList()
{
    RemoveAll();
}

CRNMargeCondition* CRNMargeConditionList::CreateObject()
{
    return new (std::nothrow) CRNMargeCondition();
}

bool CRNMargeConditionList::IsMatch(CRNTarget* pSource, CRNTarget* pCandidate)
{
    for (CRNMargeConditionIterator it = GetIterator(); !it.IsEnd(); it.Next())
    {
        const char* szPath = it.Get()->GetPath()->GetBuffer();
        CRNProperty* pSourceValue = pSource->GetProperties()->FindByPath(szPath, false);
        CRNProperty* pCandidateValue = pCandidate->GetProperties()->FindByPath(szPath, false);
        // A path missing from either target is a mismatch, so two targets that both lack it are
        // not merged.
        if (pSourceValue == nullptr || pCandidateValue == nullptr)
            return false;
        if (!pSourceValue->IsEqual(*pCandidateValue))
            return false;
    }
    // Also reached with an empty list: without conditions, any pair merges.
    pCandidate->Marge(pSource);
    return true;
}
