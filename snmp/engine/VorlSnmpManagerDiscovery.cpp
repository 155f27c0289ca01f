// CVorlSnmpManager: SNMPv3 engine discovery and time synchronisation, and the answers of
// any number of agents to one request.
#include "VorlSnmpManager.h"

#include "SnmpV3UsmOperation.h"
#include "VorlLib.h"
#include "VorlTraceScope.h"

namespace
{
const char* const kFile = "CVorlSnmpManager";

// Takes two readings in seconds and returns milliseconds, ready to compare with *pTotalWait or
// GetTimeout(). One wrap is corrected: dFrom 4294967.0 and dTo 0.5 give 796 ms. An interval longer
// than a whole period comes out too short by that period.
double elapsedMilliseconds(double dFrom, double dTo)
{
    // The tick is 32 bits of milliseconds and wraps about every 49.7 days.
    if (dTo < dFrom)
        dTo += 4294967.296;
    return (dTo - dFrom) * 1000.0;
}

// Shortens the list from its end and stops at the last answered variable. An unanswered one that
// has an answered one behind it stays, so the positions of the answers do not shift.
void trimUnanswered(CVorlMibObjCollection* pList)
{
    while (pList->GetCount() > 0 && pList->AnsweredAt(pList->GetCount() - 1) != 1)
        pList->RemoveVariable(pList->GetCount() - 1);
}

// Fills a record sent for discovery or time synchronisation: descriptor, ids, copies.
void prepareList(CVorlMibObjCollection* pList, int32_t nOperation, int32_t nRequestId, int32_t nMessageId,
                 const CSnmpAgentImp* pPeer, const CVorlSessionParam* pParam)
{
    VorlRequestInfo info;
    info.nOperation = nOperation;
    info.nMessageCount = 1;
    pList->SetDescriptor(&info);
    // Ids are kept per variable, so the list needs at least one. With a count of 0, AppendIds
    // would have no slot to hold the ids of this request.
    if (pList->GetCount() == 0)
    {
        CVorlMibObj placeholder;
        pList->AddCopy(&placeholder);
    }
    // Ids left from an earlier use of the list must go first, or the new ones would be appended
    // behind them and no longer line up with the variables.
    pList->ClearIds();
    pList->AppendIds(nRequestId, nMessageId, pList->GetCount());
    pList->SetPeer(pPeer);
    pList->SetSession(pParam);
}
}

// Builds the discovery message by hand, because the engine id that a regular SNMPv3 message needs
// is just what is being asked for. It returns after the send; collecting the answer is left to the
// caller, as EngineSearch does with GetResponse.
VorlResult CVorlSnmpManager::SendEngineSearch(int32_t nSession, const std::string* pAddress, CSnmpAgentImp* pPeer,
                                              CVorlSessionParam* pParam, CVorlMibObjCollection* pList,
                                              VorlRetryParam* pRetry)
{
    VorlTraceScope trace(this, kFile, "SendEngineSearch", __LINE__);
    if (pAddress == nullptr || pPeer == nullptr || pParam == nullptr || pList == nullptr)
        return VORL_BAD_PARAMETER;
    if (findSession(nSession) < 0 || !hasTransport())
        return VORL_NOT_READY;
    // The address is written to the caller's record before the send, so it stays changed when the
    // send fails.
    pPeer->SetAddress(pAddress);
    int32_t nRequestId = nextRequestId();
    int32_t nMessageId = nextMessageId();
    Asn1 empty(4, Asn1::kUniversal, 0);
    // The message header in the order SNMPv3 fixes: message id, maximum size, flags, security
    // model. The fields are told apart by position alone, so the AddElement calls must keep this
    // order.
    Asn1 globalData(16, Asn1::kUniversal, 1);
    globalData.AddElement(Asn1(nMessageId));
    globalData.AddElement(Asn1(sessionMaxSize(nSession)));
    // Only the reportable flag is set, which asks the agent to send a report back. Authentication
    // and privacy stay off, as no key can be localized before the engine id is known.
    unsigned char cFlags = 0x04;
    globalData.AddElement(Asn1(&cFlags, 1, 4, Asn1::kUniversal));
    globalData.AddElement(Asn1(3));
    // USM parameters in their fixed order: engine id, boots, time, user name, authentication and
    // privacy parameters. Empty strings and zeros say that nothing is known yet, which makes the
    // agent report its engine id.
    Asn1 usm(16, Asn1::kUniversal, 1);
    usm.AddElement(empty);
    usm.AddElement(Asn1(0));
    usm.AddElement(Asn1(0));
    usm.AddElement(empty);
    usm.AddElement(empty);
    usm.AddElement(empty);
    // The scoped PDU carries an empty context engine id and context name and a GET without
    // variables; the request id in it is the one later stored in the list.
    Asn1 scoped(16, Asn1::kUniversal, 1);
    scoped.AddElement(empty);
    scoped.AddElement(empty);
    scoped.AddElement(CVorlLib::buildPdu(0, nRequestId, 0, 0, Asn1(16, Asn1::kUniversal, 1)));
    Asn1 message(16, Asn1::kUniversal, 1);
    message.AddElement(Asn1(pParam->GetVersion()));
    message.AddElement(globalData);
    // SNMPv3 carries the security parameters as an octet string, so the sequence is encoded first
    // and its bytes are wrapped, whereas globalData and scoped go in as sequences.
    message.AddElement(Asn1(usm.Encode(), 4, Asn1::kUniversal, 0));
    message.AddElement(scoped);
    VorlBytes packet = CVorlLib::toBytes(message.Encode());
    VorlResult nResult = sendTo(nSession, pAddress, &packet);
    if (nResult != VORL_OK)
        return nResult;
    // The list is filled only after a successful send, so a failure before this point leaves it as
    // the caller passed it.
    prepareList(pList, VORL_OP_ENGINE_SEARCH, nRequestId, nMessageId, pPeer, pParam);
    return VORL_OK;
}

