// CVorlSnmpSyncManager: complete exchanges with one agent, and with any agent that answers.
#include "VorlSnmpSyncManager.h"

#include "VorlTraceScope.h"

namespace
{
// Turns the base manager's separate send and wait into blocking operations. Apart from SetAny, the
// public operations just pick a request kind and pass it to exchange, for one known agent, or to
// anyExchange, for whoever answers. Both check the arguments and the transport, send through
// sendKind and then wait in the base class. SNMPv3 needs the agent's engine ID and time before the
// real request: exchange learns them in line into the caller's peer record, while anyCommon does
// it for several agents at once over a set of pending requests.
const char* const kFile = "CVorlSnmpSyncManager";

enum
{
    kGet = 1,
    kGetNext = 2,
    kGetBulk = 3,
    kSet = 4,
    kWalk = 5
};

// Names the base operation in the log when sendKind fails. Walk shares the default branch with
// unlisted numbers, as it does in sendKind, so text and call stay in step.
const char* sendFailure(int32_t nKind)
{
    switch (nKind)
    {
    case kGet: return " Return function error.:CVorlSnmpManager::Get()";
    case kGetNext: return " Return function error.:CVorlSnmpManager::GetNext()";
    case kGetBulk: return " Return function error.:CVorlSnmpManager::GetBulk()";
    case kSet: return " Return function error.:CVorlSnmpManager::Set()";
    default: return " Return function error.:CVorlSnmpManager::Walk()";
    }
}
}

CVorlSnmpSyncManager::CVorlSnmpSyncManager()
{
    VorlTraceScope trace(this, kFile, "CVorlSnmpSyncManager", __LINE__);
}

CVorlSnmpSyncManager::~CVorlSnmpSyncManager()
{
    VorlTraceScope trace(this, kFile, "~CVorlSnmpSyncManager", __LINE__);
}

// The explicit CVorlSnmpManager:: bypasses virtual dispatch and this class's overloads of the same
// names, so the call reaches the base's own operation and not one that runs exchange.
// nMessageCount is ignored for GetBulk and Walk, and the two repetition values are used for
// GetBulk alone.
VorlResult CVorlSnmpSyncManager::sendKind(int32_t nKind, int32_t nSession, const std::string* pAddress,
                                          CSnmpAgentImp* pPeer, CVorlSessionParam* pParam,
                                          CVorlMibObjCollection* pList, int32_t nMessageCount, int32_t nNonRepeaters,
                                          int32_t nMaxRepetitions)
{
    switch (nKind)
    {
    case kGet: return CVorlSnmpManager::Get(nSession, pAddress, pPeer, pParam, pList, nMessageCount);
    case kGetNext: return CVorlSnmpManager::GetNext(nSession, pAddress, pPeer, pParam, pList, nMessageCount);
    case kGetBulk:
        return CVorlSnmpManager::GetBulk(nSession, pAddress, pPeer, pParam, pList, nNonRepeaters, nMaxRepetitions);
    case kSet: return CVorlSnmpManager::Set(nSession, pAddress, pPeer, pParam, pList, nMessageCount);
    default: return CVorlSnmpManager::Walk(nSession, pAddress, pPeer, pParam, pList, -1);
    }
}

