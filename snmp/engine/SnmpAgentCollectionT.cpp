// CSnmpAgentCollectionT: a peer list that deletes what it removes.
#include "SnmpAgentCollectionT.h"

#include <new>

// Owns clones of the peers handed to AddPeerCopy and deletes them on removal and destruction, so
// the caller's peer may go away at once.
CSnmpAgentCollectionT::~CSnmpAgentCollectionT()
{
    RemoveAll();
}

VorlResult CSnmpAgentCollectionT::AddPeerCopy(const CSnmpAgentImp* pPeer)
{
    if (pPeer == nullptr)
        return VORL_BAD_PARAMETER;
    CSnmpAgentImp* pCopy = new (std::nothrow) CSnmpAgentImp(*pPeer);
    if (pCopy == nullptr)
        return VORL_NO_RESOURCE;
    Add(pCopy);
    return VORL_OK;
}

void CSnmpAgentCollectionT::RemoveAt(int32_t nIndex)
{
    if (nIndex < 0 || nIndex >= GetCount())
        return;
    // The object goes before its pointer, because the base RemoveAt only erases the list position.
    delete m_items[static_cast<size_t>(nIndex)];
    TCCollection<CSnmpAgentImp*>::RemoveAt(nIndex);
}

void CSnmpAgentCollectionT::RemoveAll()
{
    for (CSnmpAgentImp* p : m_items)
        delete p;
    m_items.clear();
}
