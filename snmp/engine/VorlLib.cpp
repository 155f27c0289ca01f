// CVorlLib: PDUs of all versions and the expansion of answers into request records.
#include "VorlLib.h"

#include <cstring>
#include <utility>

#include "VorlSnmpManager.h"
#include "VorlTraceScope.h"

namespace
{
const char* const kFile = "CVorlLib";
}

VorlBytes CVorlLib::toBytes(const Binary& encoding)
{
    VorlBytes bytes;
    bytes.SetBytes(encoding.GetData(), encoding.GetLength());
    return bytes;
}

namespace
{
// The length of a PDU's contents: three INTEGERs and the variable bindings.
int32_t pduContentsLength(int32_t nRequestId, int32_t nFirst, int32_t nSecond, const Asn1& varbinds)
{
    // Must add up exactly what appendPduContents writes: buildCommunityMessage puts this sum into
    // the PDU's header before the contents are written, and a difference would corrupt the
    // message.
    return Asn1::IntegerLength(nRequestId) + Asn1::IntegerLength(nFirst) + Asn1::IntegerLength(nSecond) +
           varbinds.EncodedLength();
}

void appendPduContents(Binary& out, int32_t nRequestId, int32_t nFirst, int32_t nSecond, const Asn1& varbinds)
{
    Asn1::AppendInteger(out, nRequestId);
    Asn1::AppendInteger(out, nFirst);
    Asn1::AppendInteger(out, nSecond);
    varbinds.EncodeTo(out);
}
}

Asn1 CVorlLib::buildPdu(int32_t nTagNumber, int32_t nRequestId, int32_t nFirst, int32_t nSecond,
                        const Asn1& varbinds)
{
    Binary contents;
    contents.Reserve(pduContentsLength(nRequestId, nFirst, nSecond, varbinds));
    appendPduContents(contents, nRequestId, nFirst, nSecond, varbinds);
    return Asn1(std::move(contents), nTagNumber, Asn1::kContext, 1);
}

Asn1 CVorlLib::varbindList(const CVorlMibObjCollection& list, int32_t nFirst, int32_t nCount, bool bWithValues)
{
    static const unsigned char kNull[2] = {0x05, 0x00};
    // Comparing with the variables left, instead of adding first, keeps a very large nCount from
    // overflowing: in a list of 10, nFirst 4 and nCount 100 give the end 10.
    int32_t nEnd = nCount < list.GetCount() - nFirst ? nFirst + nCount : list.GetCount();
    // Room for the bindings, estimated: an arc and its separator take at most half as many
    // octets as characters (arcs of two digits less), and a short binding four octets of headers.
    int64_t nRoom = 0;
    for (int32_t i = nFirst; i < nEnd; ++i)
    {
        const CVorlMibObj& variable = *list.GetVariable(i);
        // For 1.3.6.1.2.1.1.5.0, 17 characters, without its value this adds 8 + 6 + 2 = 16 octets,
        // where the binding takes 14. The sum has 64 bits, since long lists could pass the int32_t
        // range before the cap below.
        nRoom += static_cast<int64_t>(variable.GetOid().size() / 2) + 6 +
                 (bWithValues ? variable.GetValue().EncodedLength() : 2);
    }
    Binary contents;
    contents.Reserve(nRoom < 0x7FFFFFFF ? static_cast<int32_t>(nRoom) : 0x7FFFFFFF);
    Binary name;
    for (int32_t i = nFirst; i < nEnd; ++i)
    {
        const CVorlMibObj& variable = *list.GetVariable(i);
        name.Clear();
        // The names were checked before the first message of the request was built.
        Asn1::AppendOidContents(variable.GetOid().c_str(), variable.GetOid().size(), name);
        // A header states its length ahead of the contents, so both parts are measured first: for
        // the name above 2 + 8 = 10 octets, and with 2 for NULL the SEQUENCE has length 12.
        int32_t nName = Asn1::HeaderLength(6, name.GetLength()) + name.GetLength();
        int32_t nValue = bWithValues ? variable.GetValue().EncodedLength() : 2;
        Asn1::AppendHeader(contents, Asn1::kUniversal, 1, 16, nName + nValue);
        Asn1::AppendHeader(contents, Asn1::kUniversal, 0, 6, name.GetLength());
        contents.AppendBytes(name.GetData(), name.GetLength());
        if (bWithValues)
            variable.GetValue().EncodeTo(contents);
        else
            contents.AppendBytes(kNull, 2);
    }
    return Asn1(std::move(contents), 16, Asn1::kUniversal, 1);
}

