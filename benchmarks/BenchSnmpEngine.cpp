// The SNMP engine against net-snmp's library: encoding and decoding one SNMPv2c
// GetResponse of 1, 20 and 200 variable bindings, the same message for both, with the
// repetitions of all benchmarks interleaved in one run.
#include <benchmark/benchmark.h>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <cstring>
#include <string>
#include <vector>

#include "VorlLib.h"
#include "VorlSnmpManager.h"

namespace
{
// Column k of an interface table row: alternately a Counter32, an OCTET STRING and an
// INTEGER, so that the message looks like a table read.
struct Row
{
    // The same object identifier in two forms: dotted text for our engine and an array of arcs for
    // net-snmp.
    std::string strOid;
    std::vector<oid> arcs;
    // 0 stands for the Counter32, 1 for the OCTET STRING and 2 for the INTEGER. ourRecord and
    // theirPdu must branch on it alike.
    int nKind;
    uint32_t nValue;
    std::string strText;
};

std::vector<Row> rows(int n)
{
    std::vector<Row> out;
    for (int k = 0; k < n; ++k)
    {
        Row r;
        // The last two arcs are the column, 2 to 21, and the row index from 1. For k = 25 the
        // column is 2 + 5 = 7 and the index 1 + 1 = 2, so no identifier occurs twice.
        r.arcs = {1, 3, 6, 1, 2, 1, 2, 2, 1, static_cast<oid>(2 + k % 20), static_cast<oid>(1 + k / 20)};
        for (size_t i = 0; i < r.arcs.size(); ++i)
            r.strOid += (i ? "." : "") + std::to_string(r.arcs[i]);
        r.nKind = k % 3;
        // The values start above 2^31, so the counter needs a leading zero byte in BER and takes
        // five content bytes. At k = 199 the value is 3001575881, still within 32 bits.
        r.nValue = 3000000000u + static_cast<uint32_t>(k) * 7919u;
        r.strText = "eth" + std::to_string(k) + " interface description";
        out.push_back(r);
    }
    return out;
}

// With bValues false the objects carry identifiers alone, which is the list the decoder is given
// to fill.
CVorlMibObjCollection ourRecord(const std::vector<Row>& table, bool bValues)
{
    CVorlMibObjCollection list;
    for (const Row& r : table)
    {
        CVorlMibObj v;
        v.SetOid(r.strOid);
        if (bValues && r.nKind == 0)
            v.SetUnsigned(VORL_TYPE_COUNTER32, &r.nValue);
        else if (bValues && r.nKind == 1)
        {
            VorlBytes text;
            text.SetText(r.strText.c_str());
            v.SetOctets(VORL_TYPE_OCTETS, &text);
        }
        else if (bValues)
        {
            // The remainder keeps the number between 0 and 99999; for k = 2 it is 15838. theirPdu
            // must reduce it the same way, or the messages differ.
            int32_t n = static_cast<int32_t>(r.nValue % 100000);
            v.SetInteger(VORL_TYPE_INTEGER, &n);
        }
        list.AddCopy(&v);
    }
    return list;
}

Binary ourEncode(const CVorlMibObjCollection& list, const VorlBytes& community)
{
    Asn1 varbinds = CVorlLib::varbindList(list, 0, list.GetCount(), true);
    Asn1 out;
    // The request id 4242 and the response type must match those in theirPdu, since sameMessage
    // compares whole messages.
    CVorlLib::buildCommunityMessage(VORL_VERSION_2C, community, 2, 4242, 0, 0, varbinds, &out);
    return out.TakeValue();
}

struct NetSnmp
{
    NetSnmp()
    {
        // This has to be set before init_snmp, which would otherwise read the configuration files
        // of the machine and let them influence the result.
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
        init_snmp("benchsnmpengine");
        snmp_sess_init(&session);
        session.version = SNMP_VERSION_2c;
        // Set after snmp_sess_init, which resets the session to its defaults. The length 6 counts
        // the letters of the community without the closing zero.
        session.community = reinterpret_cast<u_char*>(const_cast<char*>("public"));
        session.community_len = 6;
    }
    netsnmp_session session;
};

// The library is initialized once, at the first use of the session.
NetSnmp& netSnmp()
{
    static NetSnmp s;
    return s;
}

// The caller owns the result and releases it with snmp_free_pdu.
netsnmp_pdu* theirPdu(const std::vector<Row>& table)
{
    netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_RESPONSE);
    pdu->reqid = 4242;
    pdu->version = SNMP_VERSION_2c;
    // snmp_free_pdu frees the community along with the PDU, so it must come from malloc and cannot
    // point to a literal.
    pdu->community = static_cast<u_char*>(malloc(6));
    std::memcpy(pdu->community, "public", 6);
    pdu->community_len = 6;
    for (const Row& r : table)
    {
        if (r.nKind == 0)
            snmp_pdu_add_variable(pdu, r.arcs.data(), r.arcs.size(), ASN_COUNTER, &r.nValue, sizeof(r.nValue));
        else if (r.nKind == 1)
            snmp_pdu_add_variable(pdu, r.arcs.data(), r.arcs.size(), ASN_OCTET_STR, r.strText.data(),
                                  r.strText.size());
        else
        {
            // net-snmp copies the value while adding the variable, so a local is enough. The size
            // passed tells it how wide the source is: a long here, four bytes for the counter
            // above.
            long n = static_cast<long>(r.nValue % 100000);
            snmp_pdu_add_variable(pdu, r.arcs.data(), r.arcs.size(), ASN_INTEGER, &n, sizeof(n));
        }
    }
    return pdu;
}