// One request and its wait. For SNMPv3 pPeer works as a cache: a blank record costs an engine
// search, then a time synchronisation if authentication is on, then the request, while a record
// with an engine ID and a non-zero time stamp goes straight to the request.
VorlResult CVorlSnmpSyncManager::exchange(int32_t nKind, const char* szLabel, int32_t nSession,
                                          const std::string* pAddress, CSnmpAgentImp* pPeer,
                                          CVorlSessionParam* pParam, CVorlMibObjCollection* pList, int32_t nWaitMode,
                                          int32_t nMessageCount, int32_t nNonRepeaters, int32_t nMaxRepetitions,
                                          VorlRetryParam* pRetry)
{
    VorlTraceScope trace(this, kFile, szLabel, __LINE__);
    if (pAddress == nullptr || pPeer == nullptr || pParam == nullptr || pList == nullptr)
        return trace.Fail(VORL_BAD_PARAMETER, 1, __LINE__, VORL_TEXT_NULL);
    // An empty list is refused for every kind. For GetBulk 0 and 10 pass and -1 and 10 fail; Get,
    // GetNext and Set refuse a message count of 0 but let a negative one through to the base.
    bool bBad = pList->GetCount() == 0;
    if (nKind == kGetBulk)
        bBad = bBad || nNonRepeaters < 0 || nMaxRepetitions < 0;
    else if (nKind != kWalk)
        bBad = bBad || nMessageCount == 0;
    if (bBad)
        return trace.Fail(VORL_BAD_PARAMETER, 1, __LINE__, VORL_TEXT_BAD_VALUE);
    // Walk is not stopped here, so on a session that is not open its result comes from the steps
    // below.
    if (nKind != kWalk && findSession(nSession) < 0)
        return trace.Fail(VORL_NOT_READY, 2, __LINE__, VORL_TEXT_NOT_OPEN);
    if (!hasTransport())
        return nKind == kWalk ? VORL_NOT_READY : trace.Fail(VORL_NOT_READY, 1, __LINE__, VORL_TEXT_NO_CALLBACK);
    pPeer->SetAddress(pAddress);
    if (pParam->GetVersion() == VORL_VERSION_3)
    {
        VorlResult nResult = VORL_OK;
        // The engine ID has to come first, because SNMPv3 time synchronisation addresses an engine
        // that is already known.
        if (pPeer->GetEngineId().GetLength() == 0)
        {
            nResult = EngineSearch(nSession, pAddress, pPeer, pParam, pRetry);
            if (nResult != VORL_OK)
                return trace.Fail(nResult, 3, __LINE__, " Return function error.:EngineSearch()");
        }
        if (pPeer->GetTimeStamp() == 0)
        {
            // SNMPv3 checks timeliness only on authenticated messages, so without authentication
            // zero boots and time are enough and no exchange is spent on them.
            if (pParam->effectiveAuthProtocol() == VORL_AUTH_NONE)
                pPeer->Usm().SetBootsTimeStamp(0, 0, nowCalendar());
            else
            {
                nResult = TimeStampSyncronize(nSession, pAddress, pPeer, pParam, pRetry);
                if (nResult != VORL_OK)
                    return trace.Fail(nResult, 3, __LINE__,
                                      " Return function error.:CVorlSnmpManager::TimeStampSyncronize()");
            }
        }
    }
    VorlResult nResult =
        sendKind(nKind, nSession, pAddress, pPeer, pParam, pList, nMessageCount, nNonRepeaters, nMaxRepetitions);
    if (nResult != VORL_OK)
        return trace.Fail(nResult, 3, __LINE__, sendFailure(nKind));
    nResult = GetResponse(nSession, pList, nWaitMode, pRetry);
    // A report in the wait corrected the request's copy of the peer (engine ID, or boots
    // and time): the caller's record takes it, or every later request draws the report again.
    if (pParam->GetVersion() == VORL_VERSION_3)
        takeLearnt(pPeer, pList->GetPeer());
    // Tested after takeLearnt, so a wait that fails still leaves what it learnt in pPeer for the
    // next call.
    if (nResult != VORL_OK)
        return trace.Fail(nResult, 3, __LINE__, " Return function error.:CVorlSnmpManager::GetResponse()");
    return VORL_OK;
}

// Assigns the whole USM state at once, so engine ID, boots and time remain a matching set. A null
// peer or one without an engine ID changes nothing, which keeps a blank copy from wiping the
// caller's values.
void CVorlSnmpSyncManager::takeLearnt(CSnmpAgentImp* pPeer, const CSnmpAgentImp* pLearnt)
{
    if (pLearnt == nullptr || pLearnt->GetEngineId().GetLength() == 0)
        return;
    // The request's copy started as the caller's record and learnt only from this exchange.
    pPeer->Usm() = pLearnt->Usm();
}

VorlResult CVorlSnmpSyncManager::Get(int32_t nSession, const std::string* pAddress, CSnmpAgentImp* pPeer,
                                     CVorlSessionParam* pParam, CVorlMibObjCollection* pList, int32_t nWaitMode,
                                     int32_t nMessageCount, VorlRetryParam* pRetry)
{
    return exchange(kGet, "Sync-Get", nSession, pAddress, pPeer, pParam, pList, nWaitMode, nMessageCount, 0, 0,
                    pRetry);
}

VorlResult CVorlSnmpSyncManager::GetNext(int32_t nSession, const std::string* pAddress, CSnmpAgentImp* pPeer,
                                         CVorlSessionParam* pParam, CVorlMibObjCollection* pList, int32_t nWaitMode,
                                         int32_t nMessageCount, VorlRetryParam* pRetry)
{
    return exchange(kGetNext, "Sync-GetNext", nSession, pAddress, pPeer, pParam, pList, nWaitMode, nMessageCount, 0,
                    0, pRetry);
}

