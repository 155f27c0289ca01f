// CRNApiObject: the owning API object and the way to its module controller.
#include "RNApiObject.h"

#include "RNCMApi.h"

CRNApiObject::CRNApiObject(CRNCMApi* pApi) : m_pApi(pApi) {}

CRNApiObject::~CRNApiObject() {}

void CRNApiObject::SetApi(CRNCMApi* pApi)
{
    m_pApi = pApi;
}

CRNCMApi* CRNApiObject::GetApi() const
{
    return m_pApi;
}

CRNApiObject& CRNApiObject::CopyFrom(const CRNApiObject& other)
{
    m_pApi = other.m_pApi;
    return *this;
}

CRNModuleController* CRNApiObject::GetModuleController() const
{
    return m_pApi == nullptr ? nullptr : m_pApi->GetModuleController();
}
