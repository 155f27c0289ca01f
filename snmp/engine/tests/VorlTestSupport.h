// Small builders shared by the engine's tests: request records, sessions and texts.
#pragma once

#include <initializer_list>
#include <string>

#include "FakeAgent.h"
#include "MibObj_CollectionT.h"

namespace vorltest
{
inline VorlBytes bytes(const std::string& strText)
{
    VorlBytes b;
    b.SetBytes(reinterpret_cast<const unsigned char*>(strText.data()), static_cast<int32_t>(strText.size()));
    return b;
}

inline VorlBytes bytes(const fake::Bytes& data)
{
    VorlBytes b;
    b.SetBytes(data.data(), static_cast<int32_t>(data.size()));
    return b;
}

inline fake::Bytes raw(const VorlBytes& b)
{
    return fake::Bytes(b.GetData(), b.GetData() + b.GetLength());
}

inline CVorlSessionParam community(int32_t nVersion, const std::string& strCommunity)
{
    CVorlSessionParam param(nVersion);
    VorlBytes c = bytes(strCommunity);
    param.SetCommunity(&c);
    return param;
}

// An SNMPv3 session; empty passwords leave their protocol without effect.
inline CVorlSessionParam usm(const std::string& strUser, int32_t nAuth, const std::string& strAuthPassword,
                             int32_t nPriv, const std::string& strPrivPassword, int32_t nLevel)
{
    CVorlSessionParam param(VORL_VERSION_3);
    VorlBytes user = bytes(strUser);
    VorlBytes authPassword = bytes(strAuthPassword);
    VorlBytes privPassword = bytes(strPrivPassword);
    param.SetUsm(&user, nAuth, &authPassword, nPriv, &privPassword, 3, nLevel, 1, nullptr);
    return param;
}

inline void addOids(CVorlMibObjCollection& list, std::initializer_list<const char*> oids)
{
    for (const char* szOid : oids)
    {
        CVorlMibObj v;
        v.SetOid(szOid);
        list.AddCopy(&v);
    }
}

// A record as a sending operation leaves it: variables, ids, descriptor, copies.
inline void prepare(CVorlMibObjCollection& list, int32_t nOperation, int32_t nRequestId, int32_t nMessageId,
                    const CVorlSessionParam& session, const std::string& strAddress = "agent")
{
    list.ClearIds();
    list.AppendIds(nRequestId, nMessageId, list.GetCount());
    list.Descriptor().nOperation = nOperation;
    CSnmpAgentImp peer;
    peer.SetAddress(&strAddress);
    list.SetPeer(&peer);
    list.SetSession(&session);
}

// An element with another identifier octet.
inline fake::Bytes retagged(uint8_t cIdentifier, fake::Bytes element)
{
    element[0] = cIdentifier;
    return element;
}

// A case of a table of messages with one identifier octet changed: the member of the
// identifiers T that holds it, the class and constructed bits flipped in it, and the kinds
// of message (a mask) the case applies to.
template <class T> struct IdentifierCase
{
    const char* szCase;
    uint8_t T::*pField;
    uint8_t cFlip;
    int nKinds;

    T Applied(const T& right) const
    {
        T wrong = right;
        wrong.*pField = static_cast<uint8_t>(wrong.*pField ^ cFlip);
        return wrong;
    }
};

inline fake::Bytes intValue(int64_t n)
{
    return fake::integer(n);
}
}
