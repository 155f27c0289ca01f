// The function types of the four object factories and the framework's default functions.
#pragma once

class CRNCMApi;
class CRNProperty;
class CRNPropertyCollection;
class CRNTarget;
class CRNTargetList;

// Plain functions called with the controller's owning api first. A create function
// answers a new object of the kind or of a class derived from it, or null; a delete
// function disposes of the object it is given. Both run on whatever thread calls the
// controller, module receive threads included.
typedef CRNTarget* (*RNCM_CREATE_TARGET_FUNC)(CRNCMApi* pApi);
typedef void (*RNCM_DELETE_TARGET_FUNC)(CRNCMApi* pApi, CRNTarget* pTarget);
typedef CRNTargetList* (*RNCM_CREATE_TARGETLIST_FUNC)(CRNCMApi* pApi);
typedef void (*RNCM_DELETE_TARGETLIST_FUNC)(CRNCMApi* pApi, CRNTargetList* pTargetList);
typedef CRNProperty* (*RNCM_CREATE_PROPERTY_FUNC)(CRNCMApi* pApi, CRNProperty* pParent);
typedef void (*RNCM_DELETE_PROPERTY_FUNC)(CRNCMApi* pApi, CRNProperty* pProperty);
typedef CRNPropertyCollection* (*RNCM_CREATE_PROPERTYCOLLECTION_FUNC)(CRNCMApi* pApi, CRNProperty* pOwner);
typedef void (*RNCM_DELETE_PROPERTYCOLLECTION_FUNC)(CRNCMApi* pApi, CRNPropertyCollection* pCollection);

// The base classes constructed with the api (and the parent or owner); null when memory is exhausted.
CRNTarget* RNCMCreateTargetDefault(CRNCMApi* pApi);
CRNTargetList* RNCMCreateTargetListDefault(CRNCMApi* pApi);
CRNProperty* RNCMCreatePropertyDefault(CRNCMApi* pApi, CRNProperty* pParent);
CRNPropertyCollection* RNCMCreatePropertyCollectionDefault(CRNCMApi* pApi, CRNProperty* pOwner);
// One default delete for the four kinds: the object's virtual destructor; null is ignored.
void RNCMDeleteObjectDefault(CRNCMApi* pApi, CRNTarget* pObject);
void RNCMDeleteObjectDefault(CRNCMApi* pApi, CRNTargetList* pObject);
void RNCMDeleteObjectDefault(CRNCMApi* pApi, CRNProperty* pObject);
void RNCMDeleteObjectDefault(CRNCMApi* pApi, CRNPropertyCollection* pObject);
