// CVorlSnmpManager: Get, GetNext, GetBulk and Set requests, message building and resends.
#include "VorlSnmpManager.h"

#include "SnmpV1Operation.h"
#include "SnmpV2Operation.h"
#include "SnmpV3UsmOperation.h"
#include "VorlLib.h"
#include "VorlTraceScope.h"

namespace
{
const char* const kFile = "CVorlSnmpManager";

// A name that names no OID is refused before anything is sent, rather than sent as the
// octets of another OID.
VorlResult checkOidTexts(const VorlTraceScope& trace, const CVorlMibObjCollection& list)
{
    for (int32_t i = 0; i < list.GetCount(); ++i)
    {
        const std::string& strOid = list.GetVariable(i)->GetOid();
        if (!Asn1::OidTextFits(strOid.data(), strOid.size()))
            return trace.Fail(VORL_BAD_PARAMETER, 1, __LINE__, VORL_TEXT_BAD_VALUE " :OID");
    }
    return VORL_OK;
}
}

// Enforces the order of calls for version 3: EngineSearch first and then, if the session
// authenticates, TimeStampSyncronize. Other versions pass at once.
VorlResult CVorlSnmpManager::checkV3Ready(const char* szLabel, CSnmpAgentImp* pPeer, CVorlSessionParam* pParam)
{
    if (pParam->GetVersion() != VORL_VERSION_3)
        return VORL_OK;
    VorlTraceScope trace(this, kFile, szLabel, __LINE__);
    if (pPeer->GetEngineId().GetLength() == 0)
        return trace.Fail(VORL_NOT_READY, 2, __LINE__, "EngineSearch not complete.");
    // A value of -1 in either field means the agent's clock is not known yet. Boots and time 0
    // count as known.
    if ((pPeer->GetBoots() == -1 || pPeer->GetTime() == -1) && pParam->effectiveAuthProtocol() != VORL_AUTH_NONE)
        return trace.Fail(VORL_NOT_READY, 2, __LINE__, "TimestampSyncronize not complete.");
    return VORL_OK;
}

// Makes the checks common to requests before anything is changed or sent. Null pointers come first
// because the later checks read through them; the version 3 state comes last.
VorlResult CVorlSnmpManager::checkBeforeSend(const char* szLabel, int32_t nSession, const std::string* pAddress,
                                             CSnmpAgentImp* pPeer, CVorlSessionParam* pParam,
                                             CVorlMibObjCollection* pList, bool bCheckCount, int32_t nMessageCount)
{
    VorlTraceScope trace(this, kFile, szLabel, __LINE__);
    if (pAddress == nullptr || pPeer == nullptr || pParam == nullptr || pList == nullptr)
        return trace.Fail(VORL_BAD_PARAMETER, 1, __LINE__, VORL_TEXT_NULL);
    // Only a message count of 0 is refused. A negative one passes, because commonGet gives it a
    // meaning.
    if (pList->GetCount() == 0 || (bCheckCount && nMessageCount == 0))
        return trace.Fail(VORL_BAD_PARAMETER, 1, __LINE__, VORL_TEXT_BAD_VALUE);
    // The failure was already traced inside checkOidTexts, so the code is returned without a
    // second trace.
    if (checkOidTexts(trace, *pList) != VORL_OK)
        return VORL_BAD_PARAMETER;
    if (findSession(nSession) < 0)
        return trace.Fail(VORL_NOT_READY, 2, __LINE__, VORL_TEXT_NOT_OPEN);
    if (!hasTransport())
        return trace.Fail(VORL_NOT_READY, 1, __LINE__, VORL_TEXT_NO_CALLBACK);
    return checkV3Ready(szLabel, pPeer, pParam);
}

VorlResult CVorlSnmpManager::Get(int32_t nSession, const std::string* pAddress, CSnmpAgentImp* pPeer,
                                 CVorlSessionParam* pParam, CVorlMibObjCollection* pList, int32_t nMessageCount)
{
    return commonGet(VORL_OP_GET, "Async-commonGet", nSession, pAddress, pPeer, pParam, pList, nMessageCount);
}

VorlResult CVorlSnmpManager::GetNext(int32_t nSession, const std::string* pAddress, CSnmpAgentImp* pPeer,
                                     CVorlSessionParam* pParam, CVorlMibObjCollection* pList, int32_t nMessageCount)
{
    return commonGet(VORL_OP_GETNEXT, "Async-commonGetNext", nSession, pAddress, pPeer, pParam, pList,
                     nMessageCount);
}