// The message count of 1 is a filler: exchange does not check it for GetBulk and sendKind does not
// pass it on. The same holds for Walk.
VorlResult CVorlSnmpSyncManager::GetBulk(int32_t nSession, const std::string* pAddress, CSnmpAgentImp* pPeer,
                                         CVorlSessionParam* pParam, CVorlMibObjCollection* pList, int32_t nWaitMode,
                                         int32_t nNonRepeaters, int32_t nMaxRepetitions, VorlRetryParam* pRetry)
{
    return exchange(kGetBulk, "Sync-GetBulk", nSession, pAddress, pPeer, pParam, pList, nWaitMode, 1, nNonRepeaters,
                    nMaxRepetitions, pRetry);
}

VorlResult CVorlSnmpSyncManager::Set(int32_t nSession, const std::string* pAddress, CSnmpAgentImp* pPeer,
                                     CVorlSessionParam* pParam, CVorlMibObjCollection* pList, int32_t nWaitMode,
                                     int32_t nMessageCount, VorlRetryParam* pRetry)
{
    return exchange(kSet, "Sync-Set", nSession, pAddress, pPeer, pParam, pList, nWaitMode, nMessageCount, 0, 0,
                    pRetry);
}

VorlResult CVorlSnmpSyncManager::Walk(int32_t nSession, const std::string* pAddress, CSnmpAgentImp* pPeer,
                                      CVorlSessionParam* pParam, CVorlMibObjCollection* pList, int32_t nWaitMode,
                                      VorlRetryParam* pRetry)
{
    return exchange(kWalk, "Sync-Walk", nSession, pAddress, pPeer, pParam, pList, nWaitMode, 1, 0, 0, pRetry);
}

VorlResult CVorlSnmpSyncManager::GetAny(int32_t nSession, const std::string* pAddress, CSnmpAgentCollectionT* pPeers,
                                        CVorlSessionParam* pParam, CMibObjCollectionSetT* pSet, int32_t nWaitMode,
                                        int32_t nMessageCount, int32_t* pTotalWait, VorlRetryParam* pRetry)
{
    return anyExchange(kGet, "GetAny", nSession, pAddress, pPeers, pParam, pSet, nWaitMode, nMessageCount, 0, 0,
                       pTotalWait, pRetry);
}

VorlResult CVorlSnmpSyncManager::GetNextAny(int32_t nSession, const std::string* pAddress,
                                            CSnmpAgentCollectionT* pPeers, CVorlSessionParam* pParam,
                                            CMibObjCollectionSetT* pSet, int32_t nWaitMode, int32_t nMessageCount,
                                            int32_t* pTotalWait, VorlRetryParam* pRetry)
{
    return anyExchange(kGetNext, "GetNextAny", nSession, pAddress, pPeers, pParam, pSet, nWaitMode, nMessageCount, 0,
                       0, pTotalWait, pRetry);
}

VorlResult CVorlSnmpSyncManager::GetBulkAny(int32_t nSession, const std::string* pAddress,
                                            CSnmpAgentCollectionT* pPeers, CVorlSessionParam* pParam,
                                            CMibObjCollectionSetT* pSet, int32_t nWaitMode, int32_t nNonRepeaters,
                                            int32_t nMaxRepetitions, int32_t* pTotalWait, VorlRetryParam* pRetry)
{
    return anyExchange(kGetBulk, "GetBulkAny", nSession, pAddress, pPeers, pParam, pSet, nWaitMode, 1, nNonRepeaters,
                       nMaxRepetitions, pTotalWait, pRetry);
}

VorlResult CVorlSnmpSyncManager::SetAny(int32_t nSession, const std::string* pAddress, CSnmpAgentCollectionT* pPeers,
                                        CVorlSessionParam* pParam, CMibObjCollectionSetT* pSet, int32_t nWaitMode,
                                        int32_t nMessageCount, int32_t* pTotalWait, VorlRetryParam* pRetry)
{
    VorlTraceScope trace(this, kFile, "SetAny", __LINE__);
    return VORL_NOT_PROVIDED;
}

