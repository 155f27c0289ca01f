// The fake agent's own BER reader and writer and its message templates.
#include "FakeAgent.h"

#include <algorithm>
#include <cstdio>

namespace fake
{
// Characters that aren't hex digits are skipped, even between the two digits of a byte, so dumps
// may be spaced freely. A last digit without a partner is dropped: "0A F" gives the single byte
// 0A.
Bytes fromHex(const std::string& strHex)
{
    Bytes out;
    int nHigh = -1;
    for (char c : strHex)
    {
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else
            continue;
        if (nHigh < 0)
            nHigh = v;
        else
        {
            out.push_back(static_cast<uint8_t>(nHigh * 16 + v));
            nHigh = -1;
        }
    }
    return out;
}

std::string toHex(const Bytes& bytes)
{
    std::string out;
    // Room for the longest piece: a space, two digits and the terminator.
    char aBuf[4];
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        std::snprintf(aBuf, sizeof(aBuf), i == 0 ? "%02X" : " %02X", bytes[i]);
        out += aBuf;
    }
    return out;
}

// Uses the shortest length form that fits: 127 becomes 7F, 200 becomes 81 C8 and 300 becomes 82 01
// 2C. At most two length octets are written, so contents must stay below 65536 bytes.
Bytes tlv(uint8_t cTag, const Bytes& contents)
{
    Bytes out{cTag};
    size_t n = contents.size();
    if (n < 128)
        out.push_back(static_cast<uint8_t>(n));
    else if (n < 256)
        out.insert(out.end(), {0x81, static_cast<uint8_t>(n)});
    else
        out.insert(out.end(), {0x82, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
    out.insert(out.end(), contents.begin(), contents.end());
    return out;
}

Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes seq(std::initializer_list<Bytes> parts)
{
    return tlv(0x30, cat(parts));
}

Bytes integer(int64_t nValue)
{
    Bytes out;
    // The shift works on the unsigned value, so a negative number comes out as its eight two's
    // complement octets, highest first.
    for (int i = 7; i >= 0; --i)
        out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(nValue) >> (8 * i)));
    // A leading octet may go only while the next one still carries the same sign bit. So 128 stays
    // 00 80, -129 stays FF 7F, and -1 shrinks to a single FF.
    while (out.size() > 1 && ((out[0] == 0 && (out[1] & 0x80) == 0) || (out[0] == 0xFF && (out[1] & 0x80) != 0)))
        out.erase(out.begin());
    return tlv(0x02, out);
}

Bytes unsignedValue(uint8_t cTag, uint64_t nValue)
{
    Bytes out;
    for (int i = 7; i >= 0; --i)
        out.push_back(static_cast<uint8_t>(nValue >> (8 * i)));
    while (out.size() > 1 && out[0] == 0)
        out.erase(out.begin());
    // Without the extra zero a set top bit would read as a negative number: 200 is written as 00
    // C8. The largest 64-bit value therefore takes nine octets.
    if (out[0] & 0x80)
        out.insert(out.begin(), 0);
    return tlv(cTag, out);
}

Bytes octets(const std::string& strText)
{
    return tlv(0x04, Bytes(strText.begin(), strText.end()));
}

Bytes octets(const Bytes& bytes)
{
    return tlv(0x04, bytes);
}

Bytes oid(const std::string& strDotted)
{
    std::vector<uint32_t> arcs;
    uint32_t n = 0;
    // The added dot flushes the last arc through the same branch as the others.
    for (char c : strDotted + ".")
    {
        if (c == '.')
        {
            arcs.push_back(n);
            n = 0;
        }
        else
            n = n * 10 + static_cast<uint32_t>(c - '0');
    }
    // The first two arcs share one octet, so 1.3 gives 1 * 40 + 3 = 43, or 2B. A missing second
    // arc counts as 0.
    Bytes out{static_cast<uint8_t>(arcs[0] * 40 + (arcs.size() > 1 ? arcs[1] : 0))};
    for (size_t i = 2; i < arcs.size(); ++i)
    {
        Bytes groups;
        uint32_t v = arcs[i];
        do
        {
            // Groups of seven bits are taken from the low end and put in front, so the first one
            // made is the last in the output and alone lacks the continuation bit. Arc 311 becomes
            // 82 37; arc 0 still yields one octet because the test comes after the body.
            groups.insert(groups.begin(), static_cast<uint8_t>((v & 0x7F) | (groups.empty() ? 0 : 0x80)));
            v >>= 7;
        } while (v != 0);
        out.insert(out.end(), groups.begin(), groups.end());
    }
    return tlv(0x06, out);
}

