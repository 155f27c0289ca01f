// CVorlLib: the form of received messages. RFC 3417 8 has SNMP write every simple and
// application type primitive and only SEQUENCEs and PDUs constructed; an element of another
// class or form is none of the message's, whatever its tag number says.
#include "VorlLib.h"

#include "VorlSnmpManager.h"
#include "VorlTraceScope.h"

namespace
{
// An element's class (-1: any), form and tag number (-1: any).
struct Form
{
    int32_t nClass;
    int32_t bConstructed;
    int32_t nTagNumber;
};

const Form kInteger = {Asn1::kUniversal, 0, 2};
const Form kOctets = {Asn1::kUniversal, 0, 4};
const Form kOid = {Asn1::kUniversal, 0, 6};
const Form kSequence = {Asn1::kUniversal, 1, 16};
const Form kPdu = {Asn1::kContext, 1, -1};
const Form kIpAddress = {Asn1::kApplication, 0, 0};
const Form kTimeTicks = {Asn1::kApplication, 0, 3};
// A variable's value may be of any type; each of them is primitive, the exceptions too.
const Form kValue = {-1, 0, -1};

bool is(const Asn1::Header& h, const Form& form)
{
    return h.Is(form.nClass, form.bConstructed, form.nTagNumber);
}

bool is(const Asn1& element, const Form& form)
{
    return element.Is(form.nClass, form.bConstructed, form.nTagNumber);
}

// Whether the elements from the start of p[0, n) have the forms in order, as far as they are
// there; their headers go to aHeader and their number to nPresent.
bool formed(const unsigned char* p, int32_t n, const Form* aForm, int32_t nForms, Asn1::Header* aHeader,
            int32_t& nPresent)
{
    int32_t nPos = 0;
    for (nPresent = 0; nPresent < nForms && Asn1::ReadHeaderAt(p, n, nPos, aHeader[nPresent]); ++nPresent)
    {
        if (!is(aHeader[nPresent], aForm[nPresent]))
            return false;
        nPos = aHeader[nPresent].nEnd;
    }
    return true;
}

const unsigned char* contentsOf(const unsigned char* p, const Asn1::Header& h)
{
    return p + h.nContentStart;
}

// A PDU's contents: request-id, error-status and error-index (a Trap-PDU's enterprise,
// agent-addr, generic-trap, specific-trap and time-stamp), then the variable bindings, each
// a SEQUENCE of an OID and a value.
bool pduWellFormed(const unsigned char* p, const Asn1::Header& pdu)
{
    static const Form kFields[] = {kInteger, kInteger, kInteger, kSequence};
    static const Form kTrapFields[] = {kOid, kIpAddress, kInteger, kInteger, kTimeTicks, kSequence};
    static const Form kBinding[] = {kOid, kValue};
    bool bTrap = pdu.nTagNumber == 4;
    int32_t nFields = bTrap ? 6 : 4;
    Asn1::Header aField[6];
    int32_t nPresent = 0;
    const unsigned char* pContents = contentsOf(p, pdu);
    if (!formed(pContents, pdu.nContentLength, bTrap ? kTrapFields : kFields, nFields, aField, nPresent))
        return false;
    if (nPresent < nFields)
        return true;
    const Asn1::Header& list = aField[nFields - 1];
    const unsigned char* pList = contentsOf(pContents, list);
    Asn1::Header binding;
    for (int32_t nPos = 0; Asn1::ReadHeaderAt(pList, list.nContentLength, nPos, binding); nPos = binding.nEnd)
    {
        // A binding without a name that reads as an OID answers no variable.
        Asn1::Header aPart[2];
        const unsigned char* pBinding = contentsOf(pList, binding);
        if (!is(binding, kSequence) || !formed(pBinding, binding.nContentLength, kBinding, 2, aPart, nPresent) ||
            nPresent == 0 || !Asn1::OidContentsFit(contentsOf(pBinding, aPart[0]), aPart[0].nContentLength))
            return false;
    }
    return true;
}

// The contents of a scoped PDU: contextEngineID, contextName and the PDU.
bool scopedContentsWellFormed(const unsigned char* p, int32_t n)
{
    static const Form kParts[] = {kOctets, kOctets, kPdu};
    Asn1::Header aPart[3];
    int32_t nPresent = 0;
    return formed(p, n, kParts, 3, aPart, nPresent) && (nPresent < 3 || pduWellFormed(p, aPart[2]));
}
} // namespace

