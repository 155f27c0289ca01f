// CVorlLib: SNMPv1 and SNMPv2 traps, with the SNMPv2 trap OID mapped as in RFC 3584.
#include "VorlLib.h"

#include <vector>

#include "VorlOid.h"
#include "VorlSnmpManager.h"
#include "VorlTraceScope.h"

namespace
{
// Reads a received trap into a VorlTrapInfo, giving SNMPv2 notifications the enterprise, generic
// and specific numbers an SNMPv1 trap has. Both entry points go the same way: version, form of the
// message, PDU type, header fields, variables, community, and last the state. Refused messages are
// traced at most steps, and parse errors and unexpected PDU types are also counted in the
// manager's statistics. Fields are stored as they are read, so a refused message can leave pTrap
// partly filled; the result must be checked before its contents are used.
const char* const kFile = "CVorlLib";
// snmpTrapEnterprise.0, the variable in which an SNMPv2 notification can name the enterprise of a
// standard trap.
const char* const kEnterpriseOid = "1.3.6.1.6.3.1.1.4.3.0";

// The variables of a trap, stored into a record of one empty variable per binding.
VorlResult expandTrapVariables(CVorlSnmpManager* pContext, const Asn1& pdu, const Asn1& varbinds,
                               CVorlMibObjCollection& record)
{
    // An empty list gives an empty record. The SNMPv1 path allows that; the SNMPv2 path refuses it
    // beforehand, as it reads the first variable without looking at the count.
    int32_t nCount = varbinds.GetElementCount();
    CVorlMibObj empty;
    for (int32_t i = 0; i < nCount; ++i)
        record.AddCopy(&empty);
    record.AppendIds(0, 0, nCount);
    record.Descriptor().nOperation = VORL_OP_GETNEXT;
    return CVorlLib::vorlExpandPdu(pContext, &pdu, &record, 0);
}

// The message's version; -1 when its first element is no INTEGER.
int32_t messageVersion(const Asn1& message)
{
    Asn1 version = message.GetElement(0);
    return version.Is(Asn1::kUniversal, 0, 2) ? version.ToInt() : -1;
}

bool communityAccepted(const TCCollection<CVorlSessionParam*>* pCommunities, int32_t nVersion,
                       const Binary& community)
{
    // An entry must match in version and in every octet of the community. Null entries are
    // skipped, and an empty list accepts nothing; callers that want no filtering pass a null list,
    // which they test before calling.
    for (int32_t i = 0; i < pCommunities->GetCount(); ++i)
    {
        const CVorlSessionParam* p = pCommunities->GetAt(i);
        if (p != nullptr && p->GetVersion() == nVersion &&
            p->GetCommunity().Equals(community.GetData(), community.GetLength()))
            return true;
    }
    return false;
}

bool countUnexpectedPdu(CVorlSnmpManager* pContext, int32_t nType, const int32_t* aCounters)
{
    // A table has five entries, for PDU tags 0 to 4, and an entry of 0 means no counter of its
    // own. Callers pass -1 for an element outside the context class, whose tag number is no PDU
    // type; then just counter 41 goes up.
    if (nType >= 0 && nType <= 4 && aCounters[nType] != 0)
        CVorlSnmpManager::countStatistic(pContext, 1, aCounters[nType]);
    CVorlSnmpManager::countStatistic(pContext, 1, 41);
    return false;
}
}