Bytes null()
{
    return Bytes{0x05, 0x00};
}

namespace
{
// Reads one element that starts at nPos and must end by nEnd, then moves nPos behind it. After a
// failure nPos and node may be half changed, so callers give up at once. The depth limit bounds
// the recursion on deeply nested input.
bool parseAt(const Bytes& bytes, size_t& nPos, size_t nEnd, Node& node, int nDepth)
{
    if (nDepth > 20 || nPos + 2 > nEnd)
        return false;
    node.cTag = bytes[nPos++];
    size_t nLength = bytes[nPos++];
    if (nLength & 0x80)
    {
        size_t nOctets = nLength & 0x7F;
        // Zero length octets would mean the indefinite form, which isn't supported. With at most
        // three octets the length stays below 2^24.
        if (nOctets == 0 || nOctets > 3 || nPos + nOctets > nEnd)
            return false;
        nLength = 0;
        for (size_t i = 0; i < nOctets; ++i)
            nLength = (nLength << 8) | bytes[nPos++];
    }
    if (nPos + nLength > nEnd)
        return false;
    // The offset points at the contents, behind the header, and counts from the start of the
    // buffer given to parse.
    node.nOffset = nPos;
    node.contents.assign(bytes.begin() + static_cast<long>(nPos), bytes.begin() + static_cast<long>(nPos + nLength));
    node.children.clear();
    // Bit 0x20 marks a constructed element, whose contents are elements themselves. Each child is
    // bounded by the end of its parent, so it can't reach into a sibling. An octet string stays
    // opaque even if it holds BER.
    if (node.cTag & 0x20)
    {
        size_t nChild = nPos;
        while (nChild < nPos + nLength)
        {
            Node child;
            if (!parseAt(bytes, nChild, nPos + nLength, child, nDepth + 1))
                return false;
            node.children.push_back(child);
        }
    }
    nPos += nLength;
    return true;
}
}

// Only the first element is read; bytes after it are ignored and don't make the parse fail.
bool parse(const Bytes& bytes, Node& node)
{
    size_t nPos = 0;
    return parseAt(bytes, nPos, bytes.size(), node, 0);
}

int64_t intValue(const Bytes& contents)
{
    if (contents.empty())
        return 0;
    // Starting from all ones extends the sign of a negative number: FF 7F gives -129. If there are
    // more than eight octets, the upper ones are shifted out.
    int64_t n = (contents[0] & 0x80) ? -1 : 0;
    for (uint8_t b : contents)
        n = static_cast<int64_t>((static_cast<uint64_t>(n) << 8) | b);
    return n;
}

std::string oidText(const Bytes& contents)
{
    if (contents.empty())
        return "";
    std::string out = std::to_string(contents[0] / 40) + "." + std::to_string(contents[0] % 40);
    uint64_t v = 0;
    for (size_t i = 1; i < contents.size(); ++i)
    {
        // Seven bits are added per octet until one without the continuation bit ends the arc, so
        // 2B 82 37 reads as 1.3.311. An arc whose last octet is missing is left out.
        v = (v << 7) | (contents[i] & 0x7F);
        if ((contents[i] & 0x80) == 0)
        {
            out += "." + std::to_string(v);
            v = 0;
        }
    }
    return out;
}

// Compares arc by arc as numbers, so 1.3.9 sorts before 1.3.10, which a plain string comparison
// would reverse. A name sorts before its own extensions: 1.3 comes before 1.3.6.
int compareOids(const std::string& strLeft, const std::string& strRight)
{
    size_t i = 0;
    size_t j = 0;
    for (;;)
    {
        // After the last arc the index steps one past the size, so the end test has to be >= and
        // not ==.
        if (i >= strLeft.size() || j >= strRight.size())
            return i >= strLeft.size() && j >= strRight.size() ? 0 : (i >= strLeft.size() ? -1 : 1);
        uint64_t a = 0;
        uint64_t b = 0;
        while (i < strLeft.size() && strLeft[i] != '.')
            a = a * 10 + static_cast<uint64_t>(strLeft[i++] - '0');
        while (j < strRight.size() && strRight[j] != '.')
            b = b * 10 + static_cast<uint64_t>(strRight[j++] - '0');
        if (a != b)
            return a < b ? -1 : 1;
        ++i;
        ++j;
    }
}

// Keeps the rows in OID order, which the binary search in Answer relies on. A second row with the
// same OID goes in front of the first.
void TableAgent::Add(const std::string& strOid, const Bytes& value)
{
    auto at = std::lower_bound(rows.begin(), rows.end(), strOid,
                               [](const auto& row, const std::string& s) { return compareOids(row.first, s) < 0; });
    rows.insert(at, {strOid, value});
}