// A negative nMessageCount packs variables by message size here; for Get and GetNext it means a
// single message.
VorlResult CVorlSnmpManager::Set(int32_t nSession, const std::string* pAddress, CSnmpAgentImp* pPeer,
                                 CVorlSessionParam* pParam, CVorlMibObjCollection* pList, int32_t nMessageCount)
{
    return commonGet(VORL_OP_SET, "Async-Set", nSession, pAddress, pPeer, pParam, pList, nMessageCount);
}

// Sends the list as one or more messages, each with its own ids, and returns without waiting. If a
// message fails, the loop stops and the list describes just the messages that went out. Failed
// checks return before the list is touched.
VorlResult CVorlSnmpManager::commonGet(int32_t nOperation, const char* szLabel, int32_t nSession,
                                       const std::string* pAddress, CSnmpAgentImp* pPeer, CVorlSessionParam* pParam,
                                       CVorlMibObjCollection* pList, int32_t nMessageCount)
{
    VorlTraceScope trace(this, kFile, szLabel, __LINE__);
    VorlResult nResult = checkBeforeSend(szLabel, nSession, pAddress, pPeer, pParam, pList, true, nMessageCount);
    if (nResult != VORL_OK)
        return nResult;
    pPeer->SetAddress(pAddress);
    pList->ClearIds();
    int32_t n = pList->GetCount();
    int32_t nMaxSize = sessionMaxSize(nSession);
    bool bSet = nOperation == VORL_OP_SET;
    VorlRequestInfo info;
    info.nOperation = nOperation;
    int32_t nMessages = 0;
    // Sends one message of the variables [nFirst, nFirst + nCount) with new ids.
    auto sendPart = [&](int32_t nFirst, int32_t nCount, int32_t nRequestId, int32_t nMessageId,
                        const Binary& packet) -> VorlResult {
        VorlBytes bytes = CVorlLib::toBytes(packet);
        VorlResult r = sendTo(nSession, pAddress, &bytes);
        if (r != VORL_OK)
            return trace.Fail(r, 3, __LINE__, " Return function error.:sendTo()");
        // Ids are appended only after the send succeeded. As messages go out in list order, the id
        // at index i belongs to variable i, and variables never sent have no id.
        pList->AppendIds(nRequestId, nMessageId, nCount);
        ++nMessages;
        return VORL_OK;
    };
    if (bSet && nMessageCount < 0)
    {
        // Packing: as many variables per message as the maximum message size allows.
        int32_t nFirst = 0;
        while (nResult == VORL_OK && nFirst < n)
        {
            // The ids are drawn before the size is tried, because they are encoded in the message
            // and count towards its length.
            int32_t nRequestId = nextRequestId();
            int32_t nMessageId = nextMessageId();
            Binary packet;
            int32_t nCount = 0;
            // Adds one variable at a time and builds the complete message each time, so that the
            // real encoded length is compared, headers and security included. If 1, 2 and 3
            // variables give 400, 700 and 1010 bytes with a limit of 1000, two are sent and the
            // third opens the next message.
            while (nFirst + nCount < n)
            {
                Asn1 varbinds = CVorlLib::varbindList(*pList, nFirst, nCount + 1, true);
                Binary candidate;
                nResult = makeMessage(nMaxSize, nRequestId, nMessageId, pPeer, pParam, &varbinds, &info, &candidate);
                if (nResult != VORL_OK)
                    break;
                if (candidate.GetLength() > nMaxSize)
                    break;
                // Keeps the last message that fitted; the candidate that breaks the limit is
                // dropped.
                packet = std::move(candidate);
                ++nCount;
            }
            if (nResult != VORL_OK)
                break;
            if (nCount == 0)
            {
                // A variable that alone exceeds the maximum size cannot be sent at all.
                nResult = trace.Fail(VORL_BAD_PARAMETER, 1, __LINE__, VORL_TEXT_BAD_VALUE);
                break;
            }
            nResult = sendPart(nFirst, nCount, nRequestId, nMessageId, packet);
            nFirst += nCount;
        }
    }
    else
    {
        // Limited to between 1 and n, so there is no division by zero and no message without
        // variables.
        int32_t k = nMessageCount < 1 ? 1 : (nMessageCount > n ? n : nMessageCount);
        int32_t nFirst = 0;
        for (int32_t m = 0; m < k && nResult == VORL_OK; ++m)
        {
            // The remainder goes to the first messages, one variable each: 10 variables in 3
            // messages are sent as 4, 3 and 3.
            int32_t nCount = n / k + (m < n % k ? 1 : 0);
            int32_t nRequestId = nextRequestId();
            int32_t nMessageId = nextMessageId();
            Asn1 varbinds = CVorlLib::varbindList(*pList, nFirst, nCount, bSet);
            Binary packet;
            nResult = makeMessage(nMaxSize, nRequestId, nMessageId, pPeer, pParam, &varbinds, &info, &packet);
            if (nResult == VORL_OK)
                nResult = sendPart(nFirst, nCount, nRequestId, nMessageId, packet);
            nFirst += nCount;
        }
    }
    // Also after a failure: messages sent stay sent, and a wait can collect their answers.
    info.nMessageCount = nMessages;
    // Descriptor, peer and session must be on the list before a wait starts. A resend rebuilds
    // messages from them, and retryMessageSend refuses a list without peer or session.
    pList->SetDescriptor(&info);
    pList->SetPeer(pPeer);
    pList->SetSession(pParam);
    return nResult;
}

