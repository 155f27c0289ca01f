// CMibObj_CollectionT: variables of a request and their per-variable bookkeeping.
#include "MibObj_CollectionT.h"

#include <new>

// Holds the variables of a request in m_items and, at the same index, their ids, answered flag and
// split count in four lists. AddCopy adds a variable only; its entry comes from AppendIds, so the
// caller keeps the two in step. The four lists are lengthened, shortened and cleared together,
// which lets a bound taken from one serve for another. Updates by request or message id start at
// the first match and stop at the first different id, so entries of one id must be adjacent.
CMibObj_CollectionT::CMibObj_CollectionT() : m_pPeer(nullptr), m_pSession(nullptr)
{
}

// Starting from the empty state gives Assign null pointers to delete instead of undefined ones.
CMibObj_CollectionT::CMibObj_CollectionT(const CMibObj_CollectionT& other) : CMibObj_CollectionT()
{
    Assign(other);
}

CMibObj_CollectionT& CMibObj_CollectionT::operator=(const CMibObj_CollectionT& other)
{
    Assign(other);
    return *this;
}

CMibObj_CollectionT::~CMibObj_CollectionT()
{
    for (CVorlMibObj* p : m_items)
        delete p;
    m_items.clear();
    delete m_pPeer;
    delete m_pSession;
}

VorlResult CMibObj_CollectionT::AddCopy(const CVorlMibObj* pVariable)
{
    if (pVariable == nullptr)
        return VORL_BAD_PARAMETER;
    CVorlMibObj* pCopy = new (std::nothrow) CVorlMibObj(*pVariable);
    if (pCopy == nullptr)
        return VORL_NO_RESOURCE;
    Add(pCopy);
    return VORL_OK;
}

void CMibObj_CollectionT::RemoveVariable(int32_t nIndex)
{
    if (nIndex < 0 || nIndex >= GetCount())
        return;
    // The inherited RemoveAt only drops the pointer, so the variable is deleted here first.
    // RemoveEntry checks its own range, as the variable may have no entry yet.
    delete m_items[static_cast<size_t>(nIndex)];
    RemoveAt(nIndex);
    RemoveEntry(nIndex);
}

void CMibObj_CollectionT::RemoveAll()
{
    // Taking index 0 each time removes a variable together with its entry. Entries beyond the
    // number of variables stay until ClearIds.
    while (GetCount() > 0)
        RemoveVariable(0);
}

void CMibObj_CollectionT::RemoveEntry(int32_t nIndex)
{
    // GetIdCount looks at the request ids only; the check covers all four lists because they have
    // equal length.
    if (nIndex < 0 || nIndex >= GetIdCount())
        return;
    m_requestIds.erase(m_requestIds.begin() + nIndex);
    m_messageIds.erase(m_messageIds.begin() + nIndex);
    m_answered.erase(m_answered.begin() + nIndex);
    m_splitCounts.erase(m_splitCounts.begin() + nIndex);
}

void CMibObj_CollectionT::SetPeer(const CSnmpAgentImp* pPeer)
{
    // Null keeps the present copy, and passing the record's own peer back changes nothing.
    if (pPeer == nullptr || pPeer == m_pPeer)
        return;
    // Copied before the old peer is deleted, so the old one survives if the copy throws.
    CSnmpAgentImp* pCopy = new CSnmpAgentImp(*pPeer);
    delete m_pPeer;
    m_pPeer = pCopy;
}

void CMibObj_CollectionT::SetSession(const CVorlSessionParam* pSession)
{
    if (pSession == nullptr || pSession == m_pSession)
        return;
    CVorlSessionParam* pCopy = nullptr;
    int32_t nVersion = pSession->GetVersion();
    // A session of another version is not copied: the present copy is deleted and the record has
    // none. A null argument, in contrast, keeps the present copy.
    if (nVersion == VORL_VERSION_1 || nVersion == VORL_VERSION_2C || nVersion == VORL_VERSION_3)
        pCopy = new CVorlSessionParam(*pSession);
    delete m_pSession;
    m_pSession = pCopy;
}

void CMibObj_CollectionT::SetDescriptor(const VorlRequestInfo* pDescriptor)
{
    if (pDescriptor != nullptr)
        m_descriptor = *pDescriptor;
}

void CMibObj_CollectionT::AppendIds(int32_t nRequestId, int32_t nMessageId, int32_t nCount)
{
    // Each variable of a message gets the same pair of ids: request 7 with a count of 3 appends 7,
    // 7, 7, all unanswered and with split count 0. A count of 0 or less appends nothing.
    for (int32_t i = 0; i < nCount; ++i)
    {
        m_requestIds.push_back(nRequestId);
        m_messageIds.push_back(nMessageId);
        m_answered.push_back(0);
        m_splitCounts.push_back(0);
    }
}

