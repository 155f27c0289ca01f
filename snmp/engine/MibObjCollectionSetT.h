// CMibObjCollectionSetT, an owning list of request records.
#pragma once

#include "MibObj_CollectionT.h"

// Overrides RemoveAt so that removal through the base type deletes the record too.
class CMibObjCollectionSetT : public TCCollection<CVorlMibObjCollection*>
{
public:
    CMibObjCollectionSetT() {}
    // Copying would leave two lists deleting the same records.
    CMibObjCollectionSetT(const CMibObjCollectionSetT&) = delete;
    CMibObjCollectionSetT& operator=(const CMibObjCollectionSetT&) = delete;
    ~CMibObjCollectionSetT() override;

    VorlResult AddCopy(const CVorlMibObjCollection* pRecord);
    void RemoveAt(int32_t nIndex) override;
    void RemoveAll();
};
