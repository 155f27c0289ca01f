// CRNFuzzSnmpAgent: the objects of a device's MIB, and the answers to the requests of SNMPv1 and SNMPv2c.
#include "RNFuzzSnmpAgent.h"

#include "RNFuzzBer.h"
#include "RNFuzzInput.h"
#include "RNFuzzText.h"
#include "RNProperty.h"
#include "RNVariantType.h"


using namespace rnfuzzber;

namespace
{

const std::vector<uint32_t> kKorva = {1, 3, 6, 1, 4, 1, 99990};
const std::vector<uint32_t> kSysObjectID = {1, 3, 6, 1, 2, 1, 1, 2, 0};
const std::vector<uint32_t> kPrinterStatus = {1, 3, 6, 1, 2, 1, 25, 3, 5, 1, 1, 1};
const char kModelCharacters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-";
const RN_BYTE kNoSuchName = 2;

// Puts the arcs behind the common prefix: korva({1, 3, 0}) is 1.3.6.1.4.1.99990.1.3.0.
std::vector<uint32_t> korva(std::initializer_list<uint32_t> arcs)
{
    std::vector<uint32_t> out = kKorva;
    out.insert(out.end(), arcs);
    return out;
}

// Reads big-endian two's complement. Starting from -1 when the top bit is set extends the sign: FF
// 7F goes from -1 to -1 to -129. Empty contents give 0. The shift is done unsigned because
// shifting a negative number left is not defined in older C++.
int64_t integerOf(const Bytes& contents)
{
    int64_t nValue = !contents.empty() && (contents[0] & 0x80) != 0 ? -1 : 0;
    for (RN_BYTE b : contents)
        nValue = static_cast<int64_t>(static_cast<uint64_t>(nValue) << 8 | b);
    return nValue;
}

// The element holds offsets, so it must have been read from these same bytes.
Bytes contentsOf(const Bytes& bytes, const CElement& e)
{
    return Bytes(bytes.begin() + static_cast<long>(e.nAt), bytes.begin() + static_cast<long>(e.End()));
}

} // namespace

// The prefix follows the type the property was stored with, so a value stored under the wrong type
// differs even where its text is equal.
std::string RNFuzzSnmpValue(CRNProperty* pProperty)
{
    switch (pProperty->GetType())
    {
    case RN_VARIANT_STRING:
        return std::string("s:") + pProperty->AsString().GetBuffer();
    case RN_VARIANT_BINARY:
        return "x:" + RNFuzzHex(pProperty->GetBinary(), static_cast<size_t>(pProperty->GetSize()));
    default:
        return std::string("n:") + pProperty->AsString().GetBuffer();
    }
}

// The objects are read in a fixed order and whatever remains steers the answers, so m_choices has
// to be taken last.
CRNFuzzSnmpAgent::CRNFuzzSnmpAgent(CRNFuzzInput& input, int nRetry) : m_nRetry(nRetry)
{
    for (size_t n = 1 + input.Byte() % 12; n > 0; --n)
        m_strModel += kModelCharacters[input.Byte() % (sizeof(kModelCharacters) - 1)];
    // The model name is coded as its length and then one arc per character: "AB" ends in 3, 2, 65,
    // 66.
    Arcs model = korva({3, static_cast<uint32_t>(m_strModel.size())});
    model.insert(model.end(), m_strModel.begin(), m_strModel.end());
    add(kSysObjectID, 0x06, Oid(model));
    auto integer = [&] { return Integer(static_cast<int32_t>(static_cast<uint32_t>(input.Word()) << 16 | input.Word())); };
    // One to nLimit bytes; a length byte of 30 with a limit of 24 asks for 7. At the end of the
    // input a single 0x20 stands in, so no value is empty.
    auto octets = [&](size_t nLimit) {
        Bytes bytes = input.Bytes(1 + input.Byte() % nLimit);
        return bytes.empty() ? Bytes(1, 0x20) : bytes;
    };
    add(kPrinterStatus, 0x02, integer());
    // Rows of increasing indexes, maybe with gaps.
    auto rows = [&](std::vector<uint32_t>& indexes) {
        // Each step is at least 1, so no index repeats. The bytes 2, 0, 4 give the rows 1 and 3; a
        // first byte divisible by 4 gives an empty table.
        uint32_t nIndex = 0;
        for (size_t n = input.Byte() % 4; n > 0; --n)
            indexes.push_back(nIndex += 1 + input.Byte() % 3);
    };
    rows(m_nicRows);
    for (uint32_t nRow : m_nicRows)
    {
        // The column comes before the row in the arcs, so GetNext walks one column through all its
        // rows before it enters the next.
        add(korva({1, 1, 1, 2, nRow}), 0x04, octets(24));
        add(korva({1, 1, 1, 3, nRow}), 0x04, octets(24));
    }
    add(korva({1, 2, 0}), 0x02, integer());
    add(korva({1, 3, 0}), 0x02, integer());
    rows(m_printerRows);
    for (uint32_t nRow : m_printerRows)
    {
        add(korva({2, 1, 1, 2, nRow}), 0x04, octets(24));
        add(korva({2, 1, 1, 3, nRow}), 0x04, octets(24));
        add(korva({2, 1, 1, 4, nRow}), 0x04, octets(1));
    }
    add(korva({2, 2, 0}), 0x04, octets(40));
    m_choices = input.Rest();
}