void CMibObj_CollectionT::Assign(const CMibObj_CollectionT& other)
{
    // Without this check the peer, session and variables would be deleted before being copied from
    // themselves.
    if (this == &other)
        return;
    delete m_pPeer;
    m_pPeer = other.m_pPeer != nullptr ? new CSnmpAgentImp(*other.m_pPeer) : nullptr;
    delete m_pSession;
    m_pSession = other.m_pSession != nullptr ? new CVorlSessionParam(*other.m_pSession) : nullptr;
    for (CVorlMibObj* p : m_items)
        delete p;
    m_items.clear();
    m_items.reserve(other.m_items.size());
    for (const CVorlMibObj* p : other.m_items)
        m_items.push_back(new CVorlMibObj(*p));
    m_requestIds = other.m_requestIds;
    m_messageIds = other.m_messageIds;
    m_answered = other.m_answered;
    m_splitCounts = other.m_splitCounts;
    m_descriptor = other.m_descriptor;
}

void CMibObj_CollectionT::ClearIds()
{
    m_requestIds.clear();
    m_messageIds.clear();
    m_answered.clear();
    m_splitCounts.clear();
}

namespace
{
// Returns nDefault for an index outside the list, including the -1 that find gives for an unknown
// id.
int32_t at(const std::vector<int32_t>& list, int32_t nIndex, int32_t nDefault)
{
    return nIndex >= 0 && nIndex < static_cast<int32_t>(list.size()) ? list[static_cast<size_t>(nIndex)] : nDefault;
}

// Replaces an existing entry and returns 0, or returns -1 outside the list; it does not lengthen
// it.
int32_t put(std::vector<int32_t>& list, int32_t nIndex, int32_t nValue)
{
    if (nIndex < 0 || nIndex >= static_cast<int32_t>(list.size()))
        return -1;
    list[static_cast<size_t>(nIndex)] = nValue;
    return 0;
}

int32_t find(const std::vector<int32_t>& list, int32_t nValue)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == nValue)
            return static_cast<int32_t>(i);
    return -1;
}
}

int32_t CMibObj_CollectionT::RequestIdAt(int32_t nIndex) const
{
    return at(m_requestIds, nIndex, -1);
}

int32_t CMibObj_CollectionT::SetRequestIdAt(int32_t nIndex, int32_t nValue)
{
    return put(m_requestIds, nIndex, nValue);
}

int32_t CMibObj_CollectionT::MessageIdAt(int32_t nIndex) const
{
    return at(m_messageIds, nIndex, -1);
}

int32_t CMibObj_CollectionT::SetMessageIdAt(int32_t nIndex, int32_t nValue)
{
    return put(m_messageIds, nIndex, nValue);
}

int32_t CMibObj_CollectionT::AnsweredAt(int32_t nIndex) const
{
    // A missing entry reads as unanswered (0), while the id and split count getters give -1.
    return at(m_answered, nIndex, 0);
}

void CMibObj_CollectionT::SetAnsweredAt(int32_t nIndex, int32_t nValue)
{
    put(m_answered, nIndex, nValue);
}

int32_t CMibObj_CollectionT::SplitCountAt(int32_t nIndex) const
{
    return at(m_splitCounts, nIndex, -1);
}

int32_t CMibObj_CollectionT::FindRequestId(int32_t nRequestId) const
{
    return find(m_requestIds, nRequestId);
}

int32_t CMibObj_CollectionT::FindMessageId(int32_t nMessageId) const
{
    return find(m_messageIds, nMessageId);
}

int32_t CMibObj_CollectionT::AnsweredOfRequest(int32_t nRequestId) const
{
    // The first entry speaks for the whole request. An unknown id passes -1 as the index and so
    // gives -1, distinct from the flag 0.
    return at(m_answered, FindRequestId(nRequestId), -1);
}

int32_t CMibObj_CollectionT::SplitCountOfRequest(int32_t nRequestId) const
{
    return at(m_splitCounts, FindRequestId(nRequestId), -1);
}

void CMibObj_CollectionT::SetAnsweredOfRequest(int32_t nRequestId, int32_t nValue)
{
    int32_t i = FindRequestId(nRequestId);
    if (i < 0)
        return;
    // With ids 5, 7, 7, 9, request 7 sets entries 1 and 2 and stops at 9. With 7, 9, 7 only the
    // first would be set.
    for (size_t k = static_cast<size_t>(i); k < m_requestIds.size() && m_requestIds[k] == nRequestId; ++k)
        m_answered[k] = nValue;
}

void CMibObj_CollectionT::IncrementSplitCount(int32_t nRequestId)
{
    int32_t i = FindRequestId(nRequestId);
    if (i < 0)
        return;
    // Raised on the whole run, so the count stays the same whichever of the request's entries is
    // read.
    for (size_t k = static_cast<size_t>(i); k < m_requestIds.size() && m_requestIds[k] == nRequestId; ++k)
        ++m_splitCounts[k];
}

void CMibObj_CollectionT::SetAnsweredOfMessage(int32_t nMessageId, int32_t nValue)
{
    int32_t i = FindMessageId(nMessageId);
    if (i < 0)
        return;
    for (size_t k = static_cast<size_t>(i); k < m_messageIds.size() && m_messageIds[k] == nMessageId; ++k)
        m_answered[k] = nValue;
}

int32_t CMibObj_CollectionT::AllAnswered() const
{
    // No entries gives -1, so an empty record does not pass for a finished one.
    if (m_answered.empty())
        return -1;
    for (int32_t n : m_answered)
        if (n != 1)
            return 0;
    return 1;
}
