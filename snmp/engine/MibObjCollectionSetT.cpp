// CMibObjCollectionSetT: a list of request records that deletes what it removes.
#include "MibObjCollectionSetT.h"

#include <new>

// Holds its own copies of request records: AddCopy clones the given record, which stays with the
// caller, and RemoveAt, RemoveAll and the destructor delete the clones.
CMibObjCollectionSetT::~CMibObjCollectionSetT()
{
    RemoveAll();
}

VorlResult CMibObjCollectionSetT::AddCopy(const CVorlMibObjCollection* pRecord)
{
    if (pRecord == nullptr)
        return VORL_BAD_PARAMETER;
    CVorlMibObjCollection* pCopy = new (std::nothrow) CVorlMibObjCollection();
    if (pCopy == nullptr)
        return VORL_NO_RESOURCE;
    pCopy->Assign(*pRecord);
    Add(pCopy);
    return VORL_OK;
}

void CMibObjCollectionSetT::RemoveAt(int32_t nIndex)
{
    if (nIndex < 0 || nIndex >= GetCount())
        return;
    // Deleted first, since the base call drops the pointer and moves later records down by one.
    delete m_items[static_cast<size_t>(nIndex)];
    TCCollection<CVorlMibObjCollection*>::RemoveAt(nIndex);
}

void CMibObjCollectionSetT::RemoveAll()
{
    for (CVorlMibObjCollection* p : m_items)
        delete p;
    m_items.clear();
}
