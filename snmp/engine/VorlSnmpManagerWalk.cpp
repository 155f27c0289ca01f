// CVorlSnmpManager: walks, and the continuations of GetBulk requests and walks.
#include "VorlSnmpManager.h"

#include "VorlOid.h"
#include "VorlTraceScope.h"

namespace
{
const char* const kFile = "CVorlSnmpManager";

// Removes the unanswered variables at the end of a record, keeping at least nKeep.
void trimUnanswered(CVorlMibObjCollection* pList, int32_t nKeep)
{
    while (pList->GetCount() > nKeep && pList->AnsweredAt(pList->GetCount() - 1) != 1)
        pList->RemoveVariable(pList->GetCount() - 1);
}

// Where the run of the record's latest request starts.
int32_t latestRunStart(const CVorlMibObjCollection* pList)
{
    int32_t nLast = pList->GetIdCount() - 1;
    return nLast < 0 ? 0 : pList->FindRequestId(pList->RequestIdAt(nLast));
}

// The error-status an answer to the request whose run starts at nRun carried, or 0. The
// PDU's error-status (1 to 18) stands in the status of its variables; the exceptions of
// SNMPv2c (128 and up) end a walk where they stand and are none.
int32_t errorStatusOfRun(const CVorlMibObjCollection* pList, int32_t nRun)
{
    for (int32_t p = nRun; p < pList->GetCount() && p < pList->GetIdCount(); ++p)
    {
        int32_t nStatus = pList->GetVariable(p)->GetStatus();
        if (pList->AnsweredAt(p) == 1 && nStatus >= 1 && nStatus <= 18)
            return nStatus;
    }
    return 0;
}

// Gives the variables from nFirst on the ids of a request just sent, unanswered.
void takeIds(CVorlMibObjCollection* pList, int32_t nFirst, const CVorlMibObjCollection& sent)
{
    for (int32_t i = nFirst; i < pList->GetIdCount(); ++i)
    {
        pList->SetRequestIdAt(i, sent.RequestIdAt(0));
        pList->SetMessageIdAt(i, sent.MessageIdAt(0));
        pList->SetAnsweredAt(i, 0);
    }
}
}

VorlResult CVorlSnmpManager::Walk(int32_t nSession, const std::string* pAddress, CSnmpAgentImp* pPeer,
                                  CVorlSessionParam* pParam, CVorlMibObjCollection* pList, int32_t nMaxRepetitions)
{
    VorlTraceScope trace(this, kFile, "Async-Walk", __LINE__);
    VorlResult nResult = checkBeforeSend("Async-Walk", nSession, pAddress, pPeer, pParam, pList, false, 0);
    if (nResult != VORL_OK)
        return nResult;
    while (pList->GetCount() > 1)
        pList->RemoveVariable(pList->GetCount() - 1);
    std::string strRoot = pList->GetVariable(0)->GetOid();
    int32_t M = nMaxRepetitions;
    if (pParam->GetVersion() == VORL_VERSION_1)
        nResult = commonGet(VORL_OP_GETNEXT, "Async-Walk", nSession, pAddress, pPeer, pParam, pList, 1);
    else
    {
        if (M < 1)
            M = m_config.nWalkMaxRepetitions;
        nResult = commonGetBulk("Async-Walk", nSession, pAddress, pPeer, pParam, pList, 0, M);
    }
    if (nResult != VORL_OK)
        return nResult;
    VorlRequestInfo& info = pList->Descriptor();
    info.nOperation = VORL_OP_WALK;
    info.strRootOid = strRoot;
    info.nMaxRepetitions = M;
    info.nNonRepeaters = 0;
    info.nRepeaters = 1;
    return VORL_OK;
}

VorlResult CVorlSnmpManager::repeatV1Bulk(int32_t nSession, CVorlMibObjCollection* pList, int32_t* pMore)
{
    VorlTraceScope trace(this, kFile, "repeatV1Bulk", __LINE__);
    if (pList == nullptr || pMore == nullptr || pList->GetPeer() == nullptr || pList->GetSession() == nullptr)
        return trace.Fail(VORL_BAD_PARAMETER, 1, __LINE__, VORL_TEXT_NULL);
    if (findSession(nSession) < 0)
        return trace.Fail(VORL_NOT_READY, 2, __LINE__, VORL_TEXT_NOT_OPEN);
    VorlRequestInfo& info = pList->Descriptor();
    int32_t R = info.nRepeaters;
    int32_t nCount = pList->GetCount();
    int32_t nRowStart = nCount - R < 0 ? 0 : nCount - R;
    int32_t nSent = 0;
    VorlResult nResult = VORL_OK;
    for (int32_t p = nRowStart; p < nCount; ++p)
    {
        CVorlMibObj variable(*pList->GetVariable(p));
        if (variable.GetStatus() != 0)
        {
            // Nothing follows an error or exception: carried over without a request.
            pList->AddCopy(&variable);
            pList->AppendIds(nextRequestId(), nextMessageId(), 1);
            pList->SetAnsweredAt(pList->GetIdCount() - 1, 1);
            continue;
        }
        CVorlMibObjCollection single;
        single.AddCopy(&variable);
        CSnmpAgentImp peer(*pList->GetPeer());
        nResult = GetNext(nSession, &peer.GetAddress(), &peer, pList->GetSession(), &single, 1);
        if (nResult != VORL_OK)
        {
            trace.Log(3, __LINE__, " Return function error.:GetNext()");
            break;
        }
        pList->AddCopy(&variable);
        pList->AppendIds(single.RequestIdAt(0), single.MessageIdAt(0), 1);
        ++nSent;
    }
    --info.nMaxRepetitions;
    if (nSent > 0)
    {
        *pMore = 1;
        return nResult;
    }
    while (pList->GetCount() > nCount)
        pList->RemoveVariable(pList->GetCount() - 1);
    *pMore = 0;
    return VORL_OK;
}

