// libFuzzer target for the SNMP module's handling of an agent's answers: a right agent whose every value must be stored, or any datagrams as the answers to the shipped packet lists, through the engine into the target's properties.
#include "RNCMApi.h"
#include "RNFuzzBer.h"
#include "RNFuzzDelivery.h"
#include "RNFuzzFramework.h"
#include "RNFuzzInput.h"
#include "RNFuzzSnmpAgent.h"
#include "RNFuzzSock.h"
#include "RNModuleController.h"
#include "RNModuleInstance.h"
#include "RNModuleParamCollection.h"
#include "RNProperty.h"
#include "RNSNMPOID.h"
#include "RNTarget.h"
#include "RNVariantType.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace
{

using rnfuzzber::Bytes;
using rnfuzzber::CElement;

const char* const kLists[] = {"GetListInfo_Unicast", "GetStatus_Unicast", "GetStatus_ZCL_Unicast",
                              "GetListInfo_Unicast"};
// The rows of the version tables and the values that may hold an answer's bytes.
const char* const kTables[] = {"MIB.krvVersion", "MIB.krPrtVersion"};
const char* const kTexts[] = {"MIB.krPrtDeviceStatus", "MIB.sysObjectID"};
// 1.3.6.1.4.1.99990.3, under which a device's sysObjectID carries its model name.
const Bytes kProducts = {0x2B, 0x06, 0x01, 0x04, 0x01, 0x86, 0x8D, 0x16, 0x03};

// An answer that echoes its request: the item holds the PDU's tag and what follows the
// request-id (error-status, error-index, bindings); the version, community and request-id
// are the request's. A request that does not read as a v1 or v2c message leaves the item.
void echoRequest(CRNFuzzSockFeed::Item& item, const Bytes& request)
{
    CElement message, version, community, pdu, id;
    if (item.bytes.empty() || !rnfuzzber::Read(request, 0, request.size(), message) || message.nTag != 0x30)
        return;
    const size_t nEnd = message.nAt + message.nLength;
    if (!rnfuzzber::Read(request, message.nAt, nEnd, version) ||
        !rnfuzzber::Read(request, version.nAt + version.nLength, nEnd, community) ||
        !rnfuzzber::Read(request, community.nAt + community.nLength, nEnd, pdu) ||
        !rnfuzzber::Read(request, pdu.nAt, pdu.nAt + pdu.nLength, id) || id.nTag != 0x02)
        return;
    Bytes body(request.begin() + static_cast<long>(id.nAt) - 2, request.begin() + static_cast<long>(id.nAt + id.nLength));
    if (id.nAt - 2 != pdu.nAt)
        return;
    body.insert(body.end(), item.bytes.begin() + 1, item.bytes.end());
    Bytes contents(request.begin() + static_cast<long>(message.nAt),
                   request.begin() + static_cast<long>(community.nAt + community.nLength));
    rnfuzzber::Append(contents, item.bytes[0], body);
    Bytes answer;
    rnfuzzber::Append(answer, 0x30, contents);
    item.bytes = answer;
}

// What an answer's element must be: an identifier octet, or one of these.
const RN_BYTE kPrimitive = 0x00;
const RN_BYTE kPdu = 0xA0;

enum Look
{
    LOOK_ABSENT,
    LOOK_RIGHT,
    LOOK_WRONG
};

// The element at nAt within nEnd and whether it is what cWant says (kPrimitive: of any
// primitive type; kPdu: context-specific and constructed). An element this reader cannot
// take (an indefinite or cut length, a tag number in more octets) counts as absent, so that
// only elements it reads can be of the wrong form.
Look look(const Bytes& bytes, size_t nAt, size_t nEnd, RN_BYTE cWant, CElement& e)
{
    if (nAt >= nEnd || (bytes[nAt] & 0x1F) == 0x1F || !rnfuzzber::Read(bytes, nAt, nEnd, e))
        return LOOK_ABSENT;
    bool bRight = cWant == kPrimitive ? (e.nTag & 0x20) == 0
                  : cWant == kPdu     ? (e.nTag & 0xE0) == kPdu
                                      : e.nTag == cWant;
    return bRight ? LOOK_RIGHT : LOOK_WRONG;
}

// Whether the elements from nAt within nEnd, as far as they are there, are what the wanted
// identifiers say; nRead tells how many there were, e holds the last.
bool formed(const Bytes& bytes, size_t nAt, size_t nEnd, std::initializer_list<RN_BYTE> wanted, CElement& e,
            size_t& nRead)
{
    nRead = 0;
    for (RN_BYTE cWant : wanted)
    {
        Look l = look(bytes, nAt, nEnd, cWant, e);
        if (l != LOOK_RIGHT)
            return l == LOOK_ABSENT;
        ++nRead;
        nAt = e.nAt + e.nLength;
    }
    return true;
}

// Whether a datagram has no element of another class or form than RFC 3417 8 gives SNMP: a
// SEQUENCE of an INTEGER version, an OCTET STRING community and a context-specific
// constructed PDU of three INTEGERs and the bindings, each a SEQUENCE of an OID and a
// primitive value. Only an answer of that form may bring a value.
bool wellFormed(const Bytes& bytes)
{
    CElement message, pdu, list, binding, e;
    size_t nRead = 0;
    Look l = look(bytes, 0, bytes.size(), 0x30, message);
    if (l != LOOK_RIGHT)
        return l == LOOK_ABSENT;
    if (!formed(bytes, message.nAt, message.nAt + message.nLength, {0x02, 0x04, kPdu}, pdu, nRead))
        return false;
    if (nRead < 3)
        return true;
    if (!formed(bytes, pdu.nAt, pdu.nAt + pdu.nLength, {0x02, 0x02, 0x02, 0x30}, list, nRead))
        return false;
    if (nRead < 4)
        return true;
    const size_t nEnd = list.nAt + list.nLength;
    for (size_t nAt = list.nAt; (l = look(bytes, nAt, nEnd, 0x30, binding)) != LOOK_ABSENT;
         nAt = binding.nAt + binding.nLength)
    {
        if (l == LOOK_WRONG ||
            !formed(bytes, binding.nAt, binding.nAt + binding.nLength, {0x06, kPrimitive}, e, nRead))
            return false;
    }
    return true;
}

// Every element whose tag number is an OBJECT IDENTIFIER's, of any class and form, that a
// datagram holds at any offset: more than the message's own OIDs, so that the checks on them
// never depend on how strictly the engine reads the tags and the structure around them.
void collectOIDs(const Bytes& bytes, std::vector<Bytes>& oids)
{
    CElement e;
    for (size_t nAt = 0; nAt < bytes.size(); ++nAt)
    {
        if ((bytes[nAt] & 0x1F) == 0x06 && rnfuzzber::Read(bytes, nAt, bytes.size(), e))
            oids.emplace_back(bytes.begin() + static_cast<long>(e.nAt),
                              bytes.begin() + static_cast<long>(e.nAt + e.nLength));
    }
}

// The sub-identifiers of OID contents in their shortest form, each below 2^31; false for
// contents that are not such (empty, cut, padded or wider).
bool subIdentifiers(const Bytes& oid, std::vector<uint32_t>& ids)
{
    uint64_t nValue = 0;
    bool bFirst = true;
    for (size_t n = 0; n < oid.size(); ++n)
    {
        if (bFirst && oid[n] == 0x80)
            return false;
        nValue = nValue << 7 | (oid[n] & 0x7F);
        if (nValue > 0x7FFFFFFF)
            return false;
        bFirst = (oid[n] & 0x80) == 0;
        if (bFirst)
        {
            ids.push_back(static_cast<uint32_t>(nValue));
            nValue = 0;
        }
    }
    return !oid.empty() && bFirst;
}

std::string dotted(const std::vector<uint32_t>& ids)
{
    std::string strText;
    for (size_t n = 0; n < ids.size(); ++n)
    {
        const uint32_t nFirst = ids[0] < 80 ? ids[0] / 40 : 2;
        strText += n == 0 ? std::to_string(nFirst) + "." + std::to_string(ids[0] - 40 * nFirst)
                          : "." + std::to_string(ids[n]);
    }
    return strText;
}

// The contents in the shortest form of their sub-identifiers (the engine reads padded ones
// too); empty when one does not fit 32 bits or the last is cut.
Bytes canonical(const Bytes& oid)
{
    Bytes out;
    uint64_t nValue = 0;
    for (RN_BYTE b : oid)
    {
        nValue = nValue << 7 | (b & 0x7F);
        if (nValue > 0xFFFFFFFFu)
            return Bytes();
        if (b & 0x80)
            continue;
        Bytes groups(1, static_cast<RN_BYTE>(nValue & 0x7F));
        for (nValue >>= 7; nValue > 0; nValue >>= 7)
            groups.insert(groups.begin(), static_cast<RN_BYTE>(0x80 | (nValue & 0x7F)));
        out.insert(out.end(), groups.begin(), groups.end());
        nValue = 0;
    }
    return !oid.empty() && (oid.back() & 0x80) == 0 ? out : Bytes();
}

Bytes bytesOf(const CRNByteArray& array)
{
    const RN_SIZE_T nLength = array.GetLength();
    return nLength > 0 ? Bytes(array.GetPtr(0, nLength), array.GetPtr(0, nLength) + nLength) : Bytes();
}

// The module's codec on an agent's OIDs: the text of contents it can hold (first
// sub-identifier of one byte, every one below 2^31) is the OID's, and that text encodes to
// the contents again.
void checkCodec(const Bytes& oid)
{
    std::vector<uint32_t> ids;
    if (!subIdentifiers(oid, ids) || ids[0] > 127)
        return;
    const std::string strText = dotted(ids);
    CRNByteArray octets;
    octets.Append(oid.data(), static_cast<RN_SIZE_T>(oid.size()));
    if (std::string(CRNSNMPOID::ToOIDString(octets).GetBuffer()) != strText)
        RNFuzzFault("the text of an agent's OID is another OID");
    CRNByteArray again;
    CRNSNMPOID::ToOIDOctets(strText.c_str(), again);
    if (bytesOf(again) != oid)
        RNFuzzFault("the text of an agent's OID does not encode to its contents");
}

bool contains(const Bytes& haystack, const RN_BYTE* pNeedle, size_t nLength)
{
    if (nLength == 0)
        return true;
    for (size_t n = 0; n + nLength <= haystack.size(); ++n)
    {
        if (memcmp(&haystack[n], pNeedle, nLength) == 0)
            return true;
    }
    return false;
}

// A value the module stored holds only bytes that a well-formed answer carried.
void checkFromAnswers(CRNProperty* pProperty, const std::vector<Bytes>& answers, const char* szWhat)
{
    if (pProperty == nullptr || pProperty->GetType() != RN_VARIANT_BINARY)
        return;
    const RN_BYTE* pValue = pProperty->GetBinary();
    const size_t nLength = static_cast<size_t>(pProperty->GetSize());
    for (const Bytes& answer : answers)
    {
        if (contains(answer, pValue, nLength))
            return;
    }
    RNFuzzFault(szWhat);
}

// The model name of a sysObjectID: the arcs after the products' OID, a length arc and one
// arc per character, each below 128; any other OID gives no text.
void checkModel(CRNProperty* pRoot, const std::vector<Bytes>& oids)
{
    // An answer of another type is stored by its own tag (an OCTET STRING as bytes, say).
    CRNProperty* pModel = pRoot->FindByPath("MIB.sysObjectID", false);
    if (pModel == nullptr || pModel->GetType() != RN_VARIANT_STRING)
        return;
    const CRNString strModel = pModel->AsString();
    const std::string strText(strModel.GetBuffer(), static_cast<size_t>(strModel.GetLength()));
    if (strText.empty())
        return;
    for (unsigned char c : strText)
    {
        if (c >= 0x80)
            RNFuzzFault("a model name with a byte that no arc of one byte gives");
    }
    // A text ends at its first NUL.
    const size_t nAt = kProducts.size();
    for (const Bytes& oid : oids)
    {
        const Bytes c = canonical(oid);
        if (c.size() <= nAt || !std::equal(kProducts.begin(), kProducts.end(), c.begin()) || c.size() != nAt + 1 + c[nAt])
            continue;
        const std::string strIndex(c.begin() + static_cast<long>(nAt) + 1, c.end());
        if (strIndex.substr(0, strIndex.find('\0')) == strText)
            return;
    }
    RNFuzzFault("a model name that no sysObjectID of a well-formed answer spells");
}

CRNFuzzFramework& framework()
{
    static CRNFuzzFramework* s_pFramework = new CRNFuzzFramework();
    return *s_pFramework;
}

// Every value a right agent holds for the list is stored where the list puts it, once,
// and nothing else is stored.
void checkDelivered(CRNProperty* pRoot, const CRNFuzzSnmpAgent& agent, const char* szList)
{
    CRNFuzzDelivery delivery;
    for (const std::string& strValue : agent.Expected(szList))
        delivery.Sent(strValue);
    std::function<void(CRNProperty*, const std::string&)> walk = [&](CRNProperty* pNode, const std::string& strPath) {
        for (CRNPropertyIterator it = pNode->GetChildIterator(); !it.IsEnd(); it.Next())
        {
            const std::string strChild = strPath + "." + it.Get()->GetName()->GetBuffer();
            if (it.Get()->GetType() != RN_VARIANT_EMPTY)
                delivery.Arrived(strChild + "=" + RNFuzzSnmpValue(it.Get()));
            walk(it.Get(), strChild);
        }
    };
    if (CRNProperty* pMib = pRoot->FindByPath("MIB", false))
        walk(pMib, "MIB");
    delivery.Check("a value a right agent sent was not stored", "a value stored more than once",
                   "a value stored that the agent does not hold");
}

} // namespace

