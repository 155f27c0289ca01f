// CMibObj_CollectionT, the record of one request: its variables with their request
// bookkeeping, copies of the peer record and the session parameters, and the descriptor.
#pragma once

#include <vector>

#include "CCollection.h"
#include "SnmpAgentImp.h"
#include "VorlMibObj.h"
#include "VorlRequestInfo.h"
#include "VorlSessionParam.h"

// Owns its variables, its peer copy and its session copy. Four lists run parallel to
// the variables: request id, message id, answered flag and split count.
class CMibObj_CollectionT : public TCCollection<CVorlMibObj*>
{
public:
    CMibObj_CollectionT();
    CMibObj_CollectionT(const CMibObj_CollectionT& other);
    CMibObj_CollectionT& operator=(const CMibObj_CollectionT& other);
    ~CMibObj_CollectionT() override;

    VorlResult AddCopy(const CVorlMibObj* pVariable);
    CVorlMibObj* GetVariable(int32_t nIndex) const { return GetAt(nIndex); }
    void RemoveVariable(int32_t nIndex);
    void RemoveAll();
    void RemoveEntry(int32_t nIndex);

    void SetPeer(const CSnmpAgentImp* pPeer);
    CSnmpAgentImp* GetPeer() const { return m_pPeer; }
    void SetSession(const CVorlSessionParam* pSession);
    CVorlSessionParam* GetSession() const { return m_pSession; }
    void SetDescriptor(const VorlRequestInfo* pDescriptor);
    VorlRequestInfo& Descriptor() { return m_descriptor; }
    const VorlRequestInfo& Descriptor() const { return m_descriptor; }

    void AppendIds(int32_t nRequestId, int32_t nMessageId, int32_t nCount);
    void Assign(const CMibObj_CollectionT& other);
    // Empties the four lists.
    void ClearIds();
    int32_t GetIdCount() const { return static_cast<int32_t>(m_requestIds.size()); }

    int32_t RequestIdAt(int32_t nIndex) const;
    int32_t SetRequestIdAt(int32_t nIndex, int32_t nValue);
    int32_t MessageIdAt(int32_t nIndex) const;
    int32_t SetMessageIdAt(int32_t nIndex, int32_t nValue);
    int32_t AnsweredAt(int32_t nIndex) const;
    void SetAnsweredAt(int32_t nIndex, int32_t nValue);
    int32_t SplitCountAt(int32_t nIndex) const;
    int32_t FindRequestId(int32_t nRequestId) const;
    int32_t FindMessageId(int32_t nMessageId) const;
    int32_t AnsweredOfRequest(int32_t nRequestId) const;
    int32_t SplitCountOfRequest(int32_t nRequestId) const;
    void SetAnsweredOfRequest(int32_t nRequestId, int32_t nValue);
    void IncrementSplitCount(int32_t nRequestId);
    // The same two for the run of entries that starts at the first entry of a message id.
    void SetAnsweredOfMessage(int32_t nMessageId, int32_t nValue);
    int32_t AllAnswered() const;

private:
    CSnmpAgentImp* m_pPeer;
    CVorlSessionParam* m_pSession;
    VorlRequestInfo m_descriptor;
    std::vector<int32_t> m_requestIds;
    std::vector<int32_t> m_messageIds;
    std::vector<int32_t> m_answered;
    std::vector<int32_t> m_splitCounts;
};

typedef CMibObj_CollectionT CVorlMibObjCollection;
