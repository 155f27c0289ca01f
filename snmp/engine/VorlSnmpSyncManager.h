// CVorlSnmpSyncManager, the engine a host creates: each operation is one complete exchange
// on the caller's thread, with SNMPv3 discovery and time synchronisation when needed.
#pragma once

#include "VorlSnmpManager.h"

// Gives a host blocking SNMP operations on top of the base manager: a call comes back when the
// answer is in, the wait has failed or an argument was refused. In the one-agent operations pPeer
// is the caller's record of the agent and carries learnt SNMPv3 values from call to call. The Any
// operations gather agents and their answers in two collections instead. The class adds no fields,
// so sessions, callbacks and default retry values come from the base, and the transport has to be
// registered there before a request can go out.
class CVorlSnmpSyncManager : public CVorlSnmpManager
{
public:
    CVorlSnmpSyncManager();
    ~CVorlSnmpSyncManager();

    // pPeer is changed as well as read: it takes the address from pAddress, and for SNMPv3 a
    // missing engine ID or time is filled in. Passing the same record again spares those extra
    // exchanges. pList must not be empty and nMessageCount must not be 0.
    virtual VorlResult Get(int32_t nSession, const std::string* pAddress, CSnmpAgentImp* pPeer,
                           CVorlSessionParam* pParam, CVorlMibObjCollection* pList, int32_t nWaitMode,
                           int32_t nMessageCount, VorlRetryParam* pRetry);
    // pSet goes in with the request as its first list. For SNMPv3 it is emptied and then filled
    // with one answer list per new agent, *pTotalWait counts in milliseconds, and pPeers keeps the
    // entries it already had.
    virtual VorlResult GetAny(int32_t nSession, const std::string* pAddress, CSnmpAgentCollectionT* pPeers,
                              CVorlSessionParam* pParam, CMibObjCollectionSetT* pSet, int32_t nWaitMode,
                              int32_t nMessageCount, int32_t* pTotalWait, VorlRetryParam* pRetry);
    virtual VorlResult GetNext(int32_t nSession, const std::string* pAddress, CSnmpAgentImp* pPeer,
                               CVorlSessionParam* pParam, CVorlMibObjCollection* pList, int32_t nWaitMode,
                               int32_t nMessageCount, VorlRetryParam* pRetry);
    virtual VorlResult GetNextAny(int32_t nSession, const std::string* pAddress, CSnmpAgentCollectionT* pPeers,
                                  CVorlSessionParam* pParam, CMibObjCollectionSetT* pSet, int32_t nWaitMode,
                                  int32_t nMessageCount, int32_t* pTotalWait, VorlRetryParam* pRetry);
    // Takes two repetition values in place of a message count. Either may be 0, but a negative one
    // gives VORL_BAD_PARAMETER.
    virtual VorlResult GetBulk(int32_t nSession, const std::string* pAddress, CSnmpAgentImp* pPeer,
                               CVorlSessionParam* pParam, CVorlMibObjCollection* pList, int32_t nWaitMode,
                               int32_t nNonRepeaters, int32_t nMaxRepetitions, VorlRetryParam* pRetry);
    virtual VorlResult GetBulkAny(int32_t nSession, const std::string* pAddress, CSnmpAgentCollectionT* pPeers,
                                  CVorlSessionParam* pParam, CMibObjCollectionSetT* pSet, int32_t nWaitMode,
                                  int32_t nNonRepeaters, int32_t nMaxRepetitions, int32_t* pTotalWait,
                                  VorlRetryParam* pRetry);
    // Runs through the same exchange as the reads, so for SNMPv3 a Set with a blank peer record is
    // also preceded by discovery.
    virtual VorlResult Set(int32_t nSession, const std::string* pAddress, CSnmpAgentImp* pPeer,
                           CVorlSessionParam* pParam, CVorlMibObjCollection* pList, int32_t nWaitMode,
                           int32_t nMessageCount, VorlRetryParam* pRetry);
    // Not provided: answers 2 and does nothing.
    virtual VorlResult SetAny(int32_t nSession, const std::string* pAddress, CSnmpAgentCollectionT* pPeers,
                              CVorlSessionParam* pParam, CMibObjCollectionSetT* pSet, int32_t nWaitMode,
                              int32_t nMessageCount, int32_t* pTotalWait, VorlRetryParam* pRetry);
    // A missing transport gives VORL_NOT_READY without a log record here, while the other
    // one-agent operations log it.
    virtual VorlResult Walk(int32_t nSession, const std::string* pAddress, CSnmpAgentImp* pPeer,
                            CVorlSessionParam* pParam, CVorlMibObjCollection* pList, int32_t nWaitMode,
                            VorlRetryParam* pRetry);

    // The asynchronous operations of the base stay reachable beside these.
    using CVorlSnmpManager::Get;
    using CVorlSnmpManager::GetBulk;
    using CVorlSnmpManager::GetNext;
    using CVorlSnmpManager::Set;
    using CVorlSnmpManager::Walk;

protected:
    // Request kinds of the Any operations: 1 Get, 2 GetNext, 3 GetBulk.
    VorlResult anyCommon(int32_t nKind, int32_t nSession, const std::string* pAddress, CSnmpAgentCollectionT* pPeers,
                         CVorlSessionParam* pParam, CMibObjCollectionSetT* pSet, int32_t nWaitMode,
                         int32_t* pTotalWait, VorlRetryParam* pRetry, int32_t nMessageCount, int32_t nNonRepeaters,
                         int32_t nMaxRepetitions);

private:
    // The one-agent exchange shared by Get, GetNext, GetBulk, Set and Walk.
    VorlResult exchange(int32_t nKind, const char* szLabel, int32_t nSession, const std::string* pAddress,
                        CSnmpAgentImp* pPeer, CVorlSessionParam* pParam, CVorlMibObjCollection* pList,
                        int32_t nWaitMode, int32_t nMessageCount, int32_t nNonRepeaters, int32_t nMaxRepetitions,
                        VorlRetryParam* pRetry);
    // Takes the kinds 1 to 3. It sends and waits itself for versions other than SNMPv3, leaves
    // SNMPv3 to anyCommon and logs the failures that come back from it.
    VorlResult anyExchange(int32_t nKind, const char* szLabel, int32_t nSession, const std::string* pAddress,
                           CSnmpAgentCollectionT* pPeers, CVorlSessionParam* pParam, CMibObjCollectionSetT* pSet,
                           int32_t nWaitMode, int32_t nMessageCount, int32_t nNonRepeaters, int32_t nMaxRepetitions,
                           int32_t* pTotalWait, VorlRetryParam* pRetry);
    // Sends the request of an Any operation's kind with the list to the address.
    VorlResult sendKind(int32_t nKind, int32_t nSession, const std::string* pAddress, CSnmpAgentImp* pPeer,
                        CVorlSessionParam* pParam, CVorlMibObjCollection* pList, int32_t nMessageCount,
                        int32_t nNonRepeaters, int32_t nMaxRepetitions);
    // The caller's peer record takes the engine ID, boots and time a wait learnt.
    static void takeLearnt(CSnmpAgentImp* pPeer, const CSnmpAgentImp* pLearnt);
};
