// CSnmpv3UsmAgent, what the engine learns of an SNMPv3 agent: engine ID, boots and time.
#pragma once

#include <cstdint>
#include <vector>

#include "SnmpAgent.h"
#include "VorlBytes.h"

class CSnmpv3UsmAgent : public CSnmpv3Agent
{
public:
    CSnmpv3UsmAgent();

    // Boots and time belong to an engine ID (RFC 3414 2.3): adopting another ID keeps what
    // was learnt of the one held, and coming back to an ID brings back what was learnt of
    // it; an ID of which nothing was learnt starts with boots and time -1 and no stamp.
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
    struct Notion
    {
        VorlBytes engineId;
        int32_t nBoots;
        int32_t nTime;
        int64_t nTimeStamp;
    };

    VorlBytes m_engineId;
    int32_t m_nBoots;
    int32_t m_nTime;
    int64_t m_nTimeStamp;
    // What was learnt of the engine IDs held before, each ID once.
    std::vector<Notion> m_known;
};
