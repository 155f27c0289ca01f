// CRNECMApi, the framework API object of a device communication manager, which knows its manager.
#pragma once

#include "RNCMApi.h"

class CRNECM;
class CRNTarget;

class CRNECMApi : public CRNCMApi
{
public:
    CRNECMApi();
    ~CRNECMApi() override;

    // The manager whose factories the framework's target and list factories serve.
    virtual void SetOwner(CRNECM* pOwner);
    virtual CRNECM* GetOwner();
    // Removes every queued callback record that names the target and blocks new ones
    // until the target is deleted.
    virtual void RemoveTargetCallbacks(CRNTarget* pTarget);

private:
    CRNECM* m_pOwner;
};