VorlResult CVorlLib::vorlExpandV1TrapPDU(CVorlSnmpManager* pContext, const Asn1* pMessage,
                                         const TCCollection<CVorlSessionParam*>* pCommunities, VorlTrapInfo* pTrap)
{
    VorlTraceScope trace(pContext, kFile, "vorlExpandV1TrapPDU", __LINE__);
    if (pMessage == nullptr || pTrap == nullptr)
        return trace.Fail(VORL_BAD_PARAMETER, 1, __LINE__, VORL_TEXT_NULL);
    // Only a community message is read as one: an SNMPv3 message carries its security
    // parameters where a Trap-PDU would be. SNMPv2c's builder hands its Trap-PDUs on here.
    int32_t nVersion = messageVersion(*pMessage);
    // Version and PDU type are stored before they are checked, so the caller can still see what
    // kind of message was refused.
    pTrap->SetVersion(nVersion);
    if (!CVorlLib::communityMessageWellFormed(*pMessage))
        return CVorlLib::parseError(pContext, trace, __LINE__);
    if (nVersion != VORL_VERSION_1 && nVersion != VORL_VERSION_2C)
        return trace.Fail(VORL_ILLEGAL_MESSAGE, 3, __LINE__, "Illegal message. :version");
    Asn1 pdu = pMessage->GetElement(2);
    pTrap->SetPduType(pdu.GetTagNumber());
    // snmpInTraps counts the PDU's arrival: a trap refused further down for its enterprise or
    // community has been counted too.
    if (isPdu(pdu, 4))
        CVorlSnmpManager::countStatistic(pContext, 1, 19);
    else
    {
        // Indexed by PDU tag, where a response (2) comes before a set (3), while the snmp group
        // numbers sets 17 and responses 18; hence 18 stands before 17.
        static const int32_t aCounters[] = {15, 16, 18, 17, 0};
        countUnexpectedPdu(pContext, pdu.GetClass() == Asn1::kContext ? pdu.GetTagNumber() : -1, aCounters);
        return trace.Fail(VORL_INTERNAL_ERROR, 3, __LINE__, "Illegal message. :PDUtype");
    }
    // An enterprise that is no readable OID (one cut short, say) would name another sender.
    Asn1 enterprise = pdu.GetElement(0);
    std::string strEnterprise = enterprise.OidToText();
    if (!enterprise.Is(Asn1::kUniversal, 0, 6) || strEnterprise.empty())
        return trace.Fail(VORL_ILLEGAL_MESSAGE, 3, __LINE__, "Illegal message. :enterprise");
    pTrap->SetEnterprise(&strEnterprise);
    VorlBytes address;
    Binary addressBytes = pdu.GetElement(1).GetValue();
    // An agent address without contents leaves the VorlBytes as constructed, and the trap is still
    // taken.
    if (addressBytes.GetLength() > 0)
        address.SetBytes(addressBytes.GetData(), addressBytes.GetLength());
    pTrap->SetAgentAddress(&address);
    pTrap->SetGenericTrap(pdu.GetElement(2).ToInt());
    pTrap->SetSpecificTrap(pdu.GetElement(3).ToInt());
    pTrap->SetTimeStamp(pdu.GetElement(4).ToInt());
    // RFC 1157 lets a trap carry no variables, but not lack their list.
    Asn1 varbinds = pdu.GetElement(5);
    // This tests that the list is there, not that it has elements: an empty SEQUENCE passes.
    if (!varbinds.Is(Asn1::kUniversal, 1, 16))
        return trace.Fail(VORL_ILLEGAL_MESSAGE, 3, __LINE__, "Illegal message. :varbind size 0");
    CVorlMibObjCollection record;
    VorlResult nResult = expandTrapVariables(pContext, pdu, varbinds, record);
    if (nResult != VORL_OK)
        return nResult;
    if (pCommunities != nullptr &&
        !communityAccepted(pCommunities, VORL_VERSION_1, pMessage->GetElement(1).GetValue()))
        return trace.Fail(VORL_ILLEGAL_MESSAGE, 3, __LINE__, "Illegal message. :Unknown community");
    // The state is set last, so an earlier return leaves it as the caller gave it, even where
    // other fields have been filled.
    pTrap->SetState(2);
    return VORL_OK;
}

