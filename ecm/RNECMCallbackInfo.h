// CRNECMCallbackInfo, the queued completion of a NIF command, which carries its own result.
#pragma once

#include "RNCallbackInfo.h"
#include "RNECMTypes.h"

// A user callback record that keeps the command's result and the NIF's unicast flag as
// they were when the command ended: a command started before the record is delivered
// changes the NIF, not what this record reports.
class CRNECMCallbackInfo : public CRNCallbackInfo
{
public:
    CRNECMCallbackInfo(RNECM_RESULT eResult, bool bUnicast);
    ~CRNECMCallbackInfo() override;

    virtual RNECM_RESULT GetResult() const;
    virtual bool IsUnicast() const;

private:
    RNECM_RESULT m_eResult;
    bool m_bUnicast;
};
