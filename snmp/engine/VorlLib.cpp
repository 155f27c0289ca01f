// CVorlLib: PDUs of all versions and the expansion of answers into request records.
#include "VorlLib.h"

#include <cstring>

#include "VorlSnmpManager.h"
#include "VorlTraceScope.h"

namespace
{
const char* const kFile = "CVorlLib";
}

Asn1 CVorlLib::buildPdu(int32_t nTagNumber, int32_t nRequestId, int32_t nFirst, int32_t nSecond,
                        const Asn1& varbinds)
{
    Binary contents;
    contents.Reserve(varbinds.ValueRef().GetLength() + 24);
    Asn1(nRequestId).EncodeTo(contents);
    Asn1(nFirst).EncodeTo(contents);
    Asn1(nSecond).EncodeTo(contents);
    varbinds.EncodeTo(contents);
    return Asn1(contents, nTagNumber, Asn1::kContext, 1);
}

Asn1 CVorlLib::varbindList(const CVorlMibObjCollection& list, int32_t nFirst, int32_t nCount, bool bWithValues)
{
    Asn1 varbinds(16, Asn1::kUniversal, 1);
    Binary contents;
    for (int32_t i = nFirst; i < nFirst + nCount && i < list.GetCount(); ++i)
    {
        const CVorlMibObj& variable = *list.GetVariable(i);
        contents.Clear();
        Asn1(Asn1::EncodeOid(variable.GetOid().c_str()), 6, Asn1::kUniversal, 0).EncodeTo(contents);
        if (bWithValues)
            variable.GetValue().EncodeTo(contents);
        else
            Asn1(5, Asn1::kUniversal, 0).EncodeTo(contents);
        varbinds.AddElement(Asn1(contents, 16, Asn1::kUniversal, 1));
    }
    return varbinds;
}

void CVorlLib::buildCommunityMessage(int32_t nVersion, const VorlBytes& community, const Asn1& pdu, Asn1* pOut)
{
    Binary contents;
    contents.Reserve(pdu.ValueRef().GetLength() + community.GetLength() + 16);
    Asn1(nVersion).EncodeTo(contents);
    size_t nCommunity = community.GetLength() > 0 ? std::strlen(reinterpret_cast<const char*>(community.GetData())) : 0;
    Asn1(community.GetData(), static_cast<int32_t>(nCommunity), 4, Asn1::kUniversal).EncodeTo(contents);
    pdu.EncodeTo(contents);
    pOut->AddElement(Asn1(contents, 16, Asn1::kUniversal, 1));
}

void CVorlLib::markIllegal(CVorlMibObjCollection* pRecord)
{
    for (int32_t i = 0; i < pRecord->GetCount(); ++i)
        if (pRecord->AnsweredAt(i) != 1)
            pRecord->GetVariable(i)->SetStatus(202);
}

VorlResult CVorlLib::vorlExpandV1Pdu(CVorlSnmpManager* pContext, const Asn1* pMessage,
                                     CVorlMibObjCollection* pRecord, const CVorlSessionParam* pSession)
{
    VorlTraceScope trace(pContext, kFile, "vorlExpandV1Pdu", __LINE__);
    if (pMessage == nullptr || pRecord == nullptr || pSession == nullptr)
        return trace.Fail(VORL_BAD_PARAMETER, 1, __LINE__, VORL_TEXT_NULL);
    VorlResult nResult = VORL_OK;
    int32_t nVersion = pMessage->GetElement(0).ToInt();
    Asn1 pdu;
    if (nVersion != pSession->GetVersion() || (nVersion != VORL_VERSION_1 && nVersion != VORL_VERSION_2C))
        nResult = trace.Fail(VORL_ILLEGAL_MESSAGE, 3, __LINE__, "Illegal message. :version");
    else
    {
        const Binary community = pMessage->GetElement(1).GetValue();
        if (!pSession->GetCommunity().Equals(community.GetData(), community.GetLength()))
        {
            CVorlSnmpManager::countStatistic(pContext, 1, 4);
            nResult = trace.Fail(VORL_ILLEGAL_MESSAGE, 3, __LINE__, "Illegal message. :Unknown community");
        }
        else
        {
            pdu = pMessage->GetElement(2);
            int32_t nType = pdu.GetTagNumber();
            static const int32_t aCounters[] = {15, 16, 0, 17, 19};
            if (nType == 2)
                CVorlSnmpManager::countStatistic(pContext, 1, 18);
            else
            {
                if (pdu.GetClass() == Asn1::kContext && nType >= 0 && nType <= 4)
                    CVorlSnmpManager::countStatistic(pContext, 1, aCounters[nType]);
                CVorlSnmpManager::countStatistic(pContext, 1, 41);
                nResult = trace.Fail(VORL_ILLEGAL_MESSAGE, 3, __LINE__, "Illegal message. :PDUtype");
            }
        }
    }
    if (nResult == VORL_OK)
    {
        int32_t nErrorStatus = pdu.GetElement(1).ToInt();
        int32_t nRequestId = pdu.GetElement(0).ToInt();
        int32_t nStart = pRecord->FindRequestId(nRequestId);
        if (nStart < 0)
        {
            CVorlSnmpManager::countStatistic(pContext, 1, 40);
            nResult = trace.Fail(VORL_ILLEGAL_MESSAGE, 3, __LINE__, "Illegal message. :request-id");
        }
        else if (nErrorStatus == 1)
        {
            pRecord->SetAnsweredOfRequest(nRequestId, 1);
            for (int32_t i = nStart; i < pRecord->GetIdCount() && pRecord->RequestIdAt(i) == nRequestId; ++i)
                pRecord->GetVariable(i)->SetStatus(1);
            CVorlSnmpManager::countStatistic(pContext, 1, 8);
            pRecord->IncrementSplitCount(nRequestId);
            return VORL_TOO_BIG;
        }
        else
        {
            nResult = vorlExpandPdu(pContext, &pdu, pRecord, nStart);
            if (nErrorStatus >= 2 && nErrorStatus <= 5)
                CVorlSnmpManager::countStatistic(pContext, 1, 7 + nErrorStatus);
        }
    }
    if (nResult == VORL_ILLEGAL_MESSAGE)
        markIllegal(pRecord);
    return nResult;
}