bool CVorlLib::isPdu(const Asn1& element, int32_t nTagNumber)
{
    return element.Is(kPdu.nClass, kPdu.bConstructed, nTagNumber);
}

bool CVorlLib::communityMessageWellFormed(const Asn1& message)
{
    static const Form kParts[] = {kInteger, kOctets, kPdu};
    const unsigned char* p = message.ValueRef().GetData();
    int32_t n = message.ValueRef().GetLength();
    Asn1::Header aPart[3];
    int32_t nPresent = 0;
    if (!is(message, kSequence) || !formed(p, n, kParts, 1, aPart, nPresent))
        return false;
    // After its version, another version's message has a layout of its own.
    int64_t nVersion =
        nPresent > 0 ? Asn1::IntFromBytes(contentsOf(p, aPart[0]), aPart[0].nContentLength) : 0;
    if (nVersion != VORL_VERSION_1 && nVersion != VORL_VERSION_2C)
        return true;
    return formed(p, n, kParts, 3, aPart, nPresent) && (nPresent < 3 || pduWellFormed(p, aPart[2]));
}

bool CVorlLib::v3MessageWellFormed(const Asn1& message)
{
    static const Form kParts[] = {kInteger, kSequence, kOctets};
    static const Form kGlobalData[] = {kInteger, kInteger, kOctets, kInteger};
    static const Form kUsm[] = {kOctets, kInteger, kInteger, kOctets, kOctets, kOctets};
    const unsigned char* p = message.ValueRef().GetData();
    int32_t n = message.ValueRef().GetLength();
    Asn1::Header aPart[3];
    Asn1::Header aGlobal[4];
    int32_t nParts = 0;
    int32_t nGlobal = 0;
    if (!is(message, kSequence) || !formed(p, n, kParts, 3, aPart, nParts) ||
        (nParts > 1 &&
         !formed(contentsOf(p, aPart[1]), aPart[1].nContentLength, kGlobalData, 4, aGlobal, nGlobal)))
        return false;
    if (nParts < 3)
        return true;
    // msgSecurityParameters hold the USM SEQUENCE.
    const unsigned char* pSecurity = contentsOf(p, aPart[2]);
    Asn1::Header usm;
    if (Asn1::ReadHeaderAt(pSecurity, aPart[2].nContentLength, 0, usm))
    {
        Asn1::Header aUsm[6];
        int32_t nUsm = 0;
        if (!is(usm, kSequence) ||
            !formed(contentsOf(pSecurity, usm), usm.nContentLength, kUsm, 6, aUsm, nUsm))
            return false;
    }
    // msgData: the scoped PDU, or with privacy the OCTET STRING of its encryption. Flags of
    // another length, or privacy without authentication, refuse the message by themselves.
    const Asn1::Header& flags = aGlobal[2];
    int32_t nLevel =
        nGlobal > 2 && flags.nContentLength == 1 ? *contentsOf(contentsOf(p, aPart[1]), flags) & 3 : 2;
    Asn1::Header data;
    if (nLevel == 2 || !Asn1::ReadHeaderAt(p, n, aPart[2].nEnd, data))
        return true;
    if (nLevel == 3)
        return is(data, kOctets);
    return is(data, kSequence) && scopedContentsWellFormed(contentsOf(p, data), data.nContentLength);
}

bool CVorlLib::scopedPduWellFormed(const Asn1& scopedPdu)
{
    return is(scopedPdu, kSequence) &&
           scopedContentsWellFormed(scopedPdu.ValueRef().GetData(), scopedPdu.ValueRef().GetLength());
}

VorlResult CVorlLib::parseError(CVorlSnmpManager* pContext, const VorlTraceScope& trace, int32_t nLine)
{
    // snmpInASNParseErrs, the sixth counter of the snmp group.
    CVorlSnmpManager::countStatistic(pContext, 1, 6);
    return trace.Fail(VORL_ILLEGAL_MESSAGE, 3, nLine, "Illegal message. :ASN.1 parse error");
}
