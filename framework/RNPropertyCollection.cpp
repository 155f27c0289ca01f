// CRNPropertyCollection: children made through the property factory and ended through their Release.
#include "RNPropertyCollection.h"

#include "RNCMApi.h"
#include "RNCatch.h"
#include "RNModuleController.h"
#include "RNProperty.h"

// Ties a property node to its children: CreateObject makes a child below the owner and names it,
// DestroyObject ends it through its own Release, and the collection itself ends through the
// controller or, without one, by itself.
void TRNObjectCopy<CRNProperty>::Copy(CRNProperty& target, const CRNProperty& source)
{
    target.CopyFrom(const_cast<CRNProperty*>(&source));
}

CRNPropertyCollection::CRNPropertyCollection(CRNCMApi* pApi, CRNProperty* pOwner)
    : CRNApiObject(pApi), m_pOwner(pOwner)
{
}

CRNPropertyCollection::~CRNPropertyCollection() {}

void CRNPropertyCollection::Release()
{
    try
    {
        CRNModuleController* pController = GetModuleController();
        if (pController != nullptr)
        {
            pController->DeletePropertyCollection(this);
            return;
        }
        // Without a controller the order matters: the children go first, since the destructor
        // frees only the list and index, then onDelete runs while the object is still whole.
        RemoveAll();
        onDelete();
        delete this;
    }
    RN_CATCH_TRANSLATE(RN_MODULE_CMAPI)
}

void CRNPropertyCollection::onDelete() {}

CRNProperty* CRNPropertyCollection::CreateObject(RN_CONST_STR szName)
{
    CRNCMApi* pApi = GetApi();
    if (pApi == nullptr)
        return nullptr;
    // A null result is passed on to the caller unnamed.
    CRNProperty* pProperty = pApi->CreateProperty(m_pOwner);
    if (pProperty != nullptr)
        pProperty->SetName(szName);
    return pProperty;
}

void CRNPropertyCollection::DestroyObject(CRNProperty* pProperty)
{
    pProperty->Release();
}

CRNProperty* CRNPropertyCollection::GetOwner() const
{
    return m_pOwner;
}
