// CRNECMProbeInstance, the probe session: one kept NIF per MAC address, ranked and merged answers.
#pragma once

#include "RNCMTypes.h"
#include "RNECMCallbackIF.h"
#include "RNFunctionListener.h"
#include "RNString.h"
#include "RNThreadSync.h"

#include <map>

class CRNECM;
class CRNECMNIFInfo;
class CRNECMNIFInfoList;
class CRNModuleInstance;

// Every probe answer arrives as a new NIF of the session's list; the first one of a MAC
// address is kept (and queried: CheckUnicast, then GetListInfo, then reported), a later
// one of the same or a higher rank is merged into the kept NIF, a lower one dropped, and
// the answer's own NIF is destroyed unless it is the one kept. Runs on the manager's
// callback thread. Lock order: m_syncNIFInfo before the framework's controller lock (NIFs
// are deleted under it) and before a kept NIF's lock; no NIF lock is held while it is taken.
class CRNECMProbeInstance : public IRNFunctionListener, public IRNECMCallbackIF
{
public:
    CRNECMProbeInstance();
    ~CRNECMProbeInstance() override;

    void OnProbe(CRNCMApi* pApi, CRNModuleInstance* pInstance, CRNTarget* pTarget,
                 CRNCallbackInfo* pInfo) override;
    // The manager's own probe report keeps its name beside the framework's.
    using IRNECMCallbackIF::OnProbe;

    virtual void Initialize(CRNECM* pRNECM, IRNECMCallbackIF* pCallbackIF);
    virtual void Terminate();
    virtual CRNECM* GetOwner();
    // Stops a running probe, drops every NIF and starts the framework's "Probe".
    virtual void StartProbe();
    // Stops the probe function; the NIFs found so far stay.
    virtual void StopProbe();
    virtual CRNECMNIFInfo* FindNIFInfo(RN_CONST_STR szMACAddress);
    virtual CRNECMNIFInfoList* GetNIFInfoList();
    // Releases every NIF of the list and empties the MAC index.
    virtual void ClearNIFList();
    virtual void DestroyNIFInfo(CRNECMNIFInfo* pNIFInfo);
    // The NIF that the answer of that probe function goes on with (null: drop it); bDrop
    // tells that it was merged into a NIF kept before.
    virtual CRNECMNIFInfo* probeFilteringForLANConnect(RN_CONST_STR szProbeName, CRNECMNIFInfo* pNIFInfo,
                                                       bool& bDrop);

    // The NIF completions of the session's own chain.
    void OnCheckUnicast(CRNECMNIFInfo* pNIFInfo, RNECM_RESULT eResult, bool bUnicast) override;
    void OnGetListInfo(CRNECMNIFInfo* pNIFInfo, RNECM_RESULT eResult) override;

    // The rank of a probe function by its instance name (0 for one the table lacks) and
    // its text in the trace.
    static int RankOf(const CRNString& strProbeName, const char** pszType);

    CRNECMProbeInstance(const CRNECMProbeInstance&) = delete;
    CRNECMProbeInstance& operator=(const CRNECMProbeInstance&) = delete;

private:
    // Destroys the answer's NIF through the framework; never throws.
    void reject(CRNTarget* pTarget);

    CRNECM* m_pOwnerRNECMInstance;
    IRNECMCallbackIF* m_pCallbackIF;
    CRNModuleInstance* m_pProbeModuleInstance;
    CRNECMNIFInfoList* m_pNIFInfoList;
    std::map<CRNString, CRNECMNIFInfo*> m_mapNIFInfo;
    CRNThreadSync m_syncNIFInfo;
};
