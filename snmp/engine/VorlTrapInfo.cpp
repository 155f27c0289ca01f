// VorlTrapInfo: setters of the trap record.
#include "VorlTrapInfo.h"

// Stores the trap's fields one by one, with no range check and no check of one field against
// another. Setters of numbers cannot fail, while the two that take pointers refuse null.
VorlTrapInfo::VorlTrapInfo()
    : m_nState(0), m_nVersion(0), m_nPduType(0), m_nGenericTrap(0), m_nSpecificTrap(0), m_nTimeStamp(0)
{
}

VorlResult VorlTrapInfo::SetState(int32_t nState)
{
    m_nState = nState;
    return VORL_OK;
}

VorlResult VorlTrapInfo::SetVersion(int32_t nVersion)
{
    m_nVersion = nVersion;
    return VORL_OK;
}

VorlResult VorlTrapInfo::SetPduType(int32_t nPduType)
{
    m_nPduType = nPduType;
    return VORL_OK;
}

VorlResult VorlTrapInfo::SetEnterprise(const std::string* pEnterprise)
{
    // A refused null leaves the enterprise stored earlier in place.
    if (pEnterprise == nullptr)
        return VORL_BAD_PARAMETER;
    m_strEnterprise = *pEnterprise;
    return VORL_OK;
}

VorlResult VorlTrapInfo::SetAgentAddress(const VorlBytes* pAddress)
{
    if (pAddress == nullptr)
        return VORL_BAD_PARAMETER;
    // The result is that of Assign, not a fixed VORL_OK as in the other setters.
    return m_agentAddress.Assign(*pAddress);
}

VorlResult VorlTrapInfo::SetGenericTrap(int32_t nValue)
{
    m_nGenericTrap = nValue;
    return VORL_OK;
}

VorlResult VorlTrapInfo::SetSpecificTrap(int32_t nValue)
{
    m_nSpecificTrap = nValue;
    return VORL_OK;
}

VorlResult VorlTrapInfo::SetTimeStamp(int32_t nValue)
{
    m_nTimeStamp = nValue;
    return VORL_OK;
}
