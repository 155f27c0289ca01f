// CRNTargetIterator and CRNTargetConstIterator, the iterators over a target list.
#pragma once

#include "TRNObjectList.h"

class CRNTarget;

// Small values over the list's entries, first added first; they take no lock.
class CRNTargetIterator : public TRNObjectListIterator<CRNTarget>
{
public:
    CRNTargetIterator() {}
    explicit CRNTargetIterator(std::list<CRNTarget*>* pList) : TRNObjectListIterator<CRNTarget>(pList) {}
};

class CRNTargetConstIterator : public TRNObjectListConstIterator<CRNTarget>
{
public:
    CRNTargetConstIterator() {}
    explicit CRNTargetConstIterator(const std::list<CRNTarget*>* pList) : TRNObjectListConstIterator<CRNTarget>(pList)
    {
    }
};