VorlResult CVorlLib::vorlExpandV2TrapPDU(CVorlSnmpManager* pContext, const Asn1* pMessage,
                                         const TCCollection<CVorlSessionParam*>* pCommunities, VorlTrapInfo* pTrap)
{
    VorlTraceScope trace(pContext, kFile, "vorlExpandV2TrapPDU", __LINE__);
    if (pMessage == nullptr || pTrap == nullptr)
        return trace.Fail(VORL_BAD_PARAMETER, 1, __LINE__, VORL_TEXT_NULL);
    int32_t nVersion = messageVersion(*pMessage);
    pTrap->SetVersion(nVersion);
    if (!CVorlLib::communityMessageWellFormed(*pMessage))
        return CVorlLib::parseError(pContext, trace, __LINE__);
    if (nVersion != VORL_VERSION_2C)
        return trace.Fail(VORL_ILLEGAL_MESSAGE, 3, __LINE__, "Illegal message. :version");
    Asn1 pdu = pMessage->GetElement(2);
    int32_t nType = pdu.GetTagNumber();
    pTrap->SetPduType(nType);
    // Tag 6 is an InformRequest, 7 an SNMPv2-Trap; both have the same layout and are mapped alike.
    if (!isPdu(pdu, 6) && !isPdu(pdu, 7))
    {
        static const int32_t aCounters[] = {15, 16, 18, 17, 19};
        countUnexpectedPdu(pContext, pdu.GetClass() == Asn1::kContext ? nType : -1, aCounters);
        return trace.Fail(VORL_INTERNAL_ERROR, 3, __LINE__, "Illegal message. :PDUtype");
    }
    // Element 1 is the error-status, which is 0 in a notification. This refusal returns without a
    // trace entry.
    if (pdu.GetElement(1).ToInt() != 0)
        return VORL_ILLEGAL_MESSAGE;
    Asn1 varbinds = pdu.GetElement(3);
    // At least one binding is needed because GetVariable(0) is dereferenced below without a
    // further check.
    if (varbinds.GetElementCount() == 0)
        return trace.Fail(VORL_ILLEGAL_MESSAGE, 3, __LINE__, "Illegal message. :varbind size 0");
    CVorlMibObjCollection record;
    VorlResult nResult = expandTrapVariables(pContext, pdu, varbinds, record);
    if (nResult != VORL_OK)
        return nResult;
    // The first binding is sysUpTime.0 by the protocol. It is taken by position, its name is not
    // compared, and a value of another type counts as 0 ticks.
    uint32_t nTicks = 0;
    if (record.GetVariable(0)->GetUnsigned(&nTicks) != VORL_OK)
        nTicks = 0;
    pTrap->SetTimeStamp(static_cast<int32_t>(nTicks));
    std::string strTrapOid;
    // The second binding holds snmpTrapOID.0, again by position. If it is missing or no OID, the
    // text stays empty and the trap is mapped as enterprise-specific with specific number 0.
    if (record.GetCount() > 1)
        record.GetVariable(1)->GetOidValue(&strTrapOid);
    static const char* const kStandardPrefix = "1.3.6.1.6.3.1.1.5.";
    // The length test comes first: it allows exactly one character after the prefix, so
    // 1.3.6.1.6.3.1.1.5.12 is not standard, and it keeps size() - 1 and back() away from an empty
    // string.
    bool bStandard = strTrapOid.size() == std::string(kStandardPrefix).size() + 1 &&
                     strTrapOid.compare(0, strTrapOid.size() - 1, kStandardPrefix) == 0 &&
                     strTrapOid.back() >= '1' && strTrapOid.back() <= '6';
    if (bStandard)
    {
        // The last arc counts from 1, generic traps from 0: 1.3.6.1.6.3.1.1.5.3, linkDown, becomes
        // generic trap 2.
        pTrap->SetGenericTrap(strTrapOid.back() - '1');
        pTrap->SetSpecificTrap(0);
        std::string strEnterprise = "1.3.6.1.6.3.1.1.5";
        // The search starts after the uptime and trap OID. If the enterprise variable is absent or
        // its value is no OID, the default above stays; if it occurs more than once, the last OID
        // value wins.
        for (int32_t i = 2; i < record.GetCount(); ++i)
            if (record.GetVariable(i)->GetOid() == kEnterpriseOid)
                record.GetVariable(i)->GetOidValue(&strEnterprise);
        pTrap->SetEnterprise(&strEnterprise);
    }
    else
    {
        pTrap->SetGenericTrap(6);
        int32_t nArcs = CVorlOid::ArcCount(strTrapOid.c_str());
        // At least one element is allocated, so data() points to storage even when the OID has no
        // arcs.
        std::vector<uint32_t> arcs(static_cast<size_t>(nArcs > 0 ? nArcs : 1));
        if (!strTrapOid.empty())
            CVorlOid::FromString(strTrapOid.c_str(), arcs.data(), nArcs);
        pTrap->SetSpecificTrap(strTrapOid.empty() ? 0 : static_cast<int32_t>(arcs[static_cast<size_t>(nArcs - 1)]));
        if (nArcs > 2)
        {
            // The last arc became the specific number, and a 0 just before it is dropped as well:
            // 1.3.6.1.4.1.99999.0.7 gives specific 7 and enterprise 1.3.6.1.4.1.99999, while
            // 1.3.6.1.4.1.99999.2.7 keeps the 2.
            int32_t nKeep = nArcs - 1;
            if (nKeep > 2 && arcs[static_cast<size_t>(nKeep - 1)] == 0)
                --nKeep;
            std::string strEnterprise;
            CVorlOid::ToString(arcs.data(), nKeep, &strEnterprise);
            pTrap->SetEnterprise(&strEnterprise);
        }
    }
    // Only the message's own community lets a trap in. The snmpTrapCommunity.0 variable a
    // proxy may add (RFC 3584 3.1) tells where the trap came from; it is no credential.
    if (pCommunities != nullptr &&
        !communityAccepted(pCommunities, VORL_VERSION_2C, pMessage->GetElement(1).GetValue()))
        return trace.Fail(VORL_ILLEGAL_MESSAGE, 3, __LINE__, "Illegal message. :nowait community");
    pTrap->SetState(2);
    return VORL_OK;
}