// Sends one request to an address where several agents may answer. The first list in pSet is the
// request; later lists are not read here. SNMPv3 goes to anyCommon, because there a request must
// carry the engine ID of its agent, which is unknown until that agent has answered a discovery.
VorlResult CVorlSnmpSyncManager::anyExchange(int32_t nKind, const char* szLabel, int32_t nSession,
                                             const std::string* pAddress, CSnmpAgentCollectionT* pPeers,
                                             CVorlSessionParam* pParam, CMibObjCollectionSetT* pSet,
                                             int32_t nWaitMode, int32_t nMessageCount, int32_t nNonRepeaters,
                                             int32_t nMaxRepetitions, int32_t* pTotalWait, VorlRetryParam* pRetry)
{
    VorlTraceScope trace(this, kFile, szLabel, __LINE__);
    if (pAddress == nullptr || pPeers == nullptr || pParam == nullptr || pSet == nullptr || pTotalWait == nullptr)
        return trace.Fail(VORL_BAD_PARAMETER, 1, __LINE__, VORL_TEXT_NULL);
    bool bBad = pSet->GetCount() == 0 || pSet->GetAt(0) == nullptr || pSet->GetAt(0)->GetCount() == 0;
    if (nKind == kGetBulk)
        bBad = bBad || nNonRepeaters < 0 || nMaxRepetitions < 0;
    else
        bBad = bBad || nMessageCount == 0;
    if (bBad)
        return trace.Fail(VORL_BAD_PARAMETER, 1, __LINE__, VORL_TEXT_BAD_VALUE);
    if (findSession(nSession) < 0)
        return trace.Fail(VORL_NOT_READY, 2, __LINE__, VORL_TEXT_NOT_OPEN);
    if (!hasTransport())
        return trace.Fail(VORL_NOT_READY, 1, __LINE__, VORL_TEXT_NO_CALLBACK);
    if (pParam->GetVersion() == VORL_VERSION_3)
    {
        VorlResult nResult = anyCommon(nKind, nSession, pAddress, pPeers, pParam, pSet, nWaitMode, pTotalWait, pRetry,
                                       nMessageCount, nNonRepeaters, nMaxRepetitions);
        if (nResult != VORL_OK)
            return trace.Fail(nResult, 3, __LINE__, " Return function error.:anyCommon()");
        return VORL_OK;
    }
    CSnmpAgentImp peer;
    VorlResult nResult = sendKind(nKind, nSession, pAddress, &peer, pParam, pSet->GetAt(0), nMessageCount,
                                  nNonRepeaters, nMaxRepetitions);
    if (nResult != VORL_OK)
        return trace.Fail(nResult, 3, __LINE__, sendFailure(nKind));
    nResult = GetAnyResponse(nSession, pPeers, pSet, nWaitMode, pTotalWait, pRetry);
    if (nResult != VORL_OK)
        return trace.Fail(nResult, 3, __LINE__, " Return function error.:CVorlSnmpManager::GetAnyResponse()");
    return VORL_OK;
}

