// CSnmpv3UsmAgent, what the engine learns of an SNMPv3 agent: engine ID, boots and time.
#pragma once

#include <cstdint>

#include "SnmpAgent.h"
#include "VorlBytes.h"

class CSnmpv3UsmAgent : public CSnmpv3Agent
{
public:
    CSnmpv3UsmAgent();

    // Another engine ID than the one held drops boots and time with it: they were the old
    // engine's, and a new one's are learnt anew.
    VorlResult SetEngineId(const VorlBytes* pEngineId);
    // Stores boots and time, stamped with the current calendar time.
    VorlResult SetBootsTime(int32_t nBoots, int32_t nTime);
    // The same with the stamp given (the engine's clock, or a copy's stamp).
    void SetBootsTimeStamp(int32_t nBoots, int32_t nTime, int64_t nTimeStamp);
    const VorlBytes& GetEngineId() const { return m_engineId; }
    int32_t GetBoots() const { return m_nBoots; }
    int32_t GetTime() const { return m_nTime; }
    int64_t GetTimeStamp() const { return m_nTimeStamp; }

private:
    VorlBytes m_engineId;
    int32_t m_nBoots;
    int32_t m_nTime;
    int64_t m_nTimeStamp;
};