// Sends the discovery message and waits for its answer in one call, with a list of its own. For
// version 3 this step comes first: checkV3Ready refuses requests to a peer whose engine id is
// empty.
VorlResult CVorlSnmpManager::EngineSearch(int32_t nSession, const std::string* pAddress, CSnmpAgentImp* pPeer,
                                          CVorlSessionParam* pParam, VorlRetryParam* pRetry)
{
    VorlTraceScope trace(this, kFile, "EngineSearch", __LINE__);
    if (pAddress == nullptr || pPeer == nullptr || pParam == nullptr)
        return VORL_BAD_PARAMETER;
    if (findSession(nSession) < 0 || !hasTransport())
        return VORL_NOT_READY;
    CVorlMibObjCollection list;
    VorlResult nResult = SendEngineSearch(nSession, pAddress, pPeer, pParam, &list, pRetry);
    if (nResult == VORL_OK)
        nResult = GetResponse(nSession, &list, 2, pRetry);
    if (nResult != VORL_OK)
        return nResult;
    // The engine id is read from the peer record attached to the list, where the wait leaves it.
    // Boots and time are not taken over here; TimeStampSyncronize sets those.
    pPeer->Usm().SetEngineId(&list.GetPeer()->GetEngineId());
    return VORL_OK;
}

// Sends a GET without variables through CSnmpV3UsmOperation, so that it is secured like a normal
// request, and returns without waiting. When building or sending fails, pList is untouched, though
// the peer's address is already set.
VorlResult CVorlSnmpManager::SendTimeStampSyncronize(int32_t nSession, const std::string* pAddress,
                                                     CSnmpAgentImp* pPeer, CVorlSessionParam* pParam,
                                                     CVorlMibObjCollection* pList, VorlRetryParam* pRetry)
{
    VorlTraceScope trace(this, kFile, "SendTimeStampSyncronize", __LINE__);
    if (pAddress == nullptr || pPeer == nullptr || pParam == nullptr || pList == nullptr)
        return VORL_BAD_PARAMETER;
    if (findSession(nSession) < 0 || !hasTransport())
        return VORL_NOT_READY;
    pPeer->SetAddress(pAddress);
    int32_t nRequestId = nextRequestId();
    int32_t nMessageId = nextMessageId();
    // Asked with boots and time 0, so that the agent always answers with its clock.
    CSnmpAgentImp asked(*pPeer);
    asked.Usm().SetBootsTimeStamp(pPeer->GetBoots(), pPeer->GetTime(), 0);
    Asn1 pdu = CVorlLib::buildPdu(0, nRequestId, 0, 0, Asn1(16, Asn1::kUniversal, 1));
    Asn1 message(16, Asn1::kUniversal, 1);
    // The version has to be the first element of the message, so it is added before createPDU gets
    // the message to complete.
    message.AddElement(Asn1(pParam->GetVersion()));
    VorlResult nResult = CSnmpV3UsmOperation(this, sessionMaxSize(nSession))
                             .createPDU(&pdu, nMessageId, &asked, pParam, &message);
    if (nResult != VORL_OK)
        return nResult;
    VorlBytes packet = CVorlLib::toBytes(message.Encode());
    nResult = sendTo(nSession, pAddress, &packet);
    if (nResult != VORL_OK)
        return nResult;
    // The list is given the record the message was built from, not the caller's.
    // TimeStampSyncronize therefore reads the learnt clock from the list and copies it over
    // itself.
    prepareList(pList, VORL_OP_TIME_SYNC, nRequestId, nMessageId, &asked, pParam);
    return VORL_OK;
}

