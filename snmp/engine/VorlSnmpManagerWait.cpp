// CVorlSnmpManager: the response wait with its matching, resends, tooBig splitting and
// the continuations of GetBulk requests and walks.
#include "VorlSnmpManager.h"

#include "SnmpV1Operation.h"
#include "SnmpV2Operation.h"
#include "SnmpV3UsmOperation.h"
#include "VorlTraceScope.h"

namespace
{
const char* const kFile = "CVorlSnmpManager";

// Only the unanswered tail goes: the loop stops at the last answered variable, so an unanswered
// one before it stays in place. With answered flags 1, 0, 1, 0, 0 the first three variables
// remain; a list without any answer becomes empty.
void trimUnanswered(CVorlMibObjCollection* pList)
{
    while (pList->GetCount() > 0 && pList->AnsweredAt(pList->GetCount() - 1) != 1)
        pList->RemoveVariable(pList->GetCount() - 1);
}

// GetBulk placeholders that no answer filled.
void trimEmptyPlaceholders(CVorlMibObjCollection* pList)
{
    while (pList->GetCount() > 0 && pList->GetVariable(pList->GetCount() - 1)->GetOid().empty())
        pList->RemoveVariable(pList->GetCount() - 1);
}

// Needs a list whose session is set; commonGetResponse checks this for the lists handed to it
// before its loop starts.
int32_t versionOf(const CVorlMibObjCollection* pList)
{
    return pList->GetSession()->GetVersion();
}

bool isBulk(const CVorlMibObjCollection* pList)
{
    return pList->Descriptor().nOperation == VORL_OP_GETBULK;
}

// A walk over GetBulk is not isBulk: Walk() sends through commonGetBulk and then sets the
// operation to VORL_OP_WALK. The two tests therefore exclude each other, and walks take their own
// continuation.
bool isWalk(const CVorlMibObjCollection* pList)
{
    return pList->Descriptor().nOperation == VORL_OP_WALK;
}
}

// Waits for the answers to one list by wrapping a copy of it in a set of one and running the set
// version, which accepts answers only from the list's own peer address.
VorlResult CVorlSnmpManager::GetResponse(int32_t nSession, CVorlMibObjCollection* pList, int32_t nWaitMode,
                                         VorlRetryParam* pRetry)
{
    VorlTraceScope trace(this, kFile, "commonGetResponse", __LINE__);
    if (pList == nullptr)
        return trace.Fail(VORL_BAD_PARAMETER, 1, __LINE__, VORL_TEXT_PROGRAMMING);
    if (findSession(nSession) < 0)
        return trace.Fail(VORL_NOT_READY, 2, __LINE__, VORL_TEXT_NOT_OPEN);
    CMibObjCollectionSetT set;
    if (set.AddCopy(pList) != VORL_OK)
        return trace.Fail(VORL_NO_RESOURCE, 1, __LINE__, VORL_TEXT_RESOURCE);
    VorlResult nResult = commonGetResponse(false, nSession, &set, nWaitMode, pRetry);
    // Copied back whatever the result is, so that after a timeout or an error the caller still
    // gets the answers that did arrive, along with the ids of the latest requests.
    pList->Assign(*set.GetAt(0));
    return nResult;
}

// The version comes from the received message, not from the list. Everything other than SNMPv1 and
// SNMPv2c is handled as SNMPv3, so the caller must sort out unknown versions first. USM computes
// its digest over the whole serialized message, which is why only that branch needs the raw packet
// besides the decoded one.
VorlResult CVorlSnmpManager::expandAnswer(CVorlMibObjCollection* pList, Asn1* pMessage, int32_t nVersion,
                                          const VorlBytes& packet)
{
    Asn1 out;
    if (nVersion == VORL_VERSION_1)
        return CSnmpV1Operation(this).ExpandResponse(pList, pMessage, &out);
    if (nVersion == VORL_VERSION_2C)
        return CSnmpV2Operation(this).ExpandResponse(pList, pMessage, &out);
    CSnmpV3UsmOperation v3(this, 0);
    v3.SetReceived(packet.GetData(), packet.GetLength());
    return v3.ExpandResponse(pList, pMessage, &out);
}

