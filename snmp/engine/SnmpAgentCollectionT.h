// CSnmpAgentCollectionT, an owning list of peer records.
#pragma once

#include "CCollection.h"
#include "SnmpAgentImp.h"

// The peers that answered an any-agent request, parallel to its set of records.
class CSnmpAgentCollectionT : public TCCollection<CSnmpAgentImp*>
{
public:
    CSnmpAgentCollectionT() {}
    CSnmpAgentCollectionT(const CSnmpAgentCollectionT&) = delete;
    CSnmpAgentCollectionT& operator=(const CSnmpAgentCollectionT&) = delete;
    ~CSnmpAgentCollectionT() override;

    VorlResult AddPeerCopy(const CSnmpAgentImp* pPeer);
    CSnmpAgentImp* GetPeer(int32_t nIndex) const { return GetAt(nIndex); }
    void RemoveAt(int32_t nIndex) override;
    void RemoveAll();
};
