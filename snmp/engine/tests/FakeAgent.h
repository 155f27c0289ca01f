// A scripted SNMP agent for the engine's tests, with a BER reader and writer of its own
// (it shares no code with the engine), and a keyed test hash that stands in for HMAC.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fake
{
typedef std::vector<uint8_t> Bytes;

Bytes fromHex(const std::string& strHex);
std::string toHex(const Bytes& bytes);

// Writing: one element from its identifier octet and contents.
Bytes tlv(uint8_t cTag, const Bytes& contents);
Bytes cat(std::initializer_list<Bytes> parts);
Bytes seq(std::initializer_list<Bytes> parts);
Bytes integer(int64_t nValue);
Bytes unsignedValue(uint8_t cTag, uint64_t nValue);
Bytes octets(const std::string& strText);
Bytes octets(const Bytes& bytes);
Bytes oid(const std::string& strDotted);
Bytes null();

// Reading: a definite-length element with its elements parsed when constructed.
struct Node
{
    uint8_t cTag = 0;
    Bytes contents;
    std::vector<Node> children;
    // Where the contents start in the buffer parsed.
    size_t nOffset = 0;
};
bool parse(const Bytes& bytes, Node& node);
int64_t intValue(const Bytes& contents);
std::string oidText(const Bytes& contents);

// The order of two dotted OIDs, arc by arc: -1, 0 or 1.
int compareOids(const std::string& strLeft, const std::string& strRight);

// A request as the agent sees it.
struct Request
{
    Bytes raw;
    int nVersion = -1;
    std::string strCommunity;
    // SNMPv3 header and security parameters.
    int32_t nMessageId = 0;
    int32_t nMaxSize = 0;
    uint8_t cFlags = 0;
    Bytes engineId;
    int32_t nBoots = 0;
    int32_t nTime = 0;
    std::string strUser;
    Bytes authParams;
    Bytes privParams;
    Bytes contextEngineId;
    std::string strContextName;
    bool bEncrypted = false;
    // The PDU.
    uint8_t cPduTag = 0;
    int32_t nRequestId = 0;
    int32_t nFirst = 0;
    int32_t nSecond = 0;
    std::vector<std::string> oids;
    std::vector<Node> values;
};
bool decodeRequest(const Bytes& bytes, Request& request);
// Reads the scopedPDU of an encrypted request from its decryption.
bool readScopedPdu(const Bytes& plain, Request& request);

// The levels of a message whose elements may write their lengths in a longer form.
enum Level
{
    kNowhere,
    kMessage,
    kGlobalData,
    kSecurityParameters,
    kUsm,
    // The scopedPDU SEQUENCE, in clear or before it is encrypted.
    kScopedPdu,
    // The OCTET STRING that holds the encrypted scopedPDU.
    kEncrypted,
    kPdu,
    kVarbindList,
    kVarbind,
    // Every primitive element: version, community, header and USM fields, context, PDU
    // fields, names and values.
    kPrimitives
};

// A length form a sender may choose (X.690 8.1.3.5): the elements of one level write their
// length as 0x80 + nOctets and nOctets octets, leading zeros included (nOctets must hold it).
struct Form
{
    Level level = kNowhere;
    int nOctets = 0;
    // The element, written in the shortest form, as its level writes it.
    Bytes operator()(Level at, const Bytes& element) const;
};
std::string levelName(Level level);
// The levels of an SNMPv1 or SNMPv2c message, of an SNMPv3 one in clear, and of an SNMPv3
// one with privacy.
std::vector<Level> communityLevels();
std::vector<Level> v3Levels();
std::vector<Level> privLevels();

// An answer PDU: request-id, error-status, error-index and the variable bindings,
// each an OID with its encoded value.
typedef std::vector<std::pair<std::string, Bytes>> Bindings;
Bytes pdu(uint8_t cTag, int32_t nRequestId, int32_t nErrorStatus, int32_t nErrorIndex, const Bindings& bindings,
          const Form& form = Form());
// An SNMPv1 or SNMPv2c message around a PDU.
Bytes communityMessage(int nVersion, const std::string& strCommunity, const Bytes& pduBytes,
                       const Form& form = Form());
// The response of an SNMPv1 or SNMPv2c request, with the request's community and id.
Bytes response(const Request& request, const Bindings& bindings, int32_t nErrorStatus = 0,
               int32_t nErrorIndex = 0);

// An SNMPv1 or SNMPv2c agent over a sorted table: Get, GetNext and GetBulk answered as
// the protocol says, with noSuchName (SNMPv1) or endOfMibView (SNMPv2c) past the end.
struct TableAgent
{
    std::vector<std::pair<std::string, Bytes>> rows;
    std::string strCommunity = "public";
    int nRequests = 0;
    void Add(const std::string& strOid, const Bytes& value);
    // The answer to a request, or nothing for a wrong community.
    Bytes Answer(const Request& request);
};

// The keyed test hash (20 octets) that the test host's HMAC callback computes.
Bytes testHmac(const Bytes& key, const Bytes& data);

// An SNMPv3 message; with bAuthenticate the test hash under authKey fills the
// authentication parameters (12 octets), computed with them zeroed.
struct V3Answer
{
    int32_t nMessageId = 0;
    uint8_t cFlags = 0;
    Bytes engineId;
    int32_t nBoots = 0;
    int32_t nTime = 0;
    std::string strUser;
    Bytes authKey;
    bool bAuthenticate = false;
    // The keyed digest whose first 12 octets authenticate; the test hash when unset.
    std::function<Bytes(const Bytes& key, const Bytes& data)> hmac;
    // Authentication parameters to send as they are, when not computed.
    Bytes authParams;
    Bytes contextEngineId;
    std::string strContextName;
    Bytes pduBytes;
    // With privacy: the parameters sent and the cipher that turns the scopedPDU into msgData.
    Bytes privParams;
    std::function<Bytes(const Bytes&)> encrypt;
    Form form;
};
Bytes v3Message(const V3Answer& answer);
// The answer to an SNMPv3 request: its message id, user and context, the given PDU.
V3Answer v3AnswerTo(const Request& request, const Bytes& engineId, const Bytes& pduBytes);
}
