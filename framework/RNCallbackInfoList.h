// CRNCallbackInfoList, the owning first-in-first-out queue of callback records.
#pragma once

#include "RNCallbackInfo.h"
#include "TRNObjectList.h"

typedef TRNObjectListIterator<CRNCallbackInfo> CRNCallbackInfoIterator;
typedef TRNObjectListConstIterator<CRNCallbackInfo> CRNCallbackInfoConstIterator;

// Every use is made under the module controller's lock; the list holds none itself.
class CRNCallbackInfoList : public TRNObjectList<CRNCallbackInfo, CRNCallbackInfoIterator, CRNCallbackInfoConstIterator>
{
public:
    CRNCallbackInfoList();
    ~CRNCallbackInfoList() override;

    // A new record with the construction defaults; the inherited AddNew appends one.
    CRNCallbackInfo* CreateObject() override;
    // Removes and deletes, front to back, every record whose instance is pInstance, or
    // whose target is pTarget, or whose callback param is pCallbackParam (null keys take
    // no part); the others keep their order.
    virtual void RemoveMatching(CRNModuleInstance* pInstance, CRNTarget* pTarget, void* pCallbackParam);
    // Appends a ready record, which the list owns from now on.
    virtual void PushBack(CRNCallbackInfo* pInfo);
    // The front record taken out (the caller owns it), null when the list is empty.
    virtual CRNCallbackInfo* PopFront();
};