// Gives the peer record a clock, in one of two ways. Without authentication it is set locally and
// nothing is sent; otherwise the agent is asked and its answer awaited. The caller's clock is
// changed only on success.
VorlResult CVorlSnmpManager::TimeStampSyncronize(int32_t nSession, const std::string* pAddress,
                                                 CSnmpAgentImp* pPeer, CVorlSessionParam* pParam,
                                                 VorlRetryParam* pRetry)
{
    VorlTraceScope trace(this, kFile, "TimeStampSyncronize", __LINE__);
    if (pAddress == nullptr || pPeer == nullptr || pParam == nullptr)
        return VORL_BAD_PARAMETER;
    if (findSession(nSession) < 0 || !hasTransport())
        return VORL_NOT_READY;
    // Without authentication there is no time window: the agent's time is never asked,
    // and its plain answer to an unauthenticated request would carry no clock anyway.
    if (pParam->effectiveAuthProtocol() == VORL_AUTH_NONE)
    {
        pPeer->SetAddress(pAddress);
        pPeer->Usm().SetBootsTimeStamp(0, 0, nowCalendar());
        return VORL_OK;
    }
    CVorlMibObjCollection list;
    VorlResult nResult = SendTimeStampSyncronize(nSession, pAddress, pPeer, pParam, &list, pRetry);
    if (nResult == VORL_OK)
        nResult = GetResponse(nSession, &list, 2, pRetry);
    if (nResult != VORL_OK)
        return nResult;
    const CSnmpAgentImp* pLearnt = list.GetPeer();
    // Boots, time and time stamp are taken over together, because the agent's time can only be
    // carried forward from the moment it was noted.
    pPeer->Usm().SetBootsTimeStamp(pLearnt->GetBoots(), pLearnt->GetTime(), pLearnt->GetTimeStamp());
    // The keys made on the way belong to the caller's record as well.
    if (pParam->GetLocalizedAuthKey().GetLength() == 0)
        pParam->LocalizedAuthKey() = list.GetSession()->GetLocalizedAuthKey();
    return VORL_OK;
}

// Waits for answers to one request that several agents may answer. The set must come in with the
// list that was sent as its first element, since the operation in that list's descriptor selects
// the wait. GetBulk has its own because its lists hold placeholders to be trimmed; the other
// operations share commonGetAnyResponse.
VorlResult CVorlSnmpManager::GetAnyResponse(int32_t nSession, CSnmpAgentCollectionT* pPeers,
                                            CMibObjCollectionSetT* pSet, int32_t nWaitMode, int32_t* pTotalWait,
                                            VorlRetryParam* pRetry)
{
    VorlTraceScope trace(this, kFile, "Async-GetAnyResponse", __LINE__);
    if (pSet == nullptr)
        return trace.Fail(VORL_BAD_PARAMETER, 1, __LINE__, VORL_TEXT_NULL);
    if (pSet->GetCount() == 0 || pSet->GetAt(0) == nullptr)
        return trace.Fail(VORL_BAD_PARAMETER, 1, __LINE__, VORL_TEXT_BAD_VALUE);
    if (pSet->GetAt(0)->Descriptor().nOperation == VORL_OP_GETBULK)
        return getbulkGetAnyResponse(nSession, pPeers, pSet, nWaitMode, pTotalWait, pRetry);
    return commonGetAnyResponse(nSession, pPeers, pSet, nWaitMode, pTotalWait, pRetry);
}