VorlResult CVorlSnmpManager::GetBulk(int32_t nSession, const std::string* pAddress, CSnmpAgentImp* pPeer,
                                     CVorlSessionParam* pParam, CVorlMibObjCollection* pList, int32_t nNonRepeaters,
                                     int32_t nMaxRepetitions)
{
    return commonGetBulk("Async-GetBulk", nSession, pAddress, pPeer, pParam, pList, nNonRepeaters, nMaxRepetitions);
}

// Sends one GetBulk message and enlarges the list to hold the expected values. The list gets its
// ids and descriptor before the message is built, so after a failed build or send it is already
// enlarged and marked.
VorlResult CVorlSnmpManager::commonGetBulk(const char* szLabel, int32_t nSession, const std::string* pAddress,
                                           CSnmpAgentImp* pPeer, CVorlSessionParam* pParam,
                                           CVorlMibObjCollection* pList, int32_t nNonRepeaters,
                                           int32_t nMaxRepetitions)
{
    VorlTraceScope trace(this, kFile, szLabel, __LINE__);
    if (pAddress == nullptr || pPeer == nullptr || pParam == nullptr || pList == nullptr)
        return trace.Fail(VORL_BAD_PARAMETER, 1, __LINE__, VORL_TEXT_NULL);
    if (nNonRepeaters < 0 || nMaxRepetitions < 0 || pList->GetCount() == 0)
        return trace.Fail(VORL_BAD_PARAMETER, 1, __LINE__, VORL_TEXT_BAD_VALUE);
    if (checkOidTexts(trace, *pList) != VORL_OK)
        return VORL_BAD_PARAMETER;
    if (findSession(nSession) < 0)
        return trace.Fail(VORL_NOT_READY, 2, __LINE__, VORL_TEXT_NOT_OPEN);
    if (!hasTransport())
        return trace.Fail(VORL_NOT_READY, 1, __LINE__, VORL_TEXT_NO_CALLBACK);
    VorlResult nResult = checkV3Ready(szLabel, pPeer, pParam);
    if (nResult != VORL_OK)
        return nResult;
    pPeer->SetAddress(pAddress);
    pList->ClearIds();
    int32_t n = pList->GetCount();
    int32_t N = nNonRepeaters;
    int32_t M = nMaxRepetitions;
    // With fewer variables than non-repeaters, all of them are non-repeaters and nothing is left
    // to repeat: 2 variables with nNonRepeaters 5 become N = 2, M = 0.
    if (n < N)
    {
        N = n;
        M = 0;
    }
    int32_t nRequestId = nextRequestId();
    int32_t nMessageId = nextMessageId();
    // Built before the placeholders are added, which must not be sent. With M == 0 the repeaters
    // would return nothing, so only the first N variables are put in.
    Asn1 varbinds = CVorlLib::varbindList(*pList, 0, M == 0 ? N : n, false);
    // SNMPv1 has no GetBulk PDU, so its list keeps one entry per variable.
    if (pParam->GetVersion() != VORL_VERSION_1)
    {
        // Each repeater already has one entry and needs M - 1 more. With n = 3, N = 1 and M = 10
        // that is 2 * 9 = 18, making 21 entries in all. The product is taken in 64 bits so that a
        // large M cannot overflow; M = 0 gives no positive count and adds nothing.
        int64_t nExtra = static_cast<int64_t>(n - N) * (M - 1);
        // Room for every value the agent may return, within what a message can carry.
        if (nExtra > 0x10000)
            nExtra = 0x10000;
        CVorlMibObj placeholder;
        for (int64_t i = 0; i < nExtra; ++i)
            pList->AddCopy(&placeholder);
    }
    // Placeholders get the same ids as the variables asked for, since one message answers them
    // all.
    pList->AppendIds(nRequestId, nMessageId, pList->GetCount());
    VorlRequestInfo info;
    // Repeaters and non-repeaters together give the number of variables before the placeholders,
    // which getbulkGetAnyResponse uses to cut the list back.
    info.nRepeaters = n - N;
    info.nNonRepeaters = N;
    info.nMaxRepetitions = M;
    info.nOperation = VORL_OP_GETBULK;
    info.nMessageCount = 1;
    pList->SetDescriptor(&info);
    Binary packet;
    nResult = makeMessage(sessionMaxSize(nSession), nRequestId, nMessageId, pPeer, pParam, &varbinds, &info, &packet);
    pList->SetPeer(pPeer);
    pList->SetSession(pParam);
    if (nResult != VORL_OK)
        return trace.Fail(nResult, 3, __LINE__, " Return function error.:makeMessage()");
    VorlBytes bytes = CVorlLib::toBytes(packet);
    nResult = sendTo(nSession, pAddress, &bytes);
    if (nResult != VORL_OK)
        return trace.Fail(nResult, 3, __LINE__, " Return function error.:sendTo()");
    return VORL_OK;
}