Bytes TableAgent::Answer(const Request& request)
{
    // Counted before the community check, so requests that get no answer are included.
    ++nRequests;
    if (request.strCommunity != strCommunity)
        return Bytes();
    Bindings out;
    int32_t nError = 0;
    int32_t nIndex = 0;
    // Finds the first row strictly after strOid, which needn't be in the table itself. Past the
    // last row the OID is returned unchanged, with a null for version 0 and the end-of-view tag
    // 0x82 for other versions.
    auto next = [&](const std::string& strOid, size_t nPosition) {
        auto after = std::upper_bound(rows.begin(), rows.end(), strOid, [](const std::string& s, const auto& row) {
            return compareOids(s, row.first) < 0;
        });
        if (after != rows.end())
            return std::make_pair(after->first, after->second);
        // Version 0 has no per-binding exceptions, so the end of the table becomes an error
        // status. Only the first failing binding is reported, with an index that counts from 1.
        if (request.nVersion == 0 && nError == 0)
        {
            nError = 2;
            nIndex = static_cast<int32_t>(nPosition + 1);
        }
        return std::make_pair(strOid, request.nVersion == 0 ? null() : tlv(0x82, Bytes()));
    };
    if (request.cPduTag == 0xA0)
    {
        for (size_t i = 0; i < request.oids.size(); ++i)
        {
            Bytes value = request.nVersion == 0 ? null() : tlv(0x81, Bytes());
            for (const auto& row : rows)
                if (row.first == request.oids[i])
                    value = row.second;
            out.push_back({request.oids[i], value});
        }
    }
    else if (request.cPduTag == 0xA1)
    {
        for (size_t i = 0; i < request.oids.size(); ++i)
            out.push_back(next(request.oids[i], i));
    }
    else if (request.cPduTag == 0xA5)
    {
        // Keeps the count of non-repeaters between 0 and the number of OIDs; otherwise the
        // iterator below could point outside the list.
        size_t nNon = static_cast<size_t>(request.nFirst < 0 ? 0 : request.nFirst);
        if (nNon > request.oids.size())
            nNon = request.oids.size();
        for (size_t i = 0; i < nNon; ++i)
            out.push_back(next(request.oids[i], i));
        std::vector<std::string> current(request.oids.begin() + static_cast<long>(nNon), request.oids.end());
        // Every round emits one binding per repeating OID and then continues from the OID it
        // found, so 2 repeaters and a nSecond of 3 give 6 bindings ordered round by round. A
        // column that has reached the end keeps its OID and repeats the 0x82 value. Without
        // repeaters the loop stops at once, however large nSecond is.
        for (int32_t r = 0; r < request.nSecond && !current.empty(); ++r)
            for (auto& strOid : current)
            {
                auto found = next(strOid, 0);
                out.push_back(found);
                strOid = found.first;
            }
    }
    else if (request.cPduTag == 0xA3)
    {
        // A set echoes the values it was sent; the rows aren't changed.
        for (size_t i = 0; i < request.oids.size(); ++i)
            out.push_back({request.oids[i], tlv(request.values[i].cTag, request.values[i].contents)});
    }
    return response(request, out, nError, nIndex);
}

namespace
{
std::string text(const Bytes& b)
{
    return std::string(b.begin(), b.end());
}

// Needs three integers and a binding list. OIDs and values are appended in pairs, so the two lists
// keep matching indexes, which Answer uses for a set. Since nothing is cleared, the request must
// start out empty. For a bulk request the second and third integers are the non-repeaters and the
// repetitions, for the other PDUs error status and index.
bool readPdu(const Node& pdu, Request& request)
{
    if (pdu.children.size() < 4)
        return false;
    request.cPduTag = pdu.cTag;
    request.nRequestId = static_cast<int32_t>(intValue(pdu.children[0].contents));
    request.nFirst = static_cast<int32_t>(intValue(pdu.children[1].contents));
    request.nSecond = static_cast<int32_t>(intValue(pdu.children[2].contents));
    for (const Node& binding : pdu.children[3].children)
    {
        if (binding.children.size() < 2)
            return false;
        request.oids.push_back(oidText(binding.children[0].contents));
        request.values.push_back(binding.children[1]);
    }
    return true;
}

bool readScoped(const Node& scoped, Request& request)
{
    if (scoped.children.size() < 3)
        return false;
    request.contextEngineId = scoped.children[0].contents;
    request.strContextName = text(scoped.children[1].contents);
    return readPdu(scoped.children[2], request);
}
}