VorlResult CVorlSnmpManager::repeatV2Bulk(int32_t nSession, CVorlMibObjCollection* pList, int32_t* pMore)
{
    VorlTraceScope trace(this, kFile, "repeatV2Bulk", __LINE__);
    if (pList == nullptr || pMore == nullptr || pList->GetPeer() == nullptr || pList->GetSession() == nullptr)
        return trace.Fail(VORL_BAD_PARAMETER, 1, __LINE__, VORL_TEXT_NULL);
    const VorlRequestInfo& info = pList->Descriptor();
    int32_t N = info.nNonRepeaters;
    int32_t R = info.nRepeaters;
    int32_t M = info.nMaxRepetitions;
    *pMore = 0;
    int32_t u = 0;
    while (u < pList->GetIdCount() && pList->AnsweredAt(u) == 1)
        ++u;
    int32_t nRun = latestRunStart(pList);
    // A continuation that was answered with nothing new ends the request.
    if (R < 1 || u < R + 2 * N || (nRun > 0 && u <= nRun))
    {
        trimUnanswered(pList, N + R);
        return VORL_OK;
    }
    int32_t i = N + R * ((u - N) / R);
    CVorlMibObjCollection next;
    bool bAnyValue = false;
    for (int32_t p = i - R; p < i; ++p)
    {
        CVorlMibObj oidOnly;
        oidOnly.SetOid(pList->GetVariable(p)->GetOid());
        next.AddCopy(&oidOnly);
        if (pList->GetVariable(p)->GetStatus() == 0)
            bAnyValue = true;
    }
    int32_t nRepetitions = M - (i - N) / R;
    if (!bAnyValue || nRepetitions < 1)
    {
        trimUnanswered(pList, N + R);
        return VORL_OK;
    }
    *pMore = 1;
    CSnmpAgentImp peer(*pList->GetPeer());
    VorlResult nResult = GetBulk(nSession, &peer.GetAddress(), &peer, pList->GetSession(), &next, 0, nRepetitions);
    if (nResult != VORL_OK)
        return trace.Fail(nResult, 3, __LINE__, " Return function error.:GetBulk()");
    takeIds(pList, i, next);
    return VORL_OK;
}