void CVorlLib::buildCommunityMessage(int32_t nVersion, const VorlBytes& community, int32_t nTagNumber,
                                     int32_t nRequestId, int32_t nFirst, int32_t nSecond, const Asn1& varbinds,
                                     Asn1* pOut)
{
    // The community ends at its first zero byte, and strlen can rely on the terminator VorlBytes
    // keeps. An empty one has a null pointer, so its length is tested first.
    int32_t nCommunity = community.GetLength() > 0
                             ? static_cast<int32_t>(std::strlen(reinterpret_cast<const char*>(community.GetData())))
                             : 0;
    // Sizes are worked out from the inside outwards, because the size of a header depends on the
    // length it states. Version 1, a community of 6 characters and 28 octets of PDU contents give
    // 3 + 2 + 6 + 2 + 28 = 41, and a message of 43 octets.
    int32_t nPdu = pduContentsLength(nRequestId, nFirst, nSecond, varbinds);
    int32_t nContents = Asn1::IntegerLength(nVersion) + Asn1::HeaderLength(4, nCommunity) + nCommunity +
                        Asn1::HeaderLength(nTagNumber, nPdu) + nPdu;
    // The whole message in one buffer of its exact size.
    Binary message;
    message.Reserve(Asn1::HeaderLength(16, nContents) + nContents);
    Asn1::AppendHeader(message, Asn1::kUniversal, 1, 16, nContents);
    Asn1::AppendInteger(message, nVersion);
    Asn1::AppendHeader(message, Asn1::kUniversal, 0, 4, nCommunity);
    message.AppendBytes(community.GetData(), nCommunity);
    Asn1::AppendHeader(message, Asn1::kContext, 1, nTagNumber, nPdu);
    appendPduContents(message, nRequestId, nFirst, nSecond, varbinds);
    pOut->AddEncoded(std::move(message));
}

// Covers the whole record and not just one request. A variable already answered keeps its status,
// and the answered flags are left as they are.
void CVorlLib::markIllegal(CVorlMibObjCollection* pRecord)
{
    for (int32_t i = 0; i < pRecord->GetCount(); ++i)
        if (pRecord->AnsweredAt(i) != 1)
            pRecord->GetVariable(i)->SetStatus(202);
}