// Receives one packet per pass, finds the list it answers and acts on the result: go on waiting,
// continue a GetBulk or walk, resend, split, or return. Wait mode 0 returns when one list is
// finished, mode 1 at the first good answer, modes 2 and 3 when all lists are finished. With
// bAnySource the sender's address does not decide the match, and a GetBulk set grows by one record
// per answering agent. The lists are changed in place, also when the wait fails.
VorlResult CVorlSnmpManager::commonGetResponse(bool bAnySource, int32_t nSession, CMibObjCollectionSetT* pSet,
                                               int32_t nWaitMode, VorlRetryParam* pRetry)
{
    VorlTraceScope trace(this, kFile, "commonGetResponse (MOCset)", __LINE__);
    if (pSet == nullptr)
        return trace.Fail(VORL_BAD_PARAMETER, 1, __LINE__, VORL_TEXT_NULL);
    if (findSession(nSession) < 0)
        return trace.Fail(VORL_BAD_PARAMETER, 2, __LINE__, VORL_TEXT_NOT_OPEN);
    if (!hasTransport())
        return trace.Fail(VORL_NOT_READY, 1, __LINE__, VORL_TEXT_NO_CALLBACK);
    // Retries are consumed from the caller's record if there is one, otherwise from the one kept
    // for the session.
    VorlRetryParam* pRecord = pRetry != nullptr ? pRetry : sessionRetryParam(nSession);
    // All lists are checked before the first receive, because the loop below uses their peers and
    // sessions without testing them again.
    for (int32_t i = 0; i < pSet->GetCount(); ++i)
    {
        CVorlMibObjCollection* pList = pSet->GetAt(i);
        if (pList == nullptr || pList->GetPeer() == nullptr || pList->GetSession() == nullptr)
            return trace.Fail(VORL_BAD_PARAMETER, 1, __LINE__, VORL_TEXT_BAD_VALUE);
    }
    // recvFrom gets this by address and may change it. Only a resend after a timeout sets it again
    // here, so a dropped packet does not start a new full timeout.
    int32_t nWait = pRecord->GetCurrentTimeout();
    // Counted over the whole wait and over all its lists, not for each list.
    int32_t nReports = 0;
    int32_t nReportsAllowed = 1;
    int32_t nSteps = 0;
    // The latest error answer received while retries were left; it is returned in place of a
    // timeout if nothing better follows.
    VorlResult nFailure = VORL_OK;
    // Messages that fail authentication, and authentic ones outside the time window (copies
    // of older answers), are dropped (RFC 3412 7.2 step 6, RFC 3414 3.2 steps 6 and 7b):
    // anyone can send them, so they end nothing; a wait that got only those says so.
    VorlResult nRefused = VORL_OK;
    bool bTakenAny = false;
    // A tooBig answer for one variable cannot be split: the wait ends with it at the end.
    bool bUnsplittable = false;
    // Lists whose continuation has ended; they are not continued again.
    std::vector<char> finished(static_cast<size_t>(pSet->GetCount()), 0);

    // Resends one list as its kind asks: discovery and time synchronisation anew.
    auto resend = [&](CVorlMibObjCollection* pList) -> VorlResult {
        int32_t nOperation = pList->Descriptor().nOperation;
        if (nOperation != VORL_OP_ENGINE_SEARCH && nOperation != VORL_OP_TIME_SYNC)
            return retryMessageSend(nSession, pList);
        // The send works on copies and fills a separate list. The waiting list takes over the new
        // request only when it was sent; after a failure it keeps its old ids.
        CSnmpAgentImp peer(*pList->GetPeer());
        CVorlSessionParam param(*pList->GetSession());
        CVorlMibObjCollection fresh;
        VorlResult r = nOperation == VORL_OP_ENGINE_SEARCH
                           ? SendEngineSearch(nSession, &peer.GetAddress(), &peer, &param, &fresh, nullptr)
                           : SendTimeStampSyncronize(nSession, &peer.GetAddress(), &peer, &param, &fresh, nullptr);
        if (r == VORL_OK)
            pList->Assign(fresh);
        return r;
    };
    // Runs the continuation of a GetBulk or walk list; more tells whether it sent again.
    auto proceed = [&](CVorlMibObjCollection* pList, int32_t& nMore) -> VorlResult {
        // Cleared first because the step limit below returns without calling a repeat method, and
        // the caller reads 0 as finished.
        nMore = 0;
        // A GetBulk asks its last complete row again while an agent answers only part of
        // the next: it never asks more often than a walk may collect variables. A walk is
        // bounded by the variables it collected, so that retries with fewer repetitions
        // change nothing of what it brings.
        if (!isWalk(pList) && ++nSteps > m_config.nWalkBound + 1)
        {
            // Reaching the limit is a normal end: the answered rows are kept and the result is
            // VORL_OK. The counter is shared by all lists of the wait. With nWalkBound 100, 101
            // continuations run and the next one stops here.
            trimUnanswered(pList);
            return VORL_OK;
        }
        // Walks branch off before the version test, since repeatWalk handles SNMPv1 itself.
        if (isWalk(pList))
            return repeatWalk(versionOf(pList), nSession, pList, &nMore);
        if (versionOf(pList) == VORL_VERSION_1)
            return repeatV1Bulk(nSession, pList, &nMore);
        return repeatV2Bulk(nSession, pList, &nMore);
    };
    // Whether a list continues: walks always, GetBulk of SNMPv1 row by row when complete,
    // of SNMPv2c and SNMPv3 when not complete.
    auto continues = [&](CVorlMibObjCollection* pList, bool bComplete) {
        // An SNMPv1 walk has one GetNext outstanding, so an incomplete list still waits for it.
        // With GetBulk an agent may return fewer repetitions than asked, so a list with unanswered
        // places is the normal case there and must go on.
        if (isWalk(pList))
            return bComplete || versionOf(pList) != VORL_VERSION_1;
        if (!isBulk(pList))
            return false;
        // repeatV1Bulk asks from the OIDs of the last row, so that row must be complete first. It
        // also lowers nMaxRepetitions by one each time: starting at 3, it continues at 3 and at 2
        // and stops at 1.
        if (versionOf(pList) == VORL_VERSION_1)
            return bComplete && pList->Descriptor().nMaxRepetitions > 1;
        return !bComplete;
    };

    for (;;)
    {
        // Looked at once per pass, so an abort takes effect only after the running receive has
        // returned. The lists keep what they have collected so far.
        if (takeAbort())
            return VORL_ABORTED;
        std::string strSource;
        VorlBytes packet;
        VorlResult nReceived = recvFrom(nSession, &strSource, &packet, &nWait);
        if (nReceived == VORL_TIMEOUT)
        {
            // A zero result means that a retry was available and is now used up; any other result
            // ends the wait below.
            if (!pRecord->consumeRetry())
            {
                for (int32_t i = 0; i < pSet->GetCount(); ++i)
                {
                    VorlResult r = resend(pSet->GetAt(i));
                    if (r != VORL_OK)
                        return trace.Fail(r, 3, __LINE__, " Return function error.:retryMessageSend()");
                }
                // Read again after consumeRetry, so that a timeout the record changes with the
                // retry applies to this round.
                nWait = pRecord->GetCurrentTimeout();
                countStatistic(this, 2, 2);
                continue;
            }
            for (int32_t i = 0; i < pSet->GetCount(); ++i)
                if (isBulk(pSet->GetAt(i)))
                    trimEmptyPlaceholders(pSet->GetAt(i));
            trace.Log(3, __LINE__, "Packet lost.");
            // An error answer says more than a timeout and comes first. Next comes a refused
            // message, but only if no answer was taken during the wait; otherwise the result is a
            // plain timeout.
            if (nFailure != VORL_OK)
                return nFailure;
            return nRefused != VORL_OK && !bTakenAny ? nRefused : VORL_TIMEOUT;
        }
        if (nReceived != VORL_OK)
            return trace.Fail(nReceived, 3, __LINE__, " Return function error.:recvFrom()");

        Asn1 message;
        message.Decode(packet.GetData(), packet.GetLength());
        int32_t nVersion = message.GetElement(0).ToInt();
        bool bKnown = true;
        if (nVersion == VORL_VERSION_3)
        {
            // Element 1 of an SNMPv3 message is msgGlobalData, whose element 3 is
            // msgSecurityModel. Model 3 is USM, the only one expandAnswer can process.
            if (message.GetElement(1).GetElement(3).ToInt() != 3)
            {
                countStatistic(this, 1, 39);
                trace.Log(3, __LINE__, "Illegal message. :Unknown Security Model.");
                bKnown = false;
            }
        }
        else if (nVersion != VORL_VERSION_1 && nVersion != VORL_VERSION_2C)
        {
            countStatistic(this, 1, 3);
            trace.Log(3, __LINE__, "Illegal message. :Unknown SNMP Version. ");
            bKnown = false;
        }
        // Stays -1 until a list accepts the packet; unknown versions and an empty set therefore
        // end in the drop below.
        int32_t nTaken = -1;
        VorlResult nAnswer = VORL_ILLEGAL_MESSAGE;
        if (bKnown && pSet->GetCount() > 0)
        {
            std::vector<int32_t> candidates;
            if (bAnySource && isBulk(pSet->GetAt(0)))
            {
                // One GetBulk record per agent: the last record stays the unanswered template.
                int32_t nFound = -1;
                for (int32_t i = 0; i < pSet->GetCount() - 1 && nFound < 0; ++i)
                    if (pSet->GetAt(i)->GetPeer()->GetAddress() == strSource)
                        nFound = i;
                if (nFound < 0)
                {
                    // The copy must be made before the answer is expanded, while the last record
                    // is still unanswered. The old last record becomes this agent's and the copy
                    // the new template: a set of one grows to two and the first agent gets index
                    // 0, a second agent then gets index 1 of three.
                    pSet->AddCopy(pSet->GetAt(pSet->GetCount() - 1));
                    // finished is indexed by list number in wait modes 2 and 3, so it has to grow
                    // along with the set.
                    finished.resize(static_cast<size_t>(pSet->GetCount()), 0);
                    nFound = pSet->GetCount() - 2;
                }
                candidates.push_back(nFound);
            }
            else
                for (int32_t i = 0; i < pSet->GetCount(); ++i)
                    // An answer counts only from the address the request went to.
                    if (bAnySource || pSet->GetAt(i)->GetPeer()->GetAddress() == strSource)
                        candidates.push_back(i);
            // VORL_ILLEGAL_MESSAGE means that the packet does not belong to this list, and the
            // next candidate is tried; the same happens after a refusal, which is only remembered.
            // Every other result, errors included, claims the packet for the list.
            for (int32_t i : candidates)
            {
                nAnswer = expandAnswer(pSet->GetAt(i), &message, nVersion, packet);
                if (nAnswer == VORL_AUTHENTICATION_FAILED || nAnswer == VORL_OUT_OF_WINDOW)
                    nRefused = nAnswer;
                else if (nAnswer != VORL_ILLEGAL_MESSAGE)
                {
                    nTaken = i;
                    // With bAnySource this is what ties a record to its agent: the search above
                    // compares this address when the agent's next packet arrives.
                    pSet->GetAt(i)->GetPeer()->SetAddress(&strSource);
                    break;
                }
            }
        }
        // No retry is used up and nothing is resent for a dropped packet; the wait just goes on
        // with the time left in nWait.
        if (nTaken < 0)
        {
            trace.Log(3, __LINE__, "Packet dumped. : ");
            continue;
        }
        bTakenAny = true;
        CVorlMibObjCollection* pList = pSet->GetAt(nTaken);
        int32_t nOperation = pList->Descriptor().nOperation;

        if (nAnswer == VORL_OK)
        {
            if (nWaitMode == 0)
            {
                bool bComplete = pList->AllAnswered() == 1;
                if (!continues(pList, bComplete))
                {
                    if (bComplete)
                        return bUnsplittable ? VORL_TOO_BIG : VORL_OK;
                    // Part of the list is still outstanding, for example when its variables went
                    // out in several requests after a split.
                    continue;
                }
                int32_t nMore = 0;
                VorlResult r = proceed(pList, nMore);
                if (r != VORL_OK)
                    return r;
                if (nMore == 0)
                    return VORL_OK;
                continue;
            }
            // One good answer is enough, even if the list is incomplete. GetBulk lists and walks
            // lose the unanswered places at their end, so that the caller does not get them as
            // results.
            if (nWaitMode == 1)
            {
                if (isBulk(pList) || isWalk(pList))
                    trimUnanswered(pList);
                return VORL_OK;
            }
            if (nWaitMode == 2 || nWaitMode == 3)
            {
                bool bAllDone = true;
                for (int32_t i = 0; i < pSet->GetCount(); ++i)
                {
                    CVorlMibObjCollection* p = pSet->GetAt(i);
                    bool bComplete = p->AllAnswered() == 1;
                    // Without this a walk that has ended would be asked again: its trimmed list is
                    // complete, and a complete walk counts as continuing.
                    if (finished[static_cast<size_t>(i)] != 0)
                        continue;
                    if (!continues(p, bComplete))
                    {
                        if (!bComplete)
                            bAllDone = false;
                        continue;
                    }
                    // The last record is the template for agents not heard from yet. It never gets
                    // an answer, so waiting for it would keep the set from ever being done.
                    if (bAnySource && !bComplete && isBulk(p) && i == pSet->GetCount() - 1)
                        continue;
                    // Only the list that took this answer moves on; the others wait for theirs.
                    if (i != nTaken && !bComplete)
                    {
                        bAllDone = false;
                        continue;
                    }
                    int32_t nMore = 0;
                    VorlResult r = proceed(p, nMore);
                    if (r != VORL_OK)
                        return r;
                    if (nMore != 0)
                        bAllDone = false;
                    else
                        finished[static_cast<size_t>(i)] = 1;
                }
                if (bAllDone)
                    return bUnsplittable ? VORL_TOO_BIG : VORL_OK;
                continue;
            }
            return trace.Fail(VORL_BAD_PARAMETER, 1, __LINE__, VORL_TEXT_BAD_VALUE);
        }

        if (nAnswer == VORL_UNKNOWN_ENGINE_ID || nAnswer == VORL_NOT_IN_TIME_WINDOWS)
        {
            // For engine discovery this report is the awaited answer, since it carries the agent's
            // engine ID. In the same way notInTimeWindows below completes a time synchronisation.
            if (nAnswer == VORL_UNKNOWN_ENGINE_ID && nOperation == VORL_OP_ENGINE_SEARCH)
                return VORL_OK;
            if (nAnswer == VORL_NOT_IN_TIME_WINDOWS && nOperation == VORL_OP_TIME_SYNC)
                return VORL_OK;
            // The whole list counts as unanswered again, so that nothing the report matched passes
            // for an answer when completeness is tested.
            for (int32_t i = 0; i < pList->GetIdCount(); ++i)
                pList->SetAnsweredAt(i, 0);
            if (nAnswer == VORL_NOT_IN_TIME_WINDOWS)
                countStatistic(this, 2, 5);
            // One resend in all for these answers; the second ends the wait. A new engine ID
            // comes with no notion of its clock (RFC 3414 4): the notInTimeWindows report that
            // brings it gets a resend of its own, once.
            if (nAnswer == VORL_UNKNOWN_ENGINE_ID && pList->GetPeer()->GetTimeStamp() == 0)
                nReportsAllowed = 2;
            // With a known clock the first report leads to a resend and the second returns. If the
            // time stamp is 0 at an unknown engine ID, two are allowed: that report and the
            // following notInTimeWindows each get a resend, and a third ends the wait.
            if (++nReports > nReportsAllowed)
                return nAnswer;
            VorlResult r = resend(pList);
            if (r != VORL_OK)
                return trace.Fail(r, 3, __LINE__, " Return function error.:retryMessageSend()");
            continue;
        }

        if (nAnswer == VORL_TOO_BIG)
        {
            if (nOperation != VORL_OP_GET && nOperation != VORL_OP_GETNEXT && nOperation != VORL_OP_SET)
            {
                // A GetBulk walk asks again with fewer repetitions, and fails only with one.
                if (isWalk(pList) && versionOf(pList) != VORL_VERSION_1)
                {
                    // repeatWalk halves nMaxRepetitions, for instance 10, 5, 2, 1, and repeats the
                    // same step. An error at 1 comes back as its result and ends the wait.
                    int32_t nMore = 0;
                    VorlResult r = proceed(pList, nMore);
                    if (r != VORL_OK)
                        return r;
                    if (nMore != 0)
                        continue;
                }
                trimUnanswered(pList);
                return VORL_TOO_BIG;
            }
            int32_t nStart;
            int32_t nEnd;
            if (nVersion == VORL_VERSION_3)
            {
                // The variables of one request stand next to each other and share its ids, so the
                // run from nStart up to nEnd is what the agent found too big. SNMPv3 goes by the
                // message id, because the request-id lies in the scoped PDU, which may be
                // encrypted.
                int32_t nMessageId = message.GetElement(1).GetElement(0).ToInt();
                nStart = pList->FindMessageId(nMessageId);
                for (nEnd = nStart; nEnd < pList->GetIdCount() && pList->MessageIdAt(nEnd) == nMessageId;)
                    ++nEnd;
            }
            else
            {
                int32_t nRequestId = message.GetElement(2).GetElement(0).ToInt();
                nStart = pList->FindRequestId(nRequestId);
                for (nEnd = nStart; nEnd < pList->GetIdCount() && pList->RequestIdAt(nEnd) == nRequestId;)
                    ++nEnd;
            }
            int32_t n = nStart < 0 ? 0 : nEnd - nStart;
            if (n < 2)
            {
                // Other variables may still be answered, so the wait goes on and reports
                // VORL_TOO_BIG only once everything else is in.
                bool bPending = false;
                for (int32_t i = 0; i < pSet->GetCount(); ++i)
                    if (pSet->GetAt(i)->AllAnswered() != 1)
                        bPending = true;
                if (bPending)
                {
                    bUnsplittable = true;
                    continue;
                }
                return VORL_TOO_BIG;
            }
            CVorlMibObjCollection split;
            for (int32_t i = nStart; i < nEnd; ++i)
                split.AddCopy(pList->GetVariable(i));
            // A long run is first sent again with a count of 2; a short one, or one whose split
            // count has reached 2, with a count of n. With a threshold of 10, 12 variables give 2
            // and 5 variables give 5.
            int32_t nCount = n >= m_config.nSplitThreshold && pList->SplitCountAt(nStart) < 2 ? 2 : n;
            countStatistic(this, 2, 4);
            CSnmpAgentImp* pPeer = pList->GetPeer();
            std::string strAddress = pPeer->GetAddress();
            VorlResult r;
            const char* szFailure;
            if (nOperation == VORL_OP_GET)
            {
                r = Get(nSession, &strAddress, pPeer, pList->GetSession(), &split, nCount);
                szFailure = " Return function error.:GetRequest send error!";
            }
            else if (nOperation == VORL_OP_GETNEXT)
            {
                r = GetNext(nSession, &strAddress, pPeer, pList->GetSession(), &split, nCount);
                szFailure = " Return function error.:GetNextRequest send error!";
            }
            else
            {
                r = Set(nSession, &strAddress, pPeer, pList->GetSession(), &split, nCount);
                szFailure = " Return function error.:SetRequest send error!";
            }
            if (r != VORL_OK)
                return trace.Fail(r, 3, __LINE__, szFailure);
            // The new requests were sent from split, so their ids must be copied back or the
            // answers would match nothing in the list. Positions are kept: for a run from 4 to 7,
            // variable 6 takes the ids of split entry 2.
            for (int32_t i = nStart; i < nEnd; ++i)
            {
                pList->SetAnsweredAt(i, 0);
                pList->SetRequestIdAt(i, split.RequestIdAt(i - nStart));
                pList->SetMessageIdAt(i, split.MessageIdAt(i - nStart));
            }
            continue;
        }

        if (nAnswer == -1)
            trace.Log(3, __LINE__, "Packet dumped. :Unknown sockname.");
        // Any other error does not end the wait while retries are left: a good answer may still
        // arrive, and the next timeout resends. Without retries the error is returned at once.
        nFailure = nAnswer;
        if (pRecord->GetRetriesLeft() > 0)
            continue;
        return nAnswer;
    }
}