void CRNFuzzSnmpAgent::add(const Arcs& arcs, RN_BYTE nTag, const Bytes& contents)
{
    m_mib[arcs] = Value{nTag, contents};
}

// Spent choices read as 0, which in plan means the right answer once, with nothing ahead of it and
// no loss.
uint8_t CRNFuzzSnmpAgent::choice()
{
    return m_nChoice < m_choices.size() ? m_choices[m_nChoice++] : 0;
}

CRNFuzzSnmpAgent::Bytes CRNFuzzSnmpAgent::answer(const Bytes& request, bool bOtherId) const
{
    CElement message, version, community, pdu, id, status, index, list;
    // Each element starts where the one before it ended and must fit inside its parent, so the
    // order of these tests matters. 0xA0 is a Get and 0xA1 a GetNext.
    if (!Read(request, 0, request.size(), message) || message.nTag != 0x30 ||
        !Read(request, message.nAt, message.End(), version) || version.nTag != 0x02 ||
        !Read(request, version.End(), message.End(), community) || community.nTag != 0x04 ||
        !Read(request, community.End(), message.End(), pdu) || (pdu.nTag != 0xA0 && pdu.nTag != 0xA1) ||
        !Read(request, pdu.nAt, pdu.End(), id) || id.nTag != 0x02 || !Read(request, id.End(), pdu.End(), status) ||
        !Read(request, status.End(), pdu.End(), index) || !Read(request, index.End(), pdu.End(), list) ||
        list.nTag != 0x30)
        return Bytes();
    const int64_t nVersion = integerOf(contentsOf(request, version));
    if (nVersion != 0 && nVersion != 1)
        return Bytes();
    Bytes bindings;
    RN_BYTE nError = 0;
    size_t nErrorIndex = 0;
    size_t nBinding = 0;
    CElement binding, name;
    // The step uses binding.End(), which is valid because a binding that fails to read returns
    // before it. An empty list gets an answer with an empty list.
    for (size_t nAt = list.nAt; nAt < list.End(); nAt = binding.End())
    {
        ++nBinding;
        Arcs arcs;
        if (!Read(request, nAt, list.End(), binding) || !Read(request, binding.nAt, binding.End(), name) ||
            name.nTag != 0x06 || !OidArcs(contentsOf(request, name), arcs))
            return Bytes();
        // Vectors of arcs compare arc by arc, which is also the order of a MIB, so upper_bound
        // finds the object that follows even when the name asked for does not exist.
        auto it = pdu.nTag == 0xA0 ? m_mib.find(arcs) : m_mib.upper_bound(arcs);
        Bytes one;
        if (it != m_mib.end())
        {
            Append(one, 0x06, Oid(it->first));
            Append(one, it->second.nTag, it->second.contents);
        }
        else
        {
            Append(one, 0x06, contentsOf(request, name));
            // Version 1 reports a missing object through the error fields of the whole answer,
            // naming the first failing binding counted from 1. Version 2c leaves those at 0 and
            // marks the binding itself: 0x80 for noSuchObject, 0x82 for endOfMibView.
            if (nVersion == 0)
            {
                Append(one, 0x05, Bytes());
                if (nError == 0)
                {
                    nError = kNoSuchName;
                    nErrorIndex = nBinding;
                }
            }
            else
                Append(one, pdu.nTag == 0xA0 ? 0x80 : 0x82, Bytes());
        }
        Append(bindings, 0x30, one);
    }
    Bytes body;
    Append(body, 0x02, bOtherId ? Integer(integerOf(contentsOf(request, id)) + 1) : contentsOf(request, id));
    Append(body, 0x02, Integer(nError));
    Append(body, 0x02, Integer(static_cast<int64_t>(nErrorIndex)));
    Append(body, 0x30, bindings);
    // Version and community are copied as the bytes of the request, so their encoding comes back
    // unchanged.
    Bytes contents(request.begin() + static_cast<long>(message.nAt), request.begin() + static_cast<long>(community.End()));
    Append(contents, 0xA2, body);
    Bytes out;
    Append(out, 0x30, contents);
    return out;
}

