// CSnmpv3UsmAgent: engine ID, boots, time and the moment they were learnt.
#include "Snmpv3UsmAgent.h"

#include <ctime>

CSnmpv3UsmAgent::CSnmpv3UsmAgent() : m_nBoots(-1), m_nTime(-1), m_nTimeStamp(0)
{
}

VorlResult CSnmpv3UsmAgent::SetEngineId(const VorlBytes* pEngineId)
{
    if (pEngineId == nullptr)
        return VORL_BAD_PARAMETER;
    if (pEngineId->Equals(m_engineId))
        return VORL_OK;
    SetBootsTimeStamp(-1, -1, 0);
    return m_engineId.Assign(*pEngineId);
}

VorlResult CSnmpv3UsmAgent::SetBootsTime(int32_t nBoots, int32_t nTime)
{
    SetBootsTimeStamp(nBoots, nTime, static_cast<int64_t>(std::time(nullptr)));
    return VORL_OK;
}

void CSnmpv3UsmAgent::SetBootsTimeStamp(int32_t nBoots, int32_t nTime, int64_t nTimeStamp)
{
    m_nBoots = nBoots;
    m_nTime = nTime;
    m_nTimeStamp = nTimeStamp;
}
