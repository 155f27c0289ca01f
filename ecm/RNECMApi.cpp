// CRNECMApi: the owner word and the purge of a target's queued callbacks.
#include "RNECMApi.h"

#include "RNModuleController.h"

CRNECMApi::CRNECMApi() : m_pOwner(nullptr) {}

CRNECMApi::~CRNECMApi() {}

void CRNECMApi::SetOwner(CRNECM* pOwner)
{
    m_pOwner = pOwner;
}

CRNECM* CRNECMApi::GetOwner()
{
    return m_pOwner;
}

void CRNECMApi::RemoveTargetCallbacks(CRNTarget* pTarget)
{
    GetModuleController()->RemoveCallbackInfo(nullptr, pTarget, nullptr);
}
