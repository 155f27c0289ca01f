// CSnmpAgentImp, the peer record the engine works with: address and SNMPv3 engine data.
#pragma once

#include "Snmpv3UsmAgent.h"

// Joins the inherited address with the SNMPv3 data in m_v3, which answers the engine ID, boots and
// time getters.
class CSnmpAgentImp : public CSnmpAgent
{
public:
    CSnmpAgentImp() {}
    CSnmpAgentImp(const CSnmpAgentImp& other);
    CSnmpAgentImp& operator=(const CSnmpAgentImp& other);

    // Both copy operations come here. Null or the object itself changes nothing; m_v1 and m_v2 are
    // not copied.
    void Assign(const CSnmpAgentImp* pOther);
    const VorlBytes& GetEngineId() const { return m_v3.GetEngineId(); }
    int32_t GetBoots() const { return m_v3.GetBoots(); }
    int32_t GetTime() const { return m_v3.GetTime(); }
    int64_t GetTimeStamp() const { return m_v3.GetTimeStamp(); }
    // Gives the held record itself, so changes act on this peer.
    CSnmpv3UsmAgent& Usm() { return m_v3; }
    const CSnmpv3UsmAgent& Usm() const { return m_v3; }

private:
    CSnmpv1Agent m_v1;
    CSnmpv2Agent m_v2;
    CSnmpv3UsmAgent m_v3;
};