VorlResult CVorlSnmpManager::repeatWalk(int32_t nVersion, int32_t nSession, CVorlMibObjCollection* pList,
                                        int32_t* pMore)
{
    VorlTraceScope trace(this, kFile, "repeatWalk", __LINE__);
    if (pList == nullptr || pMore == nullptr || pList->GetPeer() == nullptr || pList->GetSession() == nullptr)
        return trace.Fail(VORL_BAD_PARAMETER, 1, __LINE__, VORL_TEXT_NULL);
    if (findSession(nSession) < 0)
        return trace.Fail(VORL_NOT_READY, 2, __LINE__, VORL_TEXT_NOT_OPEN);
    *pMore = 0;
    const VorlRequestInfo& info = pList->Descriptor();
    const std::string& strRoot = info.strRootOid;
    int32_t nBound = m_config.nWalkBound;
    CSnmpAgentImp peer(*pList->GetPeer());
    if (nVersion == VORL_VERSION_1)
    {
        int32_t n = pList->GetCount();
        if (n == 0)
            return VORL_OK;
        CVorlMibObj* pLast = pList->GetVariable(n - 1);
        // noSuchName is the end of the agent's view; any other error-status fails the walk.
        int32_t nStatus = pLast->GetStatus();
        if (nStatus != 0 && nStatus != 2 && nStatus <= 18)
        {
            pList->RemoveVariable(n - 1);
            return trace.Fail(nStatus == 1 ? VORL_TOO_BIG : VORL_ERROR_STATUS, 3, __LINE__,
                              "Walk ended by an error-status.");
        }
        if (nStatus != 0)
            return VORL_OK;
        // Every answer must lie beyond the OID it answers; anything else would repeat.
        const std::string& strAsked = n >= 2 ? pList->GetVariable(n - 2)->GetOid() : strRoot;
        if (CVorlOid::Compare(pLast->GetOid(), strAsked) <= 0 || checkOidHighLow(strRoot, pLast->GetOid()))
        {
            pList->RemoveVariable(n - 1);
            return VORL_OK;
        }
        if (n >= nBound)
            return VORL_OK;
        CVorlMibObjCollection single;
        single.AddCopy(pLast);
        VorlResult nResult = GetNext(nSession, &peer.GetAddress(), &peer, pList->GetSession(), &single, 1);
        if (nResult != VORL_OK)
            return trace.Fail(nResult, 3, __LINE__, " Return function error.:GetNext()");
        pList->AddCopy(pLast);
        pList->AppendIds(single.RequestIdAt(0), single.MessageIdAt(0), 1);
        *pMore = 1;
        return VORL_OK;
    }
    if (nVersion != VORL_VERSION_2C && nVersion != VORL_VERSION_3)
        return VORL_OK;

    // The latest request and the OID it asked from.
    int32_t nRun = latestRunStart(pList);
    std::string strPrevious = nRun > 0 ? pList->GetVariable(nRun - 1)->GetOid() : strRoot;
    // An agent that cannot answer so many repetitions within the message size says tooBig,
    // or, as snmpd does, genErr: the same step is asked again with half of them. With one
    // repetition the error is the agent's own, and the walk fails with it.
    int32_t nError = errorStatusOfRun(pList, nRun);
    if (nError != 0)
    {
        while (pList->GetCount() > nRun)
            pList->RemoveVariable(pList->GetCount() - 1);
        VorlRequestInfo& descriptor = pList->Descriptor();
        if (descriptor.nMaxRepetitions <= 1)
            return trace.Fail(nError == 1 ? VORL_TOO_BIG : VORL_ERROR_STATUS, 3, __LINE__,
                              "Walk ended by an error-status.");
        descriptor.nMaxRepetitions /= 2;
        CVorlMibObjCollection again;
        CVorlMibObj from;
        from.SetOid(strPrevious);
        again.AddCopy(&from);
        VorlResult nResult =
            GetBulk(nSession, &peer.GetAddress(), &peer, pList->GetSession(), &again, 0, descriptor.nMaxRepetitions);
        if (nResult != VORL_OK)
            return trace.Fail(nResult, 3, __LINE__, " Return function error.:GetBulk()");
        // As the walk's first request did, a step from the root holds the root itself, so
        // that a resend after a timeout asks for it again.
        CVorlMibObj placeholder;
        for (int32_t k = 0; k < descriptor.nMaxRepetitions; ++k)
        {
            pList->AddCopy(k == 0 && nRun == 0 ? &from : &placeholder);
            pList->AppendIds(again.RequestIdAt(0), again.MessageIdAt(0), 1);
        }
        *pMore = 1;
        return VORL_OK;
    }
    // Its answers must rise above the OID it asked for, one after the other; the first that
    // does not, and all after it, are dropped. An exception ends the walk where it stands.
    bool bEnd = false;
    bool bAnswered = false;
    for (int32_t p = nRun; p < pList->GetCount() && !bEnd; ++p)
    {
        if (pList->AnsweredAt(p) != 1)
            continue;
        bAnswered = true;
        const std::string& strOid = pList->GetVariable(p)->GetOid();
        bool bException = pList->GetVariable(p)->GetStatus() != 0;
        if (bException || CVorlOid::Compare(strOid, strPrevious) <= 0)
        {
            int32_t nKeep = bException ? p + 1 : p;
            while (pList->GetCount() > nKeep)
                pList->RemoveVariable(pList->GetCount() - 1);
            bEnd = true;
        }
        else
            strPrevious = strOid;
    }
    int32_t b = pList->GetCount() - 1;
    while (b >= 0 && pList->AnsweredAt(b) != 1)
        --b;
    if (!bAnswered)
        bEnd = true;
    if (bEnd || b < 0 || checkOidHighLow(strRoot, pList->GetVariable(b)->GetOid()) || b + 1 > nBound)
    {
        while (pList->GetCount() > b + 1)
            pList->RemoveVariable(pList->GetCount() - 1);
        while (pList->GetCount() > 0)
        {
            int32_t nLast = pList->GetCount() - 1;
            if (!checkOidHighLow(strRoot, pList->GetVariable(nLast)->GetOid()) && nLast + 1 <= nBound)
                break;
            pList->RemoveVariable(nLast);
        }
        return VORL_OK;
    }
    int32_t j = pList->GetCount() - 1 - b;
    int32_t M = info.nMaxRepetitions;
    CVorlMibObjCollection single;
    CVorlMibObj asked;
    asked.SetOid(pList->GetVariable(b)->GetOid());
    single.AddCopy(&asked);
    VorlResult nResult = GetBulk(nSession, &peer.GetAddress(), &peer, pList->GetSession(), &single, 0, M);
    if (nResult != VORL_OK)
        return trace.Fail(nResult, 3, __LINE__, " Return function error.:GetBulk()");
    takeIds(pList, b + 1, single);
    CVorlMibObj placeholder;
    for (int32_t k = j; k < M; ++k)
    {
        pList->AddCopy(&placeholder);
        pList->AppendIds(single.RequestIdAt(0), single.MessageIdAt(0), 1);
    }
    *pMore = 1;
    return VORL_OK;
}
