// IRNECMCallbackIF, the receiver of the device communication manager's reports.
#pragma once

#include "RNECMTypes.h"
#include "RNString.h"

#include <cstdint>

class CRNECMNIFInfo;

// Every report the manager originates arrives on its callback thread, one at a time. Each
// operation does nothing unless an implementer replaces it.
class IRNECMCallbackIF
{
public:
    // A NIF found by the probe is ready (its list information was read). bUpdateNIFInfo
    // is true when an earlier OnProbe of the same NIF reached the user.
    virtual void OnProbe(CRNECMNIFInfo* pNIFInfo, bool bUnicast, bool bUpdateNIFInfo) {}
    virtual void OnCheckUnicast(CRNECMNIFInfo* pNIFInfo, RNECM_RESULT eResult, bool bUnicast) {}
    virtual void OnGetListInfo(CRNECMNIFInfo* pNIFInfo, RNECM_RESULT eResult) {}
    virtual void OnGetDetail(CRNECMNIFInfo* pNIFInfo, RNECM_RESULT eResult) {}
    virtual void OnCheckPassword(CRNECMNIFInfo* pNIFInfo, RNECM_RESULT eResult) {}
    virtual void OnSetDetail(CRNECMNIFInfo* pNIFInfo, RNECM_RESULT eResult) {}
    virtual void OnFactReset(CRNECMNIFInfo* pNIFInfo, RNECM_RESULT eResult) {}
    virtual void OnRebootPolling(CRNECMNIFInfo* pNIFInfo, RNECM_RESULT eResult) {}
    virtual void OnGetStatus(CRNECMNIFInfo* pNIFInfo, RNECM_RESULT eResult) {}
    virtual void OnGetStatusZCL(CRNECMNIFInfo* pNIFInfo, RNECM_RESULT eResult) {}
    // Reserved: nothing calls it and no implementer replaces it.
    virtual void OnReserved(void* pValue, CRNString strText, int32_t nFirst, int32_t nSecond) {}
    virtual ~IRNECMCallbackIF() {}
};