// Checks form, version, community, PDU type and request-id in that order; the first failure
// decides the result. A message that passes is expanded by vorlExpandPduContents, unless its
// error-status is 1, which is settled here.
VorlResult CVorlLib::vorlExpandV1Pdu(CVorlSnmpManager* pContext, const Asn1* pMessage,
                                     CVorlMibObjCollection* pRecord, const CVorlSessionParam* pSession)
{
    VorlTraceScope trace(pContext, kFile, "vorlExpandV1Pdu", __LINE__);
    if (pMessage == nullptr || pRecord == nullptr || pSession == nullptr)
        return trace.Fail(VORL_BAD_PARAMETER, 1, __LINE__, VORL_TEXT_NULL);
    VorlResult nResult = VORL_OK;
    // The message is read in place: version, community and PDU, each empty when missing.
    const unsigned char* p = pMessage->ValueRef().GetData();
    Asn1::Header aPart[3] = {};
    int32_t nParts = 0;
    for (int32_t nPos = 0; nParts < 3 && Asn1::ReadHeaderAt(p, pMessage->ValueRef().GetLength(), nPos, aPart[nParts]);
         ++nParts)
        nPos = aPart[nParts].nEnd;
    // The positions in a header count from the pointer it was read with, so the same one must be
    // passed: p for the message's parts, pContents for the PDU's fields. The tag is not looked at.
    auto intAt = [](const unsigned char* pAt, const Asn1::Header& h, bool bPresent) -> int32_t {
        return bPresent ? static_cast<int32_t>(Asn1::IntFromBytes(pAt + h.nContentStart, h.nContentLength)) : 0;
    };
    const Asn1::Header& pdu = aPart[2];
    int32_t nVersion = intAt(p, aPart[0], nParts > 0);
    if (!communityMessageWellFormed(*pMessage))
        nResult = parseError(pContext, trace, __LINE__);
    else if (nVersion != pSession->GetVersion() ||
             (nVersion != VORL_VERSION_1 && nVersion != VORL_VERSION_2C))
        nResult = trace.Fail(VORL_ILLEGAL_MESSAGE, 3, __LINE__, "Illegal message. :version");
    else
    {
        const unsigned char* pCommunity = nParts > 1 && aPart[1].nContentLength > 0 ? p + aPart[1].nContentStart : nullptr;
        // The full received length is compared, so a longer community with the same beginning
        // fails. A missing or empty one matches only a session whose community is empty.
        if (!pSession->GetCommunity().Equals(pCommunity, nParts > 1 ? aPart[1].nContentLength : 0))
        {
            CVorlSnmpManager::countStatistic(pContext, 1, 4);
            nResult = trace.Fail(VORL_ILLEGAL_MESSAGE, 3, __LINE__, "Illegal message. :Unknown community");
        }
        else
        {
            int32_t nType = nParts > 2 ? pdu.nTagNumber : 0;
            // Counter by tag number: 0 gives 15, 1 gives 16, 3 gives 17 and 4 gives 19. Tag 2, the
            // one accepted, is counted as 18 before the table is used, so its entry is never read.
            static const int32_t aCounters[] = {15, 16, 0, 17, 19};
            if (nType == 2)
                CVorlSnmpManager::countStatistic(pContext, 1, 18);
            else
            {
                if (nParts > 2 && nType >= 0 && nType <= 4)
                    CVorlSnmpManager::countStatistic(pContext, 1, aCounters[nType]);
                CVorlSnmpManager::countStatistic(pContext, 1, 41);
                nResult = trace.Fail(VORL_ILLEGAL_MESSAGE, 3, __LINE__, "Illegal message. :PDUtype");
            }
        }
    }
    if (nResult == VORL_OK)
    {
        // request-id and error-status, the first two elements of the PDU's contents.
        const unsigned char* pContents = p + pdu.nContentStart;
        Asn1::Header aField[2] = {};
        int32_t nFields = 0;
        for (int32_t nPos = 0; nFields < 2 && Asn1::ReadHeaderAt(pContents, pdu.nContentLength, nPos, aField[nFields]);
             ++nFields)
            nPos = aField[nFields].nEnd;
        int32_t nErrorStatus = intAt(pContents, aField[1], nFields > 1);
        int32_t nRequestId = intAt(pContents, aField[0], nFields > 0);
        // The request-id ties the answer to its variables; the code below takes nStart as the
        // first of a run with this id.
        int32_t nStart = pRecord->FindRequestId(nRequestId);
        if (nStart < 0)
        {
            CVorlSnmpManager::countStatistic(pContext, 1, 40);
            nResult = trace.Fail(VORL_ILLEGAL_MESSAGE, 3, __LINE__, "Illegal message. :request-id");
        }
        else if (nErrorStatus == 1)
        {
            // The variables of this request alone get status 1 and count as answered, and its
            // split count goes up. The early return leaves the answer's bindings unread.
            pRecord->SetAnsweredOfRequest(nRequestId, 1);
            for (int32_t i = nStart; i < pRecord->GetIdCount() && pRecord->RequestIdAt(i) == nRequestId; ++i)
                pRecord->GetVariable(i)->SetStatus(1);
            CVorlSnmpManager::countStatistic(pContext, 1, 8);
            pRecord->IncrementSplitCount(nRequestId);
            return VORL_TOO_BIG;
        }
        else
        {
            nResult = vorlExpandPduContents(pContext, pdu.nTagNumber, pContents, pdu.nContentLength, pRecord, nStart);
            // Status 2 goes to counter 9 and status 5 to counter 12, even when the expansion has
            // failed.
            if (nErrorStatus >= 2 && nErrorStatus <= 5)
                CVorlSnmpManager::countStatistic(pContext, 1, 7 + nErrorStatus);
        }
    }
    // Other failures, such as the internal error for a name that cannot be read, leave the
    // unanswered variables unmarked.
    if (nResult == VORL_ILLEGAL_MESSAGE)
        markIllegal(pRecord);
    return nResult;
}

