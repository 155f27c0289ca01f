// CRNPropertyCollection, the name-keyed children of one property.
#pragma once

#include "RNApiObject.h"
#include "RNCMTypes.h"
#include "RNPropertyIterator.h"
#include "TRNStringKeyCollection.h"

class CRNProperty;

// Copying a property element (the collection's copy) copies the whole node with CopyFrom.
template <> struct TRNObjectCopy<CRNProperty>
{
    static void Copy(CRNProperty& target, const CRNProperty& source);
};

// Made and deleted only through the controller's property-collection factory. Children
// are created through the property factory with the owner as parent and end through
// their own Release.
class CRNPropertyCollection
    : public CRNApiObject,
      public TRNStringKeyCollection<CRNProperty, CRNPropertyIterator, CRNPropertyConstIterator>
{
public:
    CRNPropertyCollection(CRNCMApi* pApi, CRNProperty* pOwner);
    // Frees the list and the index only: Release empties the collection first.
    ~CRNPropertyCollection() override;

    // Hands the collection to the controller's DeletePropertyCollection.
    virtual void Release();
    virtual void onDelete();
    // A new child named szName, through the api's CreateProperty with the owner as parent.
    CRNProperty* CreateObject(RN_CONST_STR szName) override;
    // The child's own Release.
    void DestroyObject(CRNProperty* pProperty) override;
    CRNProperty* GetOwner() const;

private:
    CRNProperty* m_pOwner;
};