// Builds the message as net-snmp sends one: into a buffer of its own, which it frees after
// sending. The bytes are handed to onMessage.
template <typename F>
bool theirBuild(netsnmp_pdu* pdu, F onMessage)
{
    // snmp_build may enlarge the buffer, so it takes the pointer and the length by address, and
    // the buffer must come from malloc. The 200-binding message needs that: its identifiers and
    // texts alone exceed 3700 bytes.
    u_char* pPacket = static_cast<u_char*>(malloc(2048));
    size_t nLength = 2048;
    size_t nOffset = 0;
    bool bBuilt = snmp_build(&pPacket, &nLength, &nOffset, &netSnmp().session, pdu) == 0;
    if (bBuilt)
    {
#ifdef NETSNMP_USE_REVERSE_ASNENCODING
        // Reverse encoding fills the buffer from its end towards the front, and nOffset counts the
        // bytes used. With a length of 2048 and 100 bytes used the message starts at 1948.
        onMessage(pPacket + nLength - nOffset, nOffset);
#else
        onMessage(pPacket, nOffset);
#endif
    }
    // Frees the buffer as snmp_build left it. The pointer given to onMessage is therefore valid
    // only during that call.
    free(pPacket);
    return bBuilt;
}

// Copies the message out before its buffer is freed. A failed build leaves the vector empty.
std::vector<u_char> theirEncode(netsnmp_pdu* pdu)
{
    std::vector<u_char> out;
    theirBuild(pdu, [&](const u_char* p, size_t n) { out.assign(p, p + n); });
    return out;
}

// Both sides must build the very same bytes, or the comparison means nothing.
bool sameMessage(const std::vector<Row>& table)
{
    VorlBytes community;
    community.SetText("public");
    Binary ours = ourEncode(ourRecord(table, true), community);
    netsnmp_pdu* pdu = theirPdu(table);
    std::vector<u_char> theirs = theirEncode(pdu);
    snmp_free_pdu(pdu);
    // The sizes are compared first, so memcmp does not read beyond the shorter message. If
    // net-snmp fails to build, its size of 0 differs from that of our message and the answer is
    // false.
    return theirs.size() == static_cast<size_t>(ours.GetLength()) &&
           std::memcmp(theirs.data(), ours.GetData(), theirs.size()) == 0;
}

void BM_OursEncode(benchmark::State& state)
{
    std::vector<Row> table = rows(static_cast<int>(state.range(0)));
    CVorlMibObjCollection list = ourRecord(table, true);
    VorlBytes community;
    community.SetText("public");
    if (!sameMessage(table))
        state.SkipWithError("the two messages differ");
    for (auto _ : state)
        benchmark::DoNotOptimize(ourEncode(list, community));
}

