// CRNFuzzSnmpAgent, the SNMP agent of a device for the fuzz targets: a MIB of the input's values, answering each request that the SNMP module writes, with the liberties of a real network.
#pragma once

#include "RNFuzzSock.h"

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

class CRNFuzzInput;

// The agent holds the objects the shipped packet lists read: sysObjectID (the model name
// in its arcs), hrPrinterStatus, the two version tables with rows of the input's choosing,
// the two settings and the printer's status text. It answers a Get with the object asked
// for and a GetNext with the object that follows, in the request's version and community
// and with its request-id; past its last object SNMPv1 answers noSuchName and SNMPv2c
// endOfMibView. Ahead of an answer it may send what the network brings too: the answer
// from another address, an answer to an earlier request, the answer cut short or with
// another request-id; an answer may be lost (no more often in a row than the requests are
// sent again) or come twice.
class CRNFuzzSnmpAgent
{
public:
    typedef std::vector<RN_BYTE> Bytes;

    CRNFuzzSnmpAgent(CRNFuzzInput& input, int nRetry);

    // The feed's device: the next datagram for the request written last.
    bool Next(const CRNFuzzSockFeed& feed, CRNFuzzSockFeed::Item& item);
    // What a run of the packet list must store, as texts "path=value" (see RNFuzzSnmpValue).
    std::vector<std::string> Expected(const std::string& strList) const;

private:
    struct Value
    {
        RN_BYTE nTag;
        Bytes contents;
    };
    typedef std::vector<uint32_t> Arcs;

    void add(const Arcs& arcs, RN_BYTE nTag, const Bytes& contents);
    // The answer to a request, or empty for one that does not read as SNMPv1 or SNMPv2c.
    Bytes answer(const Bytes& request, bool bOtherId) const;
    void plan(const Bytes& request);
    uint8_t choice();

    std::map<Arcs, Value> m_mib;
    std::string m_strModel;
    std::vector<uint32_t> m_nicRows;
    std::vector<uint32_t> m_printerRows;
    int m_nRetry;
    int m_nLost = 0;
    size_t m_nRequests = 0;
    Bytes m_lastAnswer;
    std::deque<CRNFuzzSockFeed::Item> m_out;
    std::vector<uint8_t> m_choices;
    size_t m_nChoice = 0;
};

// A stored value as the agent's expectations name it: "s:" and the text of a string, "x:"
// and the hex digits of bytes, "n:" and the decimal digits of a number.
class CRNProperty;
std::string RNFuzzSnmpValue(CRNProperty* pProperty);
