// CRNMargeConditionList, the conditions under which a probe answer is merged into a listed target.
#pragma once

#include "RNMargeCondition.h"
#include "TRNObjectList.h"

class CRNTarget;

typedef TRNObjectListIterator<CRNMargeCondition> CRNMargeConditionIterator;
typedef TRNObjectListConstIterator<CRNMargeCondition> CRNMargeConditionConstIterator;

// Filled by the client; read under a target list's lock while it merges.
class CRNMargeConditionList
    : public TRNObjectList<CRNMargeCondition, CRNMargeConditionIterator, CRNMargeConditionConstIterator>
{
public:
    CRNMargeConditionList();
    ~CRNMargeConditionList() override;
    // A new condition with an empty path.
    CRNMargeCondition* CreateObject() override;
    // True, after merging the source into the candidate, when every condition's path
    // exists in both property trees with equal values (the source's value compared in its
    // own type); false at the first condition that fails, nothing merged.
    virtual bool IsMatch(CRNTarget* pSource, CRNTarget* pCandidate);
};
