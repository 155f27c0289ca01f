// VorlTrapInfo, the fields of a received SNMPv1 or SNMPv2 trap.
#pragma once

#include <cstdint>
#include <string>

#include "VorlBytes.h"

// Carries the fields of one trap from the code that fills it to the code that reads it. The
// numbers start at 0, so a 0 does not tell whether a field was ever set. Enterprise and agent
// address are returned as references into the object: they are valid while it lives and show
// whatever a later setter stores.
class VorlTrapInfo
{
public:
    VorlTrapInfo();

    VorlResult SetState(int32_t nState);
    VorlResult SetVersion(int32_t nVersion);
    VorlResult SetPduType(int32_t nPduType);
    VorlResult SetEnterprise(const std::string* pEnterprise);
    VorlResult SetAgentAddress(const VorlBytes* pAddress);
    VorlResult SetGenericTrap(int32_t nValue);
    VorlResult SetSpecificTrap(int32_t nValue);
    VorlResult SetTimeStamp(int32_t nValue);

    int32_t GetState() const { return m_nState; }
    int32_t GetVersion() const { return m_nVersion; }
    int32_t GetPduType() const { return m_nPduType; }
    const std::string& GetEnterprise() const { return m_strEnterprise; }
    const VorlBytes& GetAgentAddress() const { return m_agentAddress; }
    int32_t GetGenericTrap() const { return m_nGenericTrap; }
    int32_t GetSpecificTrap() const { return m_nSpecificTrap; }
    int32_t GetTimeStamp() const { return m_nTimeStamp; }

private:
    int32_t m_nState;
    int32_t m_nVersion;
    int32_t m_nPduType;
    std::string m_strEnterprise;
    VorlBytes m_agentAddress;
    int32_t m_nGenericTrap;
    int32_t m_nSpecificTrap;
    int32_t m_nTimeStamp;
};