// Versions other than 3 hold version, community and PDU; version 3 holds version, global data,
// security parameters and scoped PDU. When it returns false, the fields read so far stay filled
// in.
bool decodeRequest(const Bytes& bytes, Request& request)
{
    Node message;
    if (!parse(bytes, message) || message.children.size() < 3)
        return false;
    request.raw = bytes;
    request.nVersion = static_cast<int>(intValue(message.children[0].contents));
    if (request.nVersion != 3)
    {
        request.strCommunity = text(message.children[1].contents);
        return readPdu(message.children[2], request);
    }
    if (message.children.size() < 4 || message.children[1].children.size() < 4)
        return false;
    const Node& global = message.children[1];
    request.nMessageId = static_cast<int32_t>(intValue(global.children[0].contents));
    request.nMaxSize = static_cast<int32_t>(intValue(global.children[1].contents));
    request.cFlags = global.children[2].contents.empty() ? 0 : global.children[2].contents[0];
    Node usm;
    // The security parameters are an octet string with BER inside, which the outer parse leaves
    // opaque, so they need a parse of their own.
    if (!parse(message.children[2].contents, usm) || usm.children.size() < 6)
        return false;
    request.engineId = usm.children[0].contents;
    request.nBoots = static_cast<int32_t>(intValue(usm.children[1].contents));
    request.nTime = static_cast<int32_t>(intValue(usm.children[2].contents));
    request.strUser = text(usm.children[3].contents);
    request.authParams = usm.children[4].contents;
    request.privParams = usm.children[5].contents;
    // An octet string in place of the scoped PDU's sequence means it is encrypted. That still
    // counts as success, but the context, PDU tag, request id and bindings aren't filled in until
    // readScopedPdu gets the decrypted bytes.
    if (message.children[3].cTag == 0x04)
    {
        request.bEncrypted = true;
        return true;
    }
    return readScoped(message.children[3], request);
}

// Cipher padding behind the scoped PDU does no harm, as parse stops after the first element.
bool readScopedPdu(const Bytes& plain, Request& request)
{
    Node scoped;
    return parse(plain, scoped) && readScoped(scoped, request);
}

// Rewrites the length of an element in the long form with nOctets octets, leaving the contents
// alone; elements of another level pass through unchanged. With nOctets 4, 02 01 05 becomes 02 84
// 00 00 00 01 05.
Bytes Form::operator()(Level at, const Bytes& element) const
{
    if (at != level || element.size() < 2)
        return element;
    // An element already in long form has its length octets counted as well, so the old header is
    // removed whole.
    size_t nHeader = element[1] < 0x80 ? 2 : 2 + (element[1] & 0x7F);
    size_t nLength = element.size() - nHeader;
    Bytes out{element[0], static_cast<uint8_t>(0x80 | nOctets)};
    // Octets above the eighth are plain zeros, because shifting a 64-bit value by 64 or more is
    // undefined.
    for (int i = nOctets - 1; i >= 0; --i)
        out.push_back(i < 8 ? static_cast<uint8_t>(static_cast<uint64_t>(nLength) >> (8 * i)) : 0);
    out.insert(out.end(), element.begin() + static_cast<long>(nHeader), element.end());
    return out;
}

std::vector<Level> communityLevels()
{
    return {kMessage, kPdu, kVarbindList, kVarbind, kPrimitives};
}

// Leaves out kEncrypted, a level that occurs only when the answer is encrypted; privLevels adds
// it.
std::vector<Level> v3Levels()
{
    return {kMessage, kGlobalData, kSecurityParameters, kUsm, kScopedPdu, kPdu, kVarbindList, kVarbind, kPrimitives};
}

std::vector<Level> privLevels()
{
    std::vector<Level> levels = v3Levels();
    levels.push_back(kEncrypted);
    return levels;
}

std::string levelName(Level level)
{
    // Indexed directly by the enumerator, so the names must stay in the order of Level and a new
    // level needs its name at the same place.
    static const char* const kNames[] = {"nowhere", "message", "msgGlobalData", "msgSecurityParameters",
                                         "USM",     "scopedPDU", "encrypted scopedPDU", "PDU",
                                         "varbind list", "varbind", "primitives"};
    return kNames[level];
}

// The form is applied from the inside out: each enclosing length is computed from parts already
// rewritten, so it stays correct when an inner header grows. With no bindings the list is still
// written, as 30 00.
Bytes pdu(uint8_t cTag, int32_t nRequestId, int32_t nErrorStatus, int32_t nErrorIndex, const Bindings& bindings,
          const Form& form)
{
    Bytes list;
    for (const auto& b : bindings)
    {
        Bytes one = form(kVarbind, seq({form(kPrimitives, oid(b.first)), form(kPrimitives, b.second)}));
        list.insert(list.end(), one.begin(), one.end());
    }
    return form(kPdu, tlv(cTag, cat({form(kPrimitives, integer(nRequestId)), form(kPrimitives, integer(nErrorStatus)),
                                     form(kPrimitives, integer(nErrorIndex)), form(kVarbindList, tlv(0x30, list))})));
}

