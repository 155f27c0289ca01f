// CRNECMNIFInfoFactory, the NIF factory that makes plain NIF records.
#pragma once

#include "RNECMNIFInfoFactoryIF.h"

class CRNECMNIFInfoFactory : public IRNECMNIFInfoFactoryIF
{
public:
    // A default-constructed record; ERNMemoryAllocException when none can be made.
    CRNECMNIFInfo* Create(CRNECM* pOwner) override;
    // Deletes the record; null is ignored.
    void Destroy(CRNECM* pOwner, CRNECMNIFInfo* pNIFInfo) override;
};