// Queues in m_out everything that one request brings. A request that cannot be answered queues
// nothing and uses up no choice.
void CRNFuzzSnmpAgent::plan(const Bytes& request)
{
    const Bytes right = answer(request, false);
    if (right.empty())
        return;
    auto datagram = [](const Bytes& bytes) {
        CRNFuzzSockFeed::Item item;
        item.bytes = bytes;
        return item;
    };
    // Bits 0 and 1 count the datagrams sent ahead, bit 2 asks for a loss and bit 3 for a second
    // copy. 0x0D sends one ahead, then loses the answer, or sends it twice if no loss is left.
    const uint8_t nChoice = choice();
    for (int nJunk = nChoice & 3; nJunk > 0; --nJunk)
    {
        const uint8_t nKind = choice();
        switch (nKind & 3)
        {
        case 0:
        {
            // The answer from another address.
            CRNFuzzSockFeed::Item item = datagram(right);
            item.bFromDestination = false;
            item.abHost[3] = static_cast<RN_BYTE>(nKind >> 2);
            item.nPort = 161;
            m_out.push_back(item);
            break;
        }
        case 1:
            // Before the first answer there is nothing old to repeat, so nothing is queued.
            if (!m_lastAnswer.empty())
                m_out.push_back(datagram(m_lastAnswer));
            break;
        case 2:
            // The remainder keeps the piece shorter than the answer, and it may be empty. An nKind
            // of 0x2A keeps the first 10 bytes of a longer answer.
            m_out.push_back(datagram(Bytes(right.begin(), right.begin() + static_cast<long>((nKind >> 2) % right.size()))));
            break;
        default:
            m_out.push_back(datagram(answer(request, true)));
            break;
        }
    }
    // A lost answer makes the module ask again, as often as its retries allow.
    if ((nChoice & 4) != 0 && m_nLost < m_nRetry)
    {
        // Counts losses in a row: with m_nRetry 2 the third sending is answered at the latest, and
        // with 0 none is lost. The return leaves m_lastAnswer as it was, since this answer was not
        // sent.
        ++m_nLost;
        CRNFuzzSockFeed::Item quiet;
        quiet.eKind = CRNFuzzSockFeed::KIND_QUIET;
        m_out.push_back(quiet);
        return;
    }
    m_nLost = 0;
    m_out.push_back(datagram(right));
    // The copy stays in the queue, ahead of whatever the next request brings.
    if ((nChoice & 8) != 0)
        m_out.push_back(datagram(right));
    m_lastAnswer = right;
}

bool CRNFuzzSnmpAgent::Next(const CRNFuzzSockFeed& feed, CRNFuzzSockFeed::Item& item)
{
    // Plans each request once, in the order written. The count only grows, so an agent kept after
    // the feed's requests are cleared would pass over new ones.
    for (; m_nRequests < feed.requests.size(); ++m_nRequests)
        plan(feed.requests[m_nRequests]);
    if (m_out.empty())
        return false;
    item = m_out.front();
    m_out.pop_front();
    return true;
}

// A list name not handled here gives an empty result. The model is expected as text, though the
// agent sends it as arcs.
std::vector<std::string> CRNFuzzSnmpAgent::Expected(const std::string& strList) const
{
    std::vector<std::string> expected;
    auto value = [&](const Arcs& arcs) {
        // The lookup throws for arcs that are not in the MIB, so the arcs named below must match
        // those the constructor adds.
        const Value& v = m_mib.at(arcs);
        return v.nTag == 0x02 ? "n:" + std::to_string(integerOf(v.contents)) : "x:" + RNFuzzHex(v.contents.data(), v.contents.size());
    };
    // A row 3 gives a text such as "MIB.krvVersion.3.Desc=x:" followed by the hex digits.
    auto cell = [&](const char* szTable, uint32_t nRow, const char* szColumn, const Arcs& arcs) {
        expected.push_back(std::string("MIB.") + szTable + "." + std::to_string(nRow) + "." + szColumn + "=" + value(arcs));
    };
    if (strList == "GetListInfo_Unicast")
    {
        expected.push_back("MIB.sysObjectID=s:" + m_strModel);
        for (uint32_t nRow : m_nicRows)
        {
            cell("krvVersion", nRow, "Desc", korva({1, 1, 1, 2, nRow}));
            cell("krvVersion", nRow, "Number", korva({1, 1, 1, 3, nRow}));
        }
        for (uint32_t nRow : m_printerRows)
        {
            cell("krPrtVersion", nRow, "Desc", korva({2, 1, 1, 2, nRow}));
            cell("krPrtVersion", nRow, "Number", korva({2, 1, 1, 3, nRow}));
            cell("krPrtVersion", nRow, "Attr", korva({2, 1, 1, 4, nRow}));
        }
        expected.push_back("MIB.printServerProtocolCapability=" + value(korva({1, 3, 0})));
        expected.push_back("MIB.krvP9100SettingEnable=" + value(korva({1, 2, 0})));
    }
    else if (strList == "GetStatus_Unicast")
        expected.push_back("MIB.hrPrinterStatus=" + value(kPrinterStatus));
    else if (strList == "GetStatus_ZCL_Unicast")
        expected.push_back("MIB.krPrtDeviceStatus=" + value(korva({2, 2, 0})));
    return expected;
}
