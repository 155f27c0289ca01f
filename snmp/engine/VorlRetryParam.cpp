// VorlRetryParam: timeout and retries with their running values.
#include "VorlRetryParam.h"

// Keeps a configured timeout and retry count beside running copies, which both setters reset.
// consumeRetry counts the running copy down and refills it on giving up.
VorlRetryParam::VorlRetryParam() : VorlRetryParam(0, 0)
{
}

VorlRetryParam::VorlRetryParam(int32_t nTimeout, int32_t nRetries)
    : m_nTimeout(nTimeout), m_nRetries(nRetries), m_nCurrentTimeout(nTimeout), m_nRetriesLeft(nRetries)
{
}

void VorlRetryParam::CopyFrom(const VorlRetryParam* pOther)
{
    if (pOther == nullptr)
        Zero();
    else
        *this = *pOther;
}

void VorlRetryParam::Zero()
{
    m_nTimeout = m_nRetries = m_nCurrentTimeout = m_nRetriesLeft = 0;
}

void VorlRetryParam::SetTimeout(int32_t nTimeout)
{
    m_nTimeout = nTimeout;
    m_nCurrentTimeout = nTimeout;
}

void VorlRetryParam::SetRetries(int32_t nRetries)
{
    m_nRetries = nRetries;
    m_nRetriesLeft = nRetries;
}

bool VorlRetryParam::consumeRetry()
{
    // With 2 retries the calls return false, false, true, and the cycle starts over. With 0 the
    // first call returns true.
    if (m_nRetriesLeft > 0)
    {
        --m_nRetriesLeft;
        return false;
    }
    m_nRetriesLeft = m_nRetries;
    return true;
}
