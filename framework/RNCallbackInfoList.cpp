// CRNCallbackInfoList: appending, taking out and purging queued records.
#include "RNCallbackInfoList.h"

#include <new>

// Queues callback records in order of arrival and owns them until PopFront hands them out or
// RemoveMatching or the destructor deletes them.
CRNCallbackInfoList::CRNCallbackInfoList() {}

CRNCallbackInfoList::~CRNCallbackInfoList()
{
    RemoveAll();
}

CRNCallbackInfo* CRNCallbackInfoList::CreateObject()
{
    // The nothrow form gives null when the record's own memory cannot be had, so the result needs
    // a test.
    return new (std::nothrow) CRNCallbackInfo();
}

void CRNCallbackInfoList::RemoveMatching(CRNModuleInstance* pInstance, CRNTarget* pTarget, void* pCallbackParam)
{
    std::list<CRNCallbackInfo*>& records = entries();
    for (std::list<CRNCallbackInfo*>::iterator it = records.begin(); it != records.end();)
    {
        CRNCallbackInfo* pInfo = *it;
        // One matching key is enough, and with all three null nothing is removed.
        const bool bMatch = (pInstance != nullptr && pInfo->GetInstance() == pInstance) ||
                            (pTarget != nullptr && pInfo->GetTarget() == pTarget) ||
                            (pCallbackParam != nullptr && pInfo->GetCallbackParam() == pCallbackParam);
        if (!bMatch)
        {
            ++it;
            continue;
        }
        // Erasing first yields the next valid position, and the list never holds a deleted record.
        it = records.erase(it);
        delete pInfo;
    }
}

void CRNCallbackInfoList::PushBack(CRNCallbackInfo* pInfo)
{
    try
    {
        Add(pInfo);
    }
    catch (...)
    {
        // The list was handed the record: it must not outlive a failed append.
        delete pInfo;
        throw;
    }
}

CRNCallbackInfo* CRNCallbackInfoList::PopFront()
{
    std::list<CRNCallbackInfo*>& records = entries();
    if (records.empty())
        return nullptr;
    // From here the caller must delete the record.
    CRNCallbackInfo* pInfo = records.front();
    records.pop_front();
    return pInfo;
}
