// CRNTargetList, the ordered, lockable list of targets that merges probe answers.
#pragma once

#include "RNApiObject.h"
#include "RNLockableObject.h"
#include "RNTargetIterator.h"

#include <list>

class CRNTarget;

// Owns its targets: emptying the list or removing a target with destruction releases it.
// The list's lock serialises RemoveAll, RemoveAt, MargeOrAddTarget and GetCount; Add and
// iteration take none, so a client that adds or walks while a module thread may merge
// holds the lock itself (Lock / Unlock). Lock order: a list's lock before the controller's
// (a probe thread posts a merged answer under the list's lock); the controller never takes
// a list's lock while it holds its own, and the list releases targets after leaving its own.
class CRNTargetList : public CRNApiObject, public CRNLockableObject
{
public:
    explicit CRNTargetList(CRNCMApi* pApi = nullptr);
    // Frees the entries only; the targets stay alive and stop naming this list.
    ~CRNTargetList() override;

    // Appends the target and makes it name this list; null changes nothing.
    virtual CRNTarget* Add(CRNTarget* pObject);
    // Takes every target out, then releases each one once.
    virtual void RemoveAll();
    // Erases the first entry of the target; releases it when bDestroyTarget is set.
    virtual void RemoveAt(CRNTarget* pTarget, bool bDestroyTarget);
    // The listed target that the merge conditions match, with the source merged into it
    // (bMarge true), else a new copy of the source appended (bMarge false).
    virtual CRNTarget* MargeOrAddTarget(CRNTarget* pSrcTarget, bool& bMarge);
    virtual int GetCount();
    virtual CRNTargetIterator GetIterator();
    virtual CRNTargetConstIterator GetConstIterator() const;
    // Hands the list to the controller's DeleteTargetList.
    virtual void Release();
    virtual void onDelete();

    CRNTargetList(const CRNTargetList&) = delete;
    CRNTargetList& operator=(const CRNTargetList&) = delete;

private:
    // Releases the targets taken out of the list, each distinct one once.
    static void releaseTaken(const std::list<CRNTarget*>& taken);

    std::list<CRNTarget*> m_listTargets;
};