// Runs the SNMPv3 steps for many agents side by side. working holds the exchanges still pending; a
// turn takes one finished entry out and puts that agent's next step in. With authentication the
// steps are engine search, time synchronisation, request; without it, engine search, request. The
// caller must have checked that pSet has a non-null first list, as it is dereferenced before
// anything else is tested.
VorlResult CVorlSnmpSyncManager::anyCommon(int32_t nKind, int32_t nSession, const std::string* pAddress,
                                           CSnmpAgentCollectionT* pPeers, CVorlSessionParam* pParam,
                                           CMibObjCollectionSetT* pSet, int32_t nWaitMode, int32_t* pTotalWait,
                                           VorlRetryParam* pRetry, int32_t nMessageCount, int32_t nNonRepeaters,
                                           int32_t nMaxRepetitions)
{
    VorlTraceScope trace(this, kFile, "Sync-Walk", __LINE__);
    CSnmpAgentImp peer;
    CVorlMibObjCollection discovery;
    // Must be copied before RemoveAll drops the list, since pSet is reused for the answers. If the
    // discovery cannot be sent, pSet stays empty.
    CVorlMibObjCollection templateList(*pSet->GetAt(0));
    pSet->RemoveAll();
    VorlResult nResult = SendEngineSearch(nSession, pAddress, &peer, pParam, &discovery, pRetry);
    if (nResult != VORL_OK)
        return trace.Fail(nResult, 3, __LINE__, " Return function error.:EngineSearch()");
    CMibObjCollectionSetT working;
    working.AddCopy(&discovery);
    const VorlRetryParam* pBase = pRetry != nullptr ? pRetry : sessionRetryParam(nSession);
    // The timeout of one turn comes from pRetry, else from the session, else it is 1000. The whole
    // loop is bounded by *pTotalWait.
    VorlRetryParam turn(pBase != nullptr ? pBase->GetTimeout() : 1000, 0);
    bool bAuth = pParam->effectiveAuthProtocol() != VORL_AUTH_NONE;
    double dStart = nowSeconds();
    for (;;)
    {
        double dNow = nowSeconds();
        // A reading below dStart is taken as one wrap of a 32-bit millisecond clock, 2^32 ms being
        // 4294967.296 s. From 4294967.000 to 0.704, dNow becomes 4294968.000 and 1 second has
        // passed.
        if (dNow < dStart)
            dNow += 4294967.296;
        // Tested once a turn, in milliseconds: with a total of 5000, 5.2 seconds give 5200 and end
        // the loop, but exactly 5000 starts another turn, so the call can overrun by a turn.
        // Collecting from several agents also ends here, so with VORL_TIMEOUT the answers gathered
        // so far are in pPeers and pSet.
        if ((dNow - dStart) * 1000.0 > *pTotalWait)
            return VORL_TIMEOUT;
        VorlRetryParam thisTurn = turn;
        nResult = commonGetResponse(true, nSession, &working, 1, &thisTurn);
        // These three end the operation. Other failures, a turn that merely timed out included, go
        // back to the total wait test.
        if (nResult == VORL_ABORTED || nResult == VORL_SEND_FAILED || nResult == VORL_RECV_FAILED)
            return nResult;
        if (nResult != VORL_OK)
            continue;
        int32_t nComplete = -1;
        for (int32_t i = 0; i < working.GetCount() && nComplete < 0; ++i)
        {
            CVorlMibObjCollection* p = working.GetAt(i);
            int32_t nOperation = p->Descriptor().nOperation;
            // What counts as finished depends on the step: an engine search needs an engine ID, a
            // time synchronisation a non-zero time stamp, the request itself a full set of
            // answers. Further finished entries stay in working for later turns.
            bool bLearnt = (nOperation == VORL_OP_ENGINE_SEARCH && p->GetPeer()->GetEngineId().GetLength() > 0) ||
                           (nOperation == VORL_OP_TIME_SYNC && p->GetPeer()->GetTimeStamp() != 0);
            if (bLearnt || (nOperation != VORL_OP_ENGINE_SEARCH && nOperation != VORL_OP_TIME_SYNC &&
                            p->AllAnswered() == 1))
                nComplete = i;
        }
        if (nComplete < 0)
            continue;
        CVorlMibObjCollection answered(*working.GetAt(nComplete));
        working.RemoveAt(nComplete);
        int32_t nOperation = answered.Descriptor().nOperation;
        CSnmpAgentImp agent(*answered.GetPeer());
        std::string strAgent = agent.GetAddress();
        if (nOperation == VORL_OP_ENGINE_SEARCH || nOperation == VORL_OP_TIME_SYNC)
        {
            CVorlMibObjCollection next;
            if (nOperation == VORL_OP_ENGINE_SEARCH && bAuth)
                nResult = SendTimeStampSyncronize(nSession, &strAgent, &agent, pParam, &next, pRetry);
            else
            {
                // An engine search gets here only without authentication. After a time
                // synchronisation this must be skipped, or zeros would replace the boots and time
                // just learnt.
                if (nOperation == VORL_OP_ENGINE_SEARCH)
                    agent.Usm().SetBootsTimeStamp(0, 0, nowCalendar());
                // Each agent gets its own copy of the request, so templateList stays unchanged for
                // the next agent.
                next.Assign(templateList);
                nResult = sendKind(nKind, nSession, &strAgent, &agent, pParam, &next, nMessageCount, nNonRepeaters,
                                   nMaxRepetitions);
            }
            // A step that cannot be sent to one agent ends the operation for all of them.
            if (nResult != VORL_OK)
                return nResult;
            working.AddCopy(&next);
            // Further agents can still answer the discovery.
            if (nOperation == VORL_OP_ENGINE_SEARCH)
                working.AddCopy(&discovery);
            continue;
        }
        bool bKnown = false;
        // An agent may answer twice, since the discovery is put back after each engine search
        // answer. Duplicates are dropped by address, and peer and answer are added as a pair.
        // pPeers is not emptied at the start, so agents already in it count as known and their
        // answers are not kept.
        for (int32_t i = 0; i < pPeers->GetCount(); ++i)
            if (pPeers->GetPeer(i)->GetAddress() == strAgent)
                bKnown = true;
        if (!bKnown)
        {
            pPeers->AddPeerCopy(&agent);
            pSet->AddCopy(&answered);
        }
        // Modes 0 and 1 stop at the first complete answer, even one from a known agent; other
        // modes keep collecting until the total wait is over.
        if (nWaitMode == 0 || nWaitMode == 1)
            return VORL_OK;
    }
}