// The PDU is prepared once, while allocating and freeing the packet buffer belongs to each timed
// pass. The callback touches one byte instead of copying the message, so no copy is charged to
// net-snmp.
void BM_NetSnmpEncode(benchmark::State& state)
{
    std::vector<Row> table = rows(static_cast<int>(state.range(0)));
    netsnmp_pdu* pdu = theirPdu(table);
    if (!sameMessage(table))
        state.SkipWithError("the two messages differ");
    for (auto _ : state)
        benchmark::DoNotOptimize(theirBuild(pdu, [](const u_char* p, size_t) { benchmark::DoNotOptimize(*p); }));
    snmp_free_pdu(pdu);
}

void BM_OursDecode(benchmark::State& state)
{
    std::vector<Row> table = rows(static_cast<int>(state.range(0)));
    VorlBytes community;
    community.SetText("public");
    // The message carries the values, while the list below has the same identifiers without them,
    // as a manager would hold after sending its request.
    Binary message = ourEncode(ourRecord(table, true), community);
    CVorlSnmpManager manager;
    CVorlMibObjCollection list = ourRecord(table, false);
    // The id is the one ourEncode put into the message, so the list and the answer belong
    // together.
    list.AppendIds(4242, 4242, list.GetCount());
    CVorlSessionParam session(VORL_VERSION_2C);
    session.SetCommunity(&community);
    // The session and its community are locals declared outside the loop, so they outlive every
    // decode that reaches them through the list.
    list.SetSession(&session);
    for (auto _ : state)
    {
        // Each pass decodes from a new Asn1 over the same message bytes, so no parsing state
        // carries over.
        Asn1 decoded(message);
        if (CVorlLib::vorlExpandV1Pdu(&manager, &decoded, &list, list.GetSession()) != VORL_OK)
            state.SkipWithError("not decoded");
    }
}

void BM_NetSnmpDecode(benchmark::State& state)
{
    std::vector<Row> table = rows(static_cast<int>(state.range(0)));
    netsnmp_pdu* source = theirPdu(table);
    std::vector<u_char> message = theirEncode(source);
    // The bytes are already copied into the vector, so the source PDU is no longer needed.
    snmp_free_pdu(source);
    for (auto _ : state)
    {
        netsnmp_pdu* pdu = snmp_pdu_create(0);
        // snmp_parse takes a writable buffer, so every pass gets its own copy and the original
        // stays intact. The copy is part of the measured time.
        std::vector<u_char> copy(message);
        if (snmp_parse(nullptr, &netSnmp().session, pdu, copy.data(), copy.size()) != SNMP_ERR_NOERROR)
            state.SkipWithError("not decoded");
        // Parsing hangs the decoded variables on the PDU, so a new one is created and freed in
        // each pass.
        snmp_free_pdu(pdu);
    }
}
}

// The sizes give a single value, one full row of 20 columns, and ten such rows.
BENCHMARK(BM_OursEncode)->Arg(1)->Arg(20)->Arg(200)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_NetSnmpEncode)->Arg(1)->Arg(20)->Arg(200)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_OursDecode)->Arg(1)->Arg(20)->Arg(200)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_NetSnmpDecode)->Arg(1)->Arg(20)->Arg(200)->Repetitions(5)->ReportAggregatesOnly(true);

// The repetitions of ours and net-snmp's alternate, so that both see the same machine.
int main(int argc, char** argv)
{
    std::vector<char*> args(argv, argv + argc);
    std::string strInterleave = "--benchmark_enable_random_interleaving=true";
    // The flag goes right after the program name, ahead of the user's own arguments, so the same
    // flag on the command line is read later and wins. The string lives until main returns, which
    // keeps the pointer valid.
    args.insert(args.begin() + 1, &strInterleave[0]);
    int nArgs = static_cast<int>(args.size());
    benchmark::Initialize(&nArgs, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
