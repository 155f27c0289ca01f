// CSnmpAgentImp: copies keep the original's time stamp.
#include "SnmpAgentImp.h"

CSnmpAgentImp::CSnmpAgentImp(const CSnmpAgentImp& other) : CSnmpAgent()
{
    Assign(&other);
}

CSnmpAgentImp& CSnmpAgentImp::operator=(const CSnmpAgentImp& other)
{
    Assign(&other);
    return *this;
}

void CSnmpAgentImp::Assign(const CSnmpAgentImp* pOther)
{
    if (pOther == nullptr || pOther == this)
        return;
    SetAddress(&pOther->GetAddress());
    m_v3.SetEngineId(&pOther->m_v3.GetEngineId());
    m_v3.SetBootsTimeStamp(pOther->GetBoots(), pOther->GetTime(), pOther->GetTimeStamp());
}
