// The framework's default create and delete functions of targets, target lists, properties and collections.
#include "RNCMFactory.h"

#include "RNProperty.h"
#include "RNPropertyCollection.h"
#include "RNTarget.h"
#include "RNTargetList.h"

#include <new>

// Supplies the default functions that create and delete the framework's four object kinds. With
// nothrow a failed allocation gives null, but an exception thrown by a constructor still gets out.
CRNTarget* RNCMCreateTargetDefault(CRNCMApi* pApi)
{
    return new (std::nothrow) CRNTarget(pApi);
}

CRNTargetList* RNCMCreateTargetListDefault(CRNCMApi* pApi)
{
    return new (std::nothrow) CRNTargetList(pApi);
}

CRNProperty* RNCMCreatePropertyDefault(CRNCMApi* pApi, CRNProperty* pParent)
{
    return new (std::nothrow) CRNProperty(pApi, pParent);
}

CRNPropertyCollection* RNCMCreatePropertyCollectionDefault(CRNCMApi* pApi, CRNProperty* pOwner)
{
    return new (std::nothrow) CRNPropertyCollection(pApi, pOwner);
}

// pApi is unused and there only to match the delete function type. That type also picks the
// overload when the address of this name is taken.
void RNCMDeleteObjectDefault(CRNCMApi* pApi, CRNTarget* pObject)
{
    delete pObject;
}

void RNCMDeleteObjectDefault(CRNCMApi* pApi, CRNTargetList* pObject)
{
    delete pObject;
}

void RNCMDeleteObjectDefault(CRNCMApi* pApi, CRNProperty* pObject)
{
    delete pObject;
}

void RNCMDeleteObjectDefault(CRNCMApi* pApi, CRNPropertyCollection* pObject)
{
    delete pObject;
}
