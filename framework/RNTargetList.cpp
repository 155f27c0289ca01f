// CRNTargetList: adding, removing and releasing targets, and merging probe answers.
#include "RNTargetList.h"

#include "RNCatch.h"
#include "RNLog.h"
#include "RNMargeConditionList.h"
#include "RNModuleController.h"
#include "RNTarget.h"
#include "RNTargetLock.h"
#include "RNThreadLock.h"

#include <algorithm>
#include <unordered_set>

// Keeps targets in the order they were added and gives each a pointer back to the list that added
// it last. Removal works in two steps: entries and back pointers are dropped under the list's
// lock, then the targets are released through the controller with that lock free. MargeOrAddTarget
// looks for a listed target that matches a given one and adds a copy when there is none. One
// target may be listed more than once, which the removal code allows for.
#define RN_THIS_FILE "RNTargetList"

CRNTargetList::CRNTargetList(CRNCMApi* pApi) : CRNApiObject(pApi), CRNLockableObject() {}

CRNTargetList::~CRNTargetList()
{
    // Only the back pointers are cleared; the targets are not released here, so RemoveAll has to
    // run first if they are to end with the list. A target that another list has added since names
    // that list and is left alone.
    for (CRNTarget* pTarget : m_listTargets)
    {
        if (pTarget != nullptr && pTarget->m_pTargetList == this)
            pTarget->m_pTargetList = nullptr;
    }
}

CRNTarget* CRNTargetList::Add(CRNTarget* pObject)
{
    static const char* const kSignature = "CRNTarget* CRNTargetList::Add(CRNTarget* pObject)";
    RNLogFunctionIn(RN_MODULE_TARGETLIST, RN_THIS_FILE, __LINE__, kSignature);
    try
    {
        if (pObject != nullptr)
        {
            // The entry goes in before the back pointer is set, so a failed allocation leaves the
            // target naming its former list. A null is not stored and comes straight back.
            m_listTargets.push_back(pObject);
            pObject->m_pTargetList = this;
        }
    }
    RN_CATCH_TRANSLATE(RN_MODULE_TARGETLIST)
    RNLogFunctionOut(RN_MODULE_TARGETLIST, RN_THIS_FILE, __LINE__, kSignature);
    return pObject;
}

void CRNTargetList::releaseTaken(const std::list<CRNTarget*>& taken)
{
    // Remembers the addresses already handled, so a target listed twice is released once: A, B, A
    // releases A, then B. The check compares the pointer alone and never reads a target that is
    // already gone.
    std::unordered_set<CRNTarget*> released;
    ERNException* pFirst = nullptr;
    for (CRNTarget* pTarget : taken)
    {
        if (pTarget == nullptr || !released.insert(pTarget).second)
            continue;
        try
        {
            pTarget->Release(true);
        }
        catch (ERNException* e)
        {
            // The others are released all the same; the first failure is reported.
            if (pFirst == nullptr)
                pFirst = e;
            else
                e->Destroy();
        }
    }
    // Raised only when the whole list has been gone through, so one failing target does not keep
    // the rest alive.
    if (pFirst != nullptr)
        throw pFirst;
}

void CRNTargetList::RemoveAll()
{
    static const char* const kSignature = "void CRNTargetList::RemoveAll()";
    RNLogFunctionIn(RN_MODULE_TARGETLIST, RN_THIS_FILE, __LINE__, kSignature);
    try
    {
        std::list<CRNTarget*> taken;
        {
            CRNThreadLock lock(&m_syncObject);
            if (!lock.Lock())
                return;
            // The swap empties the list in one step that cannot fail; from here on other threads
            // see no entries, and this call alone holds the taken ones.
            taken.swap(m_listTargets);
            for (CRNTarget* pTarget : taken)
            {
                if (pTarget != nullptr && pTarget->m_pTargetList == this)
                    pTarget->m_pTargetList = nullptr;
            }
        }
        // Runs after the lock's scope has closed, so the deletions do not hold up other users of
        // the list.
        releaseTaken(taken);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_TARGETLIST)
    RNLogFunctionOut(RN_MODULE_TARGETLIST, RN_THIS_FILE, __LINE__, kSignature);
}