// The first byte: the packet list (bits 0 and 1), SNMPv2c (bit 2), no retry (bit 3), and
// (bit 4) a right agent (CRNFuzzSnmpAgent) whose values and liberties the rest chooses;
// without it the rest is any datagrams, answers echoing the requests' ids where they ask to.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    CRNFuzzFramework& fw = framework();
    CRNFuzzInput input(pData, nSize);
    const uint8_t nMode = input.Byte();
    const int nRetry = (nMode & 8) != 0 ? 0 : 1;
    CRNFuzzSockFeed& feed = RNFuzzSockFeed();
    feed.Reset();
    std::unique_ptr<CRNFuzzSnmpAgent> pAgent;
    if ((nMode & 16) != 0)
    {
        pAgent.reset(new CRNFuzzSnmpAgent(input, nRetry));
        feed.device = [&](CRNFuzzSockFeed::Item& item) { return pAgent->Next(feed, item); };
    }
    else
    {
        feed.ReadItems(input);
        feed.fill = echoRequest;
    }
    feed.eEnd = CRNFuzzSockFeed::END_TIMEOUT;

    CRNTarget* pTarget = fw.NewTarget();
    CRNProperty* pRoot = pTarget->GetProperties();
    pRoot->FindByPath("IPAddress", true)->SetString(CRNString("127.0.0.1"));
    pRoot->FindByPath("RNPC.00_0005.SNMPEnable", true)->SetLong(1);
    CRNModuleInstance* pCommand = fw.Controller()->CreateModuleInstance(pTarget, "IOData_RNPC_Unicast", nullptr);
    CRNModuleInstance* pSnmp = pCommand != nullptr ? RNFuzzChild(pCommand, "SNMP") : nullptr;
    if (pSnmp == nullptr)
        RNFuzzFault("the shipped device command has no SNMP instance");
    CRNModuleParamCollection* pParams = pSnmp->GetParams();
    pParams->SetTarget(pTarget);
    pParams->SetMethodName("Request");
    pParams->GetParam("packetListName", true)->SetText(kLists[nMode & 3], RN_ENCODING_UTF8);
    pParams->GetParam("snmpVersion", true)->SetLong((nMode & 4) != 0 ? 1 : 0);
    pParams->GetParam("retry", true)->SetLong(nRetry);
    try
    {
        pSnmp->Run();
    }
    catch (ERNException* e)
    {
        e->Destroy();
    }

    std::vector<Bytes> oids;
    std::vector<Bytes> answers;
    std::vector<Bytes> answerOids;
    for (const CRNFuzzSockFeed::Delivered& d : feed.delivered)
    {
        collectOIDs(d.bytes, oids);
        if (wellFormed(d.bytes))
        {
            answers.push_back(d.bytes);
            collectOIDs(d.bytes, answerOids);
        }
    }
    for (const Bytes& oid : oids)
        checkCodec(oid);
    checkModel(pRoot, answerOids);
    // Without an answer the module stores no value (a run that gets none leaves no MIB node).
    CRNProperty* pMib = pRoot->FindByPath("MIB", false);
    if (answers.empty() && pMib != nullptr && pMib->GetChildCount() > 0)
        RNFuzzFault("a value stored while no well-formed answer came");
    for (const char* szText : kTexts)
        checkFromAnswers(pRoot->FindByPath(szText, false), answers,
                         "a device text that no well-formed answer carried");
    for (const char* szTable : kTables)
    {
        CRNProperty* pTable = pRoot->FindByPath(szTable, false);
        if (pTable == nullptr)
            continue;
        // One row at most per well-formed answer, each value from one.
        if (static_cast<size_t>(pTable->GetChildCount()) > answers.size())
            RNFuzzFault("more rows than well-formed answers");
        for (CRNPropertyIterator row = pTable->GetChildIterator(); !row.IsEnd(); row.Next())
        {
            for (CRNPropertyIterator cell = row.Get()->GetChildIterator(); !cell.IsEnd(); cell.Next())
                checkFromAnswers(cell.Get(), answers, "a version cell that no well-formed answer carried");
        }
    }
    if (pAgent != nullptr)
        checkDelivered(pRoot, *pAgent, kLists[nMode & 3]);
    fw.Controller()->DeleteModuleInstance(pCommand);
    pTarget->Release(false);
    return 0;
}
