// CSnmpAgentImp: copies keep the original's time stamps.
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
    // Engine ID, boots, time and stamp, and the clocks known of other engine IDs.
    m_v3 = pOther->m_v3;
}