Bytes communityMessage(int nVersion, const std::string& strCommunity, const Bytes& pduBytes, const Form& form)
{
    return form(kMessage, seq({form(kPrimitives, integer(nVersion)), form(kPrimitives, octets(strCommunity)), pduBytes}));
}

// Takes version, community and request id from the request, so that the sender can match the
// answer to it.
Bytes response(const Request& request, const Bindings& bindings, int32_t nErrorStatus, int32_t nErrorIndex)
{
    return communityMessage(request.nVersion, request.strCommunity,
                            pdu(0xA2, request.nRequestId, nErrorStatus, nErrorIndex, bindings));
}

// A repeatable keyed mix rather than the standard HMAC, so a digest matches only where the other
// side computes this same function. Each of the 20 output bytes has its own start value and runs
// over the whole key and data.
Bytes testHmac(const Bytes& key, const Bytes& data)
{
    Bytes out(20);
    for (size_t k = 0; k < out.size(); ++k)
    {
        uint64_t h = 1469598103934665603ull ^ (k * 0x9E3779B97F4A7C15ull);
        for (uint8_t b : key)
            h = (h ^ b) * 1099511628211ull;
        for (uint8_t b : data)
            h = (h ^ b) * 1099511628211ull;
        out[k] = static_cast<uint8_t>(h >> 29);
    }
    return out;
}

namespace
{
Bytes usm(const V3Answer& a, const Bytes& authParams)
{
    const Form& f = a.form;
    return f(kUsm, seq({f(kPrimitives, octets(a.engineId)), f(kPrimitives, integer(a.nBoots)),
                        f(kPrimitives, integer(a.nTime)), f(kPrimitives, octets(a.strUser)),
                        f(kPrimitives, octets(authParams)), f(kPrimitives, octets(a.privParams))}));
}

Bytes message(const V3Answer& a, const Bytes& authParams)
{
    const Form& f = a.form;
    Bytes global = f(kGlobalData, seq({f(kPrimitives, integer(a.nMessageId)), f(kPrimitives, integer(1400)),
                                       f(kPrimitives, octets(Bytes{a.cFlags})), f(kPrimitives, integer(3))}));
    Bytes data = f(kScopedPdu, seq({f(kPrimitives, octets(a.contextEngineId)),
                                    f(kPrimitives, octets(a.strContextName)), a.pduBytes}));
    // The whole scoped PDU, header included, is encrypted and then wrapped in an octet string, the
    // tag by which decodeRequest recognises ciphertext.
    if (a.encrypt)
        data = f(kEncrypted, octets(a.encrypt(data)));
    return f(kMessage, seq({f(kPrimitives, integer(3)), global, f(kSecurityParameters, octets(usm(a, authParams))),
                            data}));
}
}

// The digest covers the message with twelve zero octets in its own field, so the message is built
// once to be hashed and again with the first twelve digest octets in place. Both fields have the
// same size, so no length changes in between. The encrypt callback runs both times and must give
// the same result, or the digest won't fit the bytes sent. An hmac callback must return at least
// 12 octets.
Bytes v3Message(const V3Answer& answer)
{
    // Without authentication the field is sent just as the caller filled it, whatever its length.
    if (!answer.bAuthenticate)
        return message(answer, answer.authParams);
    Bytes zeroed = message(answer, Bytes(12, 0));
    Bytes hmac = answer.hmac ? answer.hmac(answer.authKey, zeroed) : testHmac(answer.authKey, zeroed);
    return message(answer, Bytes(hmac.begin(), hmac.begin() + 12));
}

V3Answer v3AnswerTo(const Request& request, const Bytes& engineId, const Bytes& pduBytes)
{
    V3Answer a;
    a.nMessageId = request.nMessageId;
    // Keeps the authentication and privacy bits and drops the reportable bit 0x04. These are only
    // the flags: bAuthenticate, the key and the encrypt callback aren't set here, nor are boots
    // and time, so a caller who needs them must fill them in before v3Message.
    a.cFlags = static_cast<uint8_t>(request.cFlags & 3);
    a.engineId = engineId;
    a.strUser = request.strUser;
    a.contextEngineId = engineId;
    a.strContextName = request.strContextName;
    a.pduBytes = pduBytes;
    return a;
}
}