// Chooses the builder by the session's version and the call by the operation, then hands over the
// encoded message. *pOut is written only on success.
VorlResult CVorlSnmpManager::makeMessage(int32_t nMaxSize, int32_t nRequestId, int32_t nMessageId,
                                         CSnmpAgentImp* pPeer, CVorlSessionParam* pParam, Asn1* pVarbinds,
                                         const VorlRequestInfo* pInfo, Binary* pOut)
{
    VorlTraceScope trace(this, kFile, "makeMessage", __LINE__);
    if (pPeer == nullptr || pParam == nullptr || pVarbinds == nullptr || pInfo == nullptr || pOut == nullptr)
        return trace.Fail(VORL_BAD_PARAMETER, 1, __LINE__, VORL_TEXT_NULL);
    CSnmpV1Operation v1;
    CSnmpV2Operation v2;
    CSnmpV3UsmOperation v3(this, nMaxSize);
    ACSnmpOperation* pBuilder;
    int32_t nVersion = pParam->GetVersion();
    if (nVersion == VORL_VERSION_1)
        pBuilder = &v1;
    else if (nVersion == VORL_VERSION_2C)
        pBuilder = &v2;
    else if (nVersion == VORL_VERSION_3)
        pBuilder = &v3;
    else
        return trace.Fail(VORL_BAD_PARAMETER, 1, __LINE__, VORL_TEXT_BAD_VALUE);
    Asn1 out;
    VorlResult nResult;
    const char* szFailure;
    switch (pInfo->nOperation)
    {
    case VORL_OP_GET:
        countStatistic(this, 1, 25);
        nResult = pBuilder->Get(nRequestId, nMessageId, pPeer, pParam, pVarbinds, &out);
        szFailure = " Return function error.:xxOperation::Get()";
        break;
    case VORL_OP_GETNEXT:
        countStatistic(this, 1, 26);
        nResult = pBuilder->GetNext(nRequestId, nMessageId, pPeer, pParam, pVarbinds, &out);
        szFailure = " Return function error.:xxOperation::GetNext()";
        break;
    case VORL_OP_GETBULK:
    case VORL_OP_WALK:
    {
        // A walk is sent as a GetBulk in which every variable repeats, so the non-repeaters of the
        // descriptor are ignored.
        bool bWalk = pInfo->nOperation == VORL_OP_WALK;
        // Version 1 is counted under the same number as GETNEXT above, as it has no GetBulk PDU.
        if (nVersion == VORL_VERSION_1)
            countStatistic(this, 1, 26);
        nResult = pBuilder->GetBulk(nRequestId, nMessageId, pPeer, pParam, pVarbinds, bWalk ? 0 : pInfo->nNonRepeaters,
                                    pInfo->nMaxRepetitions, &out);
        szFailure = bWalk ? " Return function error.:xxOperation-Walk()" : " Return function error.:xxOperation::GetBulk()";
        break;
    }
    case VORL_OP_SET:
        countStatistic(this, 1, 27);
        nResult = pBuilder->Set(nRequestId, nMessageId, pPeer, pParam, pVarbinds, &out);
        szFailure = " Return function error.:xxOperation::Set()";
        break;
    // Discovery and time synchronisation build their messages in their own methods and are refused
    // here.
    default:
        return trace.Fail(VORL_BAD_PARAMETER, 1, __LINE__, VORL_TEXT_BAD_VALUE);
    }
    if (nResult != VORL_OK)
        return trace.Fail(nResult, 3, __LINE__, szFailure);
    *pOut = out.TakeValue();
    return VORL_OK;
}

