// BER elements as the SNMP fuzz target and its agent read and write them: definite lengths, tags of one octet.
#pragma once

#include "RNTypes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rnfuzzber
{

typedef std::vector<RN_BYTE> Bytes;

// One element: its tag, where its contents start and how long they are.
struct CElement
{
    RN_BYTE nTag = 0;
    size_t nAt = 0;
    size_t nLength = 0;

    size_t End() const { return nAt + nLength; }
};

// The element at nAt within nEnd (definite lengths of up to four bytes), or false.
inline bool Read(const Bytes& bytes, size_t nAt, size_t nEnd, CElement& e)
{
    if (nAt + 2 > nEnd)
        return false;
    e.nTag = bytes[nAt];
    size_t nLength = bytes[nAt + 1];
    nAt += 2;
    if (nLength & 0x80)
    {
        const size_t nCount = nLength & 0x7F;
        if (nCount == 0 || nCount > 4 || nAt + nCount > nEnd)
            return false;
        nLength = 0;
        for (size_t n = 0; n < nCount; ++n)
            nLength = nLength << 8 | bytes[nAt++];
    }
    if (nLength > nEnd - nAt)
        return false;
    e.nAt = nAt;
    e.nLength = nLength;
    return true;
}

inline void AppendLength(Bytes& out, size_t nLength)
{
    if (nLength < 0x80)
        out.push_back(static_cast<RN_BYTE>(nLength));
    else if (nLength < 0x100)
        out.insert(out.end(), {0x81, static_cast<RN_BYTE>(nLength)});
    else
        out.insert(out.end(), {0x82, static_cast<RN_BYTE>(nLength >> 8), static_cast<RN_BYTE>(nLength)});
}

inline void Append(Bytes& out, RN_BYTE nTag, const Bytes& contents)
{
    out.push_back(nTag);
    AppendLength(out, contents.size());
    out.insert(out.end(), contents.begin(), contents.end());
}

// The contents of an INTEGER in its shortest two's complement form.
inline Bytes Integer(int64_t nValue)
{
    Bytes out;
    for (int nShift = 56; nShift > 0; nShift -= 8)
    {
        const int64_t nRest = nValue >> (nShift - 1);
        if (nRest != 0 && nRest != -1)
        {
            for (; nShift >= 0; nShift -= 8)
                out.push_back(static_cast<RN_BYTE>(nValue >> nShift));
            return out;
        }
    }
    out.push_back(static_cast<RN_BYTE>(nValue));
    return out;
}

// The contents of an OBJECT IDENTIFIER of at least two arcs, the first below 3 and the
// second below 40.
inline Bytes Oid(const std::vector<uint32_t>& arcs)
{
    Bytes out;
    for (size_t n = 1; n < arcs.size(); ++n)
    {
        uint32_t nArc = n == 1 ? arcs[0] * 40 + arcs[1] : arcs[n];
        Bytes groups(1, static_cast<RN_BYTE>(nArc & 0x7F));
        for (nArc >>= 7; nArc > 0; nArc >>= 7)
            groups.insert(groups.begin(), static_cast<RN_BYTE>(0x80 | (nArc & 0x7F)));
        out.insert(out.end(), groups.begin(), groups.end());
    }
    return out;
}

// The arcs of OID contents in sub-identifiers of at most 32 bits; false for contents that
// are empty, cut or wider.
inline bool OidArcs(const Bytes& contents, std::vector<uint32_t>& arcs)
{
    arcs.clear();
    uint64_t nValue = 0;
    for (size_t n = 0; n < contents.size(); ++n)
    {
        nValue = nValue << 7 | (contents[n] & 0x7F);
        if (nValue > 0xFFFFFFFFu)
            return false;
        if (contents[n] & 0x80)
            continue;
        if (arcs.empty())
        {
            const uint32_t nFirst = nValue < 80 ? static_cast<uint32_t>(nValue / 40) : 2;
            arcs.push_back(nFirst);
            arcs.push_back(static_cast<uint32_t>(nValue - 40 * nFirst));
        }
        else
            arcs.push_back(static_cast<uint32_t>(nValue));
        nValue = 0;
    }
    return !contents.empty() && (contents.back() & 0x80) == 0;
}

} // namespace rnfuzzber