VorlResult CVorlLib::vorlExpandPdu(CVorlSnmpManager* pContext, const Asn1* pPdu, CVorlMibObjCollection* pRecord,
                                   int32_t nStart)
{
    VorlTraceScope trace(pContext, kFile, "vorlExpandPdu", __LINE__);
    if (pRecord == nullptr || pPdu == nullptr)
        return trace.Fail(VORL_BAD_PARAMETER, 1, __LINE__, VORL_TEXT_NULL);
    int32_t nErrorStatus = 0;
    int32_t nErrorIndex = 0;
    Asn1 varbinds;
    if (pPdu->GetTagNumber() == 4)
        varbinds = pPdu->GetElement(5);
    else
    {
        nErrorStatus = pPdu->GetElement(1).ToInt();
        nErrorIndex = pPdu->GetElement(2).ToInt();
        varbinds = pPdu->GetElement(3);
    }
    int32_t nOperation = pRecord->Descriptor().nOperation;
    int32_t nAnswers = varbinds.GetElementCount();
    if (nOperation != VORL_OP_GETBULK && nOperation != VORL_OP_WALK)
    {
        int32_t nRequestId = pRecord->RequestIdAt(nStart);
        int32_t k = 0;
        while (nStart + k < pRecord->GetIdCount() && pRecord->RequestIdAt(nStart + k) == nRequestId)
            ++k;
        if (nAnswers < k)
            return trace.Fail(VORL_ILLEGAL_MESSAGE, 3, __LINE__, "Illegal message. :shortVarBind");
        if (nAnswers > k)
            return trace.Fail(VORL_ILLEGAL_MESSAGE, 3, __LINE__, "Illegal message. :longVarBind");
    }
    int32_t nBefore = 0;
    int32_t nAfter = 0;
    if (nErrorStatus != 0)
    {
        if (nOperation != VORL_OP_SET)
        {
            nBefore = 201;
            nAfter = -1;
        }
        else if (nErrorStatus == 14 || nErrorStatus == 15)
            nBefore = nAfter = nErrorStatus == 14 ? 200 : 15;
        else
        {
            nBefore = 200;
            nAfter = -1;
        }
    }
    int32_t nIndex = nStart;
    bool bMatchNames = nOperation == VORL_OP_GET || nOperation == VORL_OP_SET;
    for (int32_t p = 0; p < nAnswers; ++p)
    {
        if (nIndex >= pRecord->GetCount())
        {
            trace.Log(3, __LINE__, "Over VarBind dumped.");
            break;
        }
        int32_t nStatus;
        if (nErrorIndex == 0 || p + 1 == nErrorIndex)
            nStatus = nErrorStatus;
        else
            nStatus = p + 1 < nErrorIndex ? nBefore : nAfter;
        Asn1 varbind = varbinds.GetElement(p);
        Asn1 name = varbind.GetElement(0);
        std::string strName = name.OidToText();
        if (strName.empty())
            return trace.Fail(VORL_INTERNAL_ERROR, 3, __LINE__, VORL_TEXT_PROGRAMMING);
        CVorlMibObj* pVariable = pRecord->GetVariable(nIndex);
        if (pVariable == nullptr)
            return trace.Fail(VORL_INTERNAL_ERROR, 1, __LINE__, VORL_TEXT_NULL);
        if (bMatchNames && strName != pVariable->GetOid())
        {
            trace.Log(3, __LINE__, "OID unmuch.");
            continue;
        }
        Asn1 value = varbind.GetElement(1);
        int32_t nType = value.GetType();
        pVariable->SetOid(strName);
        if (nType >= VORL_TYPE_NO_SUCH_OBJECT && nType <= VORL_TYPE_END_OF_MIB_VIEW)
        {
            int32_t nZero = 0;
            pVariable->SetInteger(VORL_TYPE_INTEGER, &nZero);
            nStatus = nType;
        }
        else if (!pVariable->takeValue(value))
            nStatus = 201;
        pVariable->SetStatus(nStatus);
        pRecord->SetAnsweredAt(nIndex, 1);
        ++nIndex;
    }
    return VORL_OK;
}
