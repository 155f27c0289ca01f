// CRNPropertyIterator and CRNPropertyConstIterator, the iterators over the children of a property.
#pragma once

#include "TRNObjectList.h"

class CRNProperty;

// Small values over a child collection's list, in insertion order; without a list they
// are at their end at once. Nothing guards against changing the children meanwhile.
class CRNPropertyIterator : public TRNObjectListIterator<CRNProperty>
{
public:
    CRNPropertyIterator() {}
    explicit CRNPropertyIterator(std::list<CRNProperty*>* pList) : TRNObjectListIterator<CRNProperty>(pList) {}
};

class CRNPropertyConstIterator : public TRNObjectListConstIterator<CRNProperty>
{
public:
    CRNPropertyConstIterator() {}
    explicit CRNPropertyConstIterator(const std::list<CRNProperty*>* pList)
        : TRNObjectListConstIterator<CRNProperty>(pList)
    {
    }
};