namespace
{
// The checks both any-agent waits make first.
VorlResult checkAny(const VorlTraceScope& trace, bool bOpen, const CSnmpAgentCollectionT* pPeers,
                    const CMibObjCollectionSetT* pSet, const int32_t* pTotalWait)
{
    if (pPeers == nullptr || pSet == nullptr || pTotalWait == nullptr)
        return trace.Fail(VORL_BAD_PARAMETER, 1, __LINE__, VORL_TEXT_NULL);
    if (!bOpen)
        return trace.Fail(VORL_BAD_PARAMETER, 2, __LINE__, VORL_TEXT_NOT_OPEN);
    // Both waits copy the first list of the set right after this check, so an empty set has to be
    // refused here.
    if (pSet->GetCount() == 0)
        return trace.Fail(VORL_BAD_PARAMETER, 1, __LINE__, VORL_TEXT_BAD_VALUE);
    return VORL_OK;
}
}

// Collects one list per answering agent in pSet. A list and its agent share the same index in pSet
// and pPeers, which holds when pPeers comes in empty: the set is cleared here, pPeers is not.
VorlResult CVorlSnmpManager::commonGetAnyResponse(int32_t nSession, CSnmpAgentCollectionT* pPeers,
                                                  CMibObjCollectionSetT* pSet, int32_t nWaitMode,
                                                  int32_t* pTotalWait, VorlRetryParam* pRetry)
{
    VorlTraceScope trace(this, kFile, "commonGetAnyResponse", __LINE__);
    VorlResult nChecked = checkAny(trace, findSession(nSession) >= 0, pPeers, pSet, pTotalWait);
    if (nChecked != VORL_OK)
        return nChecked;
    // Only the timeout of this record is used, as the interval between resends. The number of
    // resends is bounded by *pTotalWait alone.
    VorlRetryParam* pRecord = pRetry != nullptr ? pRetry : sessionRetryParam(nSession);
    // The request is copied out before RemoveAll empties the set. templateList stays as sent, for
    // resends and for resetting, while receiving takes up one answer at a time.
    CVorlMibObjCollection templateList(*pSet->GetAt(0));
    CVorlMibObjCollection receiving(templateList);
    pSet->RemoveAll();
    double dStart = nowSeconds();
    double dLastSend = dStart;
    for (;;)
    {
        if (elapsedMilliseconds(dStart, nowSeconds()) > *pTotalWait)
            return VORL_TIMEOUT;
        if (takeAbort())
            return VORL_ABORTED;
        // The wait is cut into short turns, so that the total wait, an abort and a due resend are
        // looked at between them.
        VorlRetryParam turn(50, 0);
        CMibObjCollectionSetT single;
        single.AddCopy(&receiving);
        VorlResult nResult = commonGetResponse(true, nSession, &single, 1, &turn);
        // Copied back whatever the result was, so that anything already stored in the list is
        // still there in the next turn.
        receiving.Assign(*single.GetAt(0));
        if (nResult == VORL_OK)
        {
            // Agents are told apart by the text of their address, so the same agent answering from
            // a second address counts as a new one.
            const std::string& strSource = receiving.GetPeer()->GetAddress();
            int32_t nFound = -1;
            for (int32_t i = 0; i < pPeers->GetCount() && nFound < 0; ++i)
                if (pPeers->GetPeer(i)->GetAddress() == strSource)
                    nFound = i;
            CVorlMibObjCollection* pTarget = nullptr;
            if (nFound >= 0 && nFound < pSet->GetCount())
            {
                // Later messages of a split request from an agent already known.
                pTarget = pSet->GetAt(nFound);
                // The first answer for a variable wins and a duplicate changes nothing. If an
                // agent's first message filled variables 0 and 1 of three, its second adds only
                // variable 2.
                for (int32_t i = 0; i < receiving.GetCount() && i < pTarget->GetCount(); ++i)
                    if (receiving.AnsweredAt(i) == 1 && pTarget->AnsweredAt(i) != 1)
                    {
                        pTarget->GetVariable(i)->Assign(receiving.GetVariable(i));
                        pTarget->SetAnsweredAt(i, 1);
                    }
            }
            else
            {
                // List and peer are appended as a pair; adding one without the other would break
                // the shared index that the search above relies on.
                pSet->AddCopy(&receiving);
                pPeers->AddPeerCopy(receiving.GetPeer());
                pTarget = pSet->GetAt(pSet->GetCount() - 1);
            }
            // Mode 1 ends with the first answer, mode 0 once one agent has answered all variables.
            // In other modes collecting goes on until the total wait is over, so VORL_TIMEOUT is
            // then the normal end and the answers are in pSet.
            if (nWaitMode == 1 || (nWaitMode == 0 && pTarget->AllAnswered() == 1))
                return VORL_OK;
            // The next answer may come from another agent, so it must start from an unanswered
            // list and not inherit these values.
            receiving.Assign(templateList);
        }
        else if (nResult != VORL_TIMEOUT)
            return trace.Fail(nResult, 3, __LINE__, " Return function error.:commonGetResponse()");
        if (elapsedMilliseconds(dLastSend, nowSeconds()) > pRecord->GetTimeout())
        {
            // Answers are merged into the lists in pSet and never mark templateList, so agents
            // that have already answered do not keep a message from being sent again.
            nResult = retryMessageSend(nSession, &templateList);
            if (nResult != VORL_OK)
                return trace.Fail(nResult, 3, __LINE__, " Return function error.:retryMessageSend()");
            dLastSend = nowSeconds();
        }
    }
}