// Sends again the messages of the list that have no answer yet. Variables with the same request id
// form one message, and i and j mark the start and end of such a run. A failure ends the loop, and
// messages already resent stay sent. With nothing unanswered it returns VORL_OK without sending.
VorlResult CVorlSnmpManager::retryMessageSend(int32_t nSession, CVorlMibObjCollection* pList)
{
    VorlTraceScope trace(this, kFile, "retryMessageSend", __LINE__);
    if (pList == nullptr || pList->GetPeer() == nullptr || pList->GetSession() == nullptr)
        return trace.Fail(VORL_BAD_PARAMETER, 1, __LINE__, VORL_TEXT_NULL);
    if (findSession(nSession) < 0)
        return trace.Fail(VORL_NOT_READY, 2, __LINE__, VORL_TEXT_NOT_OPEN);
    CVorlSessionParam* pParam = pList->GetSession();
    const VorlRequestInfo& info = pList->Descriptor();
    bool bSet = info.nOperation == VORL_OP_SET;
    bool bBulk = info.nOperation == VORL_OP_GETBULK || info.nOperation == VORL_OP_WALK;
    int32_t nIds = pList->GetIdCount();
    for (int32_t i = 0; i < nIds;)
    {
        int32_t nRequestId = pList->RequestIdAt(i);
        int32_t j = i;
        while (j < nIds && pList->RequestIdAt(j) == nRequestId)
            ++j;
        // The first variable speaks for its whole message: if it is answered, the run is skipped.
        if (pList->AnsweredAt(i) == 1)
        {
            i = j;
            continue;
        }
        int32_t nMessageId = pList->MessageIdAt(i);
        // A version 3 message gets a new message id on every send, and all entries of the run must
        // take it so that the answer can be matched. The request id stays the same.
        if (pParam->GetVersion() == VORL_VERSION_3)
        {
            nMessageId = nextMessageId();
            for (int32_t k = i; k < j; ++k)
                pList->SetMessageIdAt(k, nMessageId);
        }
        // A copy, because a continuation changes the counts for this one message while the list's
        // descriptor must keep those of the original request.
        VorlRequestInfo sent = info;
        Asn1 varbinds;
        if (bBulk && i > 0 && pParam->GetVersion() != VORL_VERSION_1)
        {
            // A continuation asks again from the variables before its first one: the last
            // one answered for a walk, the last complete row for a GetBulk.
            int32_t nRepeaters = info.nOperation == VORL_OP_WALK || info.nRepeaters < 1 ? 1 : info.nRepeaters;
            int32_t nFrom = i - nRepeaters < 0 ? 0 : i - nRepeaters;
            varbinds = CVorlLib::varbindList(*pList, nFrom, i - nFrom, false);
            if (info.nOperation == VORL_OP_GETBULK)
            {
                sent.nNonRepeaters = 0;
                // Asks only for the rows still missing. With 1 non-repeater, 2 repeaters, 10
                // repetitions and i = 7, the variables at 5 and 6 are sent; (7 - 1) / 2 = 3 rows
                // are there, so 7 are requested.
                sent.nMaxRepetitions = info.nMaxRepetitions - (i - info.nNonRepeaters) / nRepeaters;
                if (sent.nMaxRepetitions < 1)
                    sent.nMaxRepetitions = 1;
            }
        }
        else
        {
            // Placeholders from commonGetBulk have an empty OID and end the part to send: of 3
            // variables followed by 18 placeholders, only the 3 go out.
            int32_t nEnd = i;
            while (nEnd < j && !pList->GetVariable(nEnd)->GetOid().empty())
                ++nEnd;
            varbinds = CVorlLib::varbindList(*pList, i, nEnd - i, bSet);
            // A placeholder ends the resend: nothing after it was asked for.
            if (nEnd < j)
                j = nIds;
        }
        Binary packet;
        VorlResult nResult =
            makeMessage(sessionMaxSize(nSession), nRequestId, nMessageId, pList->GetPeer(), pParam, &varbinds, &sent,
                        &packet);
        if (nResult != VORL_OK)
            return trace.Fail(nResult, 3, __LINE__, " Return function error.:makeMessage()");
        VorlBytes bytes = CVorlLib::toBytes(packet);
        nResult = sendTo(nSession, &pList->GetPeer()->GetAddress(), &bytes);
        if (nResult != VORL_OK)
            return trace.Fail(nResult, 3, __LINE__, " Return function error.:sendTo()");
        i = j;
    }
    return VORL_OK;
}
