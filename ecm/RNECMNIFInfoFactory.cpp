// CRNECMNIFInfoFactory: plain NIF records made and deleted.
#include "RNECMNIFInfoFactory.h"

#include "RNECMNIFInfo.h"
#include "RNECMTypes.h"
#include "RNException.h"

#include <new>

// Makes NIF records with a non-throwing new, so that a failed allocation is reported as a thrown
// ERNMemoryAllocException pointer, and deletes them again without consulting pOwner.
CRNECMNIFInfo* CRNECMNIFInfoFactory::Create(CRNECM* pOwner)
{
    CRNECMNIFInfo* pNIFInfo = new (std::nothrow) CRNECMNIFInfo();
    if (pNIFInfo == nullptr)
        throw new ERNMemoryAllocException(RN_MODULE_RNECM, "RNECMNIFInfoFactory", __LINE__);
    return pNIFInfo;
}

void CRNECMNIFInfoFactory::Destroy(CRNECM* pOwner, CRNECMNIFInfo* pNIFInfo)
{
    delete pNIFInfo;
}