// Unlike commonGetAnyResponse, this hands the whole set to commonGetResponse, which adds the
// answering lists to it. Every way out of the loop is a break, so that the cleanup below also runs
// after a timeout, an abort or an error.
VorlResult CVorlSnmpManager::getbulkGetAnyResponse(int32_t nSession, CSnmpAgentCollectionT* pPeers,
                                                   CMibObjCollectionSetT* pSet, int32_t nWaitMode,
                                                   int32_t* pTotalWait, VorlRetryParam* pRetry)
{
    VorlTraceScope trace(this, kFile, "getbulkGetAnyResponse", __LINE__);
    VorlResult nChecked = checkAny(trace, findSession(nSession) >= 0, pPeers, pSet, pTotalWait);
    if (nChecked != VORL_OK)
        return nChecked;
    VorlRetryParam* pRecord = pRetry != nullptr ? pRetry : sessionRetryParam(nSession);
    CVorlMibObjCollection templateList(*pSet->GetAt(0));
    const VorlRequestInfo& info = templateList.Descriptor();
    // Removes the placeholders commonGetBulk appended, so that a resend holds just the variables
    // asked for. With 1 non-repeater, 2 repeaters and 4 repetitions the list has 9 entries and is
    // cut back to 3.
    while (templateList.GetCount() > info.nNonRepeaters + info.nRepeaters)
        templateList.RemoveVariable(templateList.GetCount() - 1);
    double dStart = nowSeconds();
    double dLastSend = dStart;
    VorlResult nResult = VORL_TIMEOUT;
    for (;;)
    {
        if (elapsedMilliseconds(dStart, nowSeconds()) > *pTotalWait)
        {
            nResult = VORL_TIMEOUT;
            break;
        }
        if (takeAbort())
        {
            nResult = VORL_ABORTED;
            break;
        }
        VorlRetryParam turn(50, 0);
        nResult = commonGetResponse(true, nSession, pSet, nWaitMode, &turn);
        if (nResult == VORL_TIMEOUT)
        {
            if (elapsedMilliseconds(dLastSend, nowSeconds()) > pRecord->GetTimeout())
            {
                VorlResult r = retryMessageSend(nSession, &templateList);
                if (r != VORL_OK)
                {
                    nResult = trace.Fail(r, 3, __LINE__, " Return function error.:retryMessageSend()");
                    break;
                }
                dLastSend = nowSeconds();
            }
            continue;
        }
        // Modes 0 and 1 stop at the first success. Other modes go on collecting until the total
        // wait ends, and then return VORL_TIMEOUT with the lists still in the set.
        if (nResult != VORL_OK || nWaitMode == 0 || nWaitMode == 1)
            break;
    }
    // The last record is the unanswered template.
    if (pSet->GetCount() > 0)
        pSet->RemoveAt(pSet->GetCount() - 1);
    for (int32_t i = 0; i < pSet->GetCount(); ++i)
    {
        // An agent may return fewer values than there was room for; the placeholders left at the
        // end are dropped. Peers are added in the order of the set, so the indexes match if pPeers
        // came in empty.
        trimUnanswered(pSet->GetAt(i));
        pPeers->AddPeerCopy(pSet->GetAt(i)->GetPeer());
    }
    return nResult;
}