void CRNTargetList::RemoveAt(CRNTarget* pTarget, bool bDestroyTarget)
{
    static const char* const kSignature = "void CRNTargetList::RemoveAt(CRNTarget* pTarget, bool bDestroyTarget)";
    RNLogFunctionIn(RN_MODULE_TARGETLIST, RN_THIS_FILE, __LINE__, kSignature);
    try
    {
        bool bFound = false;
        {
            CRNThreadLock lock(&m_syncObject);
            if (!lock.Lock())
                return;
            // Only the first entry is taken out. With A, B, A, removing A leaves B, A, and the
            // second search finds A still listed, so its back pointer stays.
            std::list<CRNTarget*>::iterator found = std::find(m_listTargets.begin(), m_listTargets.end(), pTarget);
            if (found != m_listTargets.end())
            {
                bFound = true;
                m_listTargets.erase(found);
                const bool bStillListed =
                    std::find(m_listTargets.begin(), m_listTargets.end(), pTarget) != m_listTargets.end();
                if (pTarget != nullptr && !bStillListed && pTarget->m_pTargetList == this)
                    pTarget->m_pTargetList = nullptr;
            }
        }
        // A target that was not found is never released, so a pointer that does not belong to this
        // list does no harm to its target.
        if (bFound && bDestroyTarget && pTarget != nullptr)
            pTarget->Release(true);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_TARGETLIST)
    RNLogFunctionOut(RN_MODULE_TARGETLIST, RN_THIS_FILE, __LINE__, kSignature);
}

CRNTarget* CRNTargetList::MargeOrAddTarget(CRNTarget* pSrcTarget, bool& bMarge)
{
    static const char* const kSignature =
        "CRNTarget* CRNTargetList::MargeOrAddTarget(CRNTarget* pSrcTarget, bool& bMarge)";
    RNLogFunctionIn(RN_MODULE_TARGETLIST, RN_THIS_FILE, __LINE__, kSignature);
    CRNTarget* pResult = nullptr;
    try
    {
        if (pSrcTarget == nullptr)
        {
            RNLogFunctionOut(RN_MODULE_TARGETLIST, RN_THIS_FILE, __LINE__, kSignature);
            return nullptr;
        }
        // Held from the search to the add: otherwise two threads bringing the same device could
        // both find no match and both add it.
        CRNThreadLock lock(&m_syncObject);
        if (!lock.Lock())
            return nullptr;
        CRNModuleController* pController = GetModuleController();
        if (pController == nullptr)
            throw new ERNNullObjectException(RN_MODULE_TARGETLIST, RN_THIS_FILE, __LINE__);
        // With no conditions nothing can match, so the walk is skipped and every source is added
        // as a new target.
        if (pController->GetMargeConditionList()->GetCount() > 0)
        {
            for (CRNTargetIterator it = GetIterator(); !it.IsEnd(); it.Next())
            {
                CRNTarget* pCandidate = it.Get();
                // The source may itself be in this list and would then be compared with itself.
                if (pCandidate == pSrcTarget || pCandidate == nullptr)
                    continue;
                // The candidate is read and merged into under its own lock: module threads
                // and clients may use its property tree at the same time.
                CRNTargetLock candidateLock(pCandidate);
                if (GetModuleController()->GetMargeConditionList()->IsMatch(pSrcTarget, pCandidate))
                {
                    bMarge = true;
                    pResult = pCandidate;
                    // The earliest added match wins; later candidates are not looked at.
                    break;
                }
            }
        }
        if (pResult == nullptr)
        {
            // The list gets a copy of its own, so the source stays the caller's to release. Assign
            // brings over the property tree and user data but no credentials.
            CRNTarget* pNew = pController->CreateTarget();
            try
            {
                pNew->Assign(pSrcTarget);
                Add(pNew);
            }
            catch (...)
            {
                // The new target has no other holder yet and would leak; the rethrow hands the
                // error to the outer handler.
                pNew->Release(true);
                throw;
            }
            // Set only once the copy is in the list, so a failed add leaves the caller's flag
            // unchanged.
            bMarge = false;
            pResult = pNew;
        }
    }
    RN_CATCH_TRANSLATE(RN_MODULE_TARGETLIST)
    RNLogFunctionOut(RN_MODULE_TARGETLIST, RN_THIS_FILE, __LINE__, kSignature);
    return pResult;
}

int CRNTargetList::GetCount()
{
    CRNThreadLock lock(&m_syncObject);
    lock.Lock();
    // Counts entries, so a target added twice counts as two.
    return static_cast<int>(m_listTargets.size());
}

CRNTargetIterator CRNTargetList::GetIterator()
{
    // The iterator points into the live list, so the lock must be held for the whole walk, as
    // MargeOrAddTarget does.
    return CRNTargetIterator(&m_listTargets);
}

CRNTargetConstIterator CRNTargetList::GetConstIterator() const
{
    return CRNTargetConstIterator(&m_listTargets);
}

void CRNTargetList::Release()
{
    try
    {
        CRNModuleController* pController = GetModuleController();
        // A list cannot end without a controller: this raises an error and leaves the list as it
        // was.
        if (pController == nullptr)
            throw new ERNNullObjectException(RN_MODULE_TARGETLIST, RN_THIS_FILE, __LINE__);
        pController->DeleteTargetList(this);
    }
    RN_CATCH_TRANSLATE(RN_MODULE_TARGETLIST)
}

void CRNTargetList::onDelete() {}