VorlResult CVorlLib::vorlExpandPdu(CVorlSnmpManager* pContext, const Asn1* pPdu, CVorlMibObjCollection* pRecord,
                                   int32_t nStart)
{
    // The null record makes the callee refuse the call, so a null PDU is reported there as a bad
    // parameter.
    if (pPdu == nullptr)
        return vorlExpandPduContents(pContext, 0, nullptr, 0, nullptr, nStart);
    return vorlExpandPduContents(pContext, pPdu->GetTagNumber(), pPdu->ValueRef().GetData(),
                                 pPdu->ValueRef().GetLength(), pRecord, nStart);
}

// Fills the record from nStart on, one variable for each binding accepted. VORL_OK does not mean
// that the agent succeeded: its errors are in the variables' statuses. A failure midway leaves the
// variables already filled as they are.
VorlResult CVorlLib::vorlExpandPduContents(CVorlSnmpManager* pContext, int32_t nTagNumber, const unsigned char* p,
                                           int32_t n, CVorlMibObjCollection* pRecord, int32_t nStart)
{
    VorlTraceScope trace(pContext, kFile, "vorlExpandPdu", __LINE__);
    if (pRecord == nullptr)
        return trace.Fail(VORL_BAD_PARAMETER, 1, __LINE__, VORL_TEXT_NULL);
    // The PDU is read in place: positions of its elements within its contents.
    int32_t aStart[6] = {0};
    int32_t aEnd[6] = {0};
    int32_t nElements = 0;
    for (int32_t nPos = 0; nElements < 6 && Asn1::ReadHeaderAt(p, n, nPos, &aStart[nElements], &aEnd[nElements]);
         ++nElements)
        nPos = aEnd[nElements];
    auto intAt = [&](int32_t k) -> int32_t {
        return k < nElements ? static_cast<int32_t>(Asn1::IntFromBytes(p + aStart[k], aEnd[k] - aStart[k])) : 0;
    };
    int32_t nErrorStatus = 0;
    int32_t nErrorIndex = 0;
    int32_t nList = 3;
    // Tag 4 is the SNMPv1 trap, with five fields before its list and no error fields, so status
    // and index stay 0.
    if (nTagNumber == 4)
        nList = 5;
    else
    {
        nErrorStatus = intAt(1);
        nErrorIndex = intAt(2);
    }
    int32_t nListStart = nList < nElements ? aStart[nList] : 0;
    int32_t nListEnd = nList < nElements ? aEnd[nList] : 0;
    int32_t nAnswers = 0;
    // This first pass only counts, so that a wrong number is refused before a variable is changed.
    for (int32_t nPos = nListStart, nNext = 0; Asn1::ReadHeaderAt(p, nListEnd, nPos, nullptr, &nNext); nPos = nNext)
        ++nAnswers;
    int32_t nOperation = pRecord->Descriptor().nOperation;
    if (nOperation != VORL_OP_GETBULK && nOperation != VORL_OP_WALK)
    {
        int32_t nRequestId = pRecord->RequestIdAt(nStart);
        int32_t k = 0;
        // A record can hold several requests, so the number expected is the length of the run with
        // this id: ids 7, 7, 8 from nStart 0 give k = 2.
        while (nStart + k < pRecord->GetIdCount() && pRecord->RequestIdAt(nStart + k) == nRequestId)
            ++k;
        if (nAnswers < k)
            return trace.Fail(VORL_ILLEGAL_MESSAGE, 3, __LINE__, "Illegal message. :shortVarBind");
        if (nAnswers > k)
            return trace.Fail(VORL_ILLEGAL_MESSAGE, 3, __LINE__, "Illegal message. :longVarBind");
    }
    // Statuses for the bindings before and after the one at error-index. Three variables of a GET
    // with error-status 2 and error-index 2 get 201, 2 and -1; those of a SET get 200, 2 and -1.
    // In a SET, status 14 puts 200 on both sides and status 15 puts 15.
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
    char aName[256];
    std::string strName;
    int32_t nPos = nListStart;
    for (int32_t nAnswer = 0; nAnswer < nAnswers; ++nAnswer)
    {
        // GetBulk and walk can come here, as their answers are not counted against the request:
        // the surplus is dropped and the result stays VORL_OK.
        if (nIndex >= pRecord->GetCount())
        {
            trace.Log(3, __LINE__, "Over VarBind dumped.");
            break;
        }
        int32_t nStatus;
        // error-index counts from 1. An index of 0 gives every binding the error-status itself,
        // which is 0 when there was no error.
        if (nErrorIndex == 0 || nAnswer + 1 == nErrorIndex)
            nStatus = nErrorStatus;
        else
            nStatus = nAnswer + 1 < nErrorIndex ? nBefore : nAfter;
        // One binding: {name, value}; a part that is missing reads as empty.
        int32_t nBinding = 0;
        int32_t nBindingEnd = 0;
        Asn1::ReadHeaderAt(p, nListEnd, nPos, &nBinding, &nBindingEnd);
        // Moved on before the checks, so that a binding skipped for its name is not read again.
        nPos = nBindingEnd;
        int32_t nNameStart = 0;
        int32_t nNameEnd = 0;
        int32_t nNameType = 0;
        bool bName = Asn1::ReadHeaderAt(p, nBindingEnd, nBinding, &nNameStart, &nNameEnd, &nNameType);
        CVorlMibObj* pVariable = pRecord->GetVariable(nIndex);
        // Most answers name the variable asked for: compared in place, without a text.
        bool bSame = pVariable != nullptr && bName &&
                     Asn1::OidEqualsText(p + nNameStart, nNameEnd - nNameStart, pVariable->GetOid().data(),
                                         pVariable->GetOid().size());
        const char* szName = aName;
        int32_t nName = 0;
        if (!bSame)
        {
            // The name's text, in a buffer of the stack unless it is very long.
            nName = bName ? Asn1::OidToChars(p + nNameStart, nNameEnd - nNameStart, aName, sizeof(aName)) : -1;
            // -2 tells that the text did not fit into aName. The uses below take the pointer
            // together with nName and need no terminator.
            if (nName == -2)
            {
                strName.clear();
                nName = Asn1::AppendOidText(p + nNameStart, nNameEnd - nNameStart, strName)
                            ? static_cast<int32_t>(strName.size())
                            : -1;
                szName = strName.data();
            }
            if (nName <= 0)
                return trace.Fail(VORL_INTERNAL_ERROR, 3, __LINE__, VORL_TEXT_PROGRAMMING);
            // bSame can be true only when the variable exists, so after this block pVariable is
            // not null.
            if (pVariable == nullptr)
                return trace.Fail(VORL_INTERNAL_ERROR, 1, __LINE__, VORL_TEXT_NULL);
            const std::string& strOid = pVariable->GetOid();
            bSame = strOid.size() == static_cast<size_t>(nName) && std::memcmp(strOid.data(), szName, strOid.size()) == 0;
        }
        // A GET or SET answer must name the variable asked for. nIndex stays where it is, so the
        // next binding is compared with the same variable.
        if (bMatchNames && !bSame)
        {
            trace.Log(3, __LINE__, "OID unmuch.");
            continue;
        }
        int32_t nValueStart = 0;
        int32_t nValueEnd = 0;
        int32_t nType = 0;
        // The value begins where the name ends; nNameEnd can be used because an unreadable name
        // has already returned above.
        if (!Asn1::ReadHeaderAt(p, nBindingEnd, nNameEnd, &nValueStart, &nValueEnd, &nType))
            nType = 0;
        // Operations other than GET and SET come here when the agent names another object: the
        // variable takes over that name.
        if (!bSame)
            pVariable->SetOid(szName, static_cast<size_t>(nName));
        // These exceptions carry no value, so the variable gets INTEGER 0, and the type itself
        // replaces the status worked out from error-status.
        if (nType >= VORL_TYPE_NO_SUCH_OBJECT && nType <= VORL_TYPE_END_OF_MIB_VIEW)
        {
            int32_t nZero = 0;
            pVariable->SetInteger(VORL_TYPE_INTEGER, &nZero);
            nStatus = nType;
        }
        else if (!pVariable->takeValue(nType, p + nValueStart, nValueEnd - nValueStart))
            nStatus = 201;
        pVariable->SetStatus(nStatus);
        // The flag keeps a later markIllegal from overwriting the status just set.
        pRecord->SetAnsweredAt(nIndex, 1);
        ++nIndex;
    }
    return VORL_OK;
}
