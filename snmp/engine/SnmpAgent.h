// CSnmpAgent, the base of the peer records: the agent's address text as the host gives it.
#pragma once

#include <string>

#include "VorlResult.h"

class CSnmpAgent
{
public:
    CSnmpAgent() {}
    virtual ~CSnmpAgent() {}

    virtual VorlResult SetAddress(const std::string* pAddress)
    {
        if (pAddress == nullptr)
            return VORL_BAD_PARAMETER;
        m_strAddress = *pAddress;
        return VORL_OK;
    }
    virtual const std::string& GetAddress() const { return m_strAddress; }

private:
    std::string m_strAddress;
};

// The per-version peer kinds; only the SNMPv3 USM one adds data (Snmpv3UsmAgent.h).
class CSnmpv1Agent : public CSnmpAgent
{
};

class CSnmpv2Agent : public CSnmpAgent
{
};

class CSnmpv3Agent : public CSnmpAgent
{
};
