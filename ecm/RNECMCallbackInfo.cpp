// CRNECMCallbackInfo: a completion record with its command's result.
#include "RNECMCallbackInfo.h"

// Marks itself as a user callback record when built, and afterwards just hands back the result and
// unicast flag it was given.
CRNECMCallbackInfo::CRNECMCallbackInfo(RNECM_RESULT eResult, bool bUnicast)
    : m_eResult(eResult), m_bUnicast(bUnicast)
{
    SetType(RNCM_CALLBACK_USER);
}

CRNECMCallbackInfo::~CRNECMCallbackInfo() {}

RNECM_RESULT CRNECMCallbackInfo::GetResult() const
{
    return m_eResult;
}

bool CRNECMCallbackInfo::IsUnicast() const
{
    return m_bUnicast;
}
