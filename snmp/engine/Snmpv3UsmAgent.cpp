// CSnmpv3UsmAgent: engine ID, boots, time and the moment they were learnt, per engine ID.
#include "Snmpv3UsmAgent.h"

#include <ctime>
#include <utility>

namespace
{
// Engine IDs whose clocks are kept besides the one held. Only authenticated messages teach
// a clock, so that the list grows only as the agent really changes its engine ID; past
// this the clock learnt longest ago goes.
const size_t kKnownEngines = 16;
}

CSnmpv3UsmAgent::CSnmpv3UsmAgent() : m_nBoots(-1), m_nTime(-1), m_nTimeStamp(0)
{
}

VorlResult CSnmpv3UsmAgent::SetEngineId(const VorlBytes* pEngineId)
{
    if (pEngineId == nullptr)
        return VORL_BAD_PARAMETER;
    if (pEngineId->Equals(m_engineId))
        return VORL_OK;
    Notion next = {VorlBytes(), -1, -1, 0};
    VorlResult nResult = next.engineId.Assign(*pEngineId);
    if (nResult != VORL_OK)
        return nResult;
    for (size_t i = 0; i < m_known.size(); ++i)
        if (m_known[i].engineId.Equals(next.engineId))
        {
            next = std::move(m_known[i]);
            m_known.erase(m_known.begin() + static_cast<long>(i));
            break;
        }
    if (m_nTimeStamp != 0)
    {
        if (m_known.size() >= kKnownEngines)
        {
            size_t nOldest = 0;
            for (size_t i = 1; i < m_known.size(); ++i)
                if (m_known[i].nTimeStamp < m_known[nOldest].nTimeStamp)
                    nOldest = i;
            m_known.erase(m_known.begin() + static_cast<long>(nOldest));
        }
        m_known.push_back({std::move(m_engineId), m_nBoots, m_nTime, m_nTimeStamp});
    }
    m_engineId = std::move(next.engineId);
    SetBootsTimeStamp(next.nBoots, next.nTime, next.nTimeStamp);
    return VORL_OK;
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
