// Fuzzes the expansion of received SNMP messages (v1, v2c, v3, traps) into request
// records, and the manager's response wait fed with the datagram as an agent's answer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "SnmpV1Operation.h"
#include "SnmpV2Operation.h"
#include "SnmpV3UsmOperation.h"
#include "VorlLib.h"
#include "VorlSnmpSyncManager.h"

namespace
{
// Feeds one input to the SNMP manager in two ways. First the datagram, decoded once, goes straight
// to the v1, v2c and v3 expanders and the trap readers; then complete requests run through the
// manager, whose receive callback hands back the raw bytes. This record is the context of all the
// callbacks, though only the receive one reads it, and it borrows the input rather than copying
// it. No result is compared with an expected value, so a run fails only by crashing, hanging or
// tripping a sanitizer.
struct Feed
{
    const uint8_t* pData = nullptr;
    size_t nSize = 0;
    int nAnswers = 0;
};

int32_t onSend(void*, void*)
{
    return 0;
}

// Every request is answered with the fuzzed datagram, a few times, then silence.
int32_t onRecv(void* pContext, void* pRecord)
{
    Feed* pFeed = static_cast<Feed*>(pContext);
    VorlRecvPacket* p = static_cast<VorlRecvPacket*>(pRecord);
    // The count drops on every call, so with nAnswers at 4 the fifth receive times out, and so
    // does each later one until the count is set again.
    if (pFeed->nAnswers-- <= 0)
    {
        *p->pWait = 0;
        return VORL_RECV_TIMEOUT;
    }
    p->packet.SetBytes(pFeed->pData, static_cast<int32_t>(pFeed->nSize));
    p->strSource = "agent";
    return 0;
}

// Stand-in crypto: a digest of zeros and the identity cipher, enough to reach the checks.
int32_t onHmac(void*, void* pRecord)
{
    VorlHmacParam* p = static_cast<VorlHmacParam*>(pRecord);
    // Twenty bytes is the length of a SHA-1 digest, matching the HMAC-SHA user set up for v3.
    unsigned char aZero[20] = {0};
    p->data.SetBytes(aZero, 20);
    return 0;
}

int32_t onCrypt(void*, void* pRecord)
{
    VorlCryptParam* p = static_cast<VorlCryptParam*>(pRecord);
    // Output equals input, so one function serves both directions and encrypted parts of a message
    // reach the parser just as the fuzzer wrote them.
    p->output.Assign(p->input);
    return 0;
}

CVorlMibObjCollection record(int32_t nOperation, const CVorlSessionParam& session, int32_t nVariables)
{
    CVorlMibObjCollection list;
    CVorlMibObj v;
    v.SetOid("1.3.6.1.2.1.1.1.0");
    // All variables carry the same OID, so the request holds duplicates whenever nVariables is
    // above 1.
    for (int32_t i = 0; i < nVariables; ++i)
        list.AddCopy(&v);
    list.AppendIds(1, 1, nVariables);
    list.Descriptor().nOperation = nOperation;
    list.Descriptor().nRepeaters = 1;
    list.Descriptor().nMaxRepetitions = 3;
    list.Descriptor().strRootOid = "1.3.6.1.2.1";
    CSnmpAgentImp peer;
    std::string strAddress = "agent";
    peer.SetAddress(&strAddress);
    VorlBytes engine;
    engine.SetText("\x80\x00\x1f\x88\x01");
    peer.Usm().SetEngineId(&engine);
    list.SetPeer(&peer);
    list.SetSession(&session);
    return list;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    // The limit also keeps the casts of nSize to int32_t lossless. Empty input is let through as
    // an empty datagram.
    if (nSize > 8192)
        return 0;
    CVorlSnmpSyncManager manager;
    Feed feed;
    feed.pData = pData;
    feed.nSize = nSize;
    manager.RegistCallbackFunc(VORL_CB_SEND, onSend, &feed);
    manager.RegistCallbackFunc(VORL_CB_RECV, onRecv, &feed);
    manager.RegistCallbackFunc(VORL_CB_HMAC, onHmac, &feed);
    manager.RegistCallbackFunc(VORL_CB_ENCRYPT, onCrypt, &feed);
    manager.RegistCallbackFunc(VORL_CB_DECRYPT, onCrypt, &feed);
    VorlConfig config;
    config.nWalkBound = 20;
    manager.SetConfig(&config);

    Asn1 message(Binary(pData, static_cast<int32_t>(nSize)));
    Asn1 out;
    CVorlSessionParam v1(VORL_VERSION_1);
    CVorlSessionParam v2(VORL_VERSION_2C);
    VorlBytes community;
    community.SetText("public");
    v1.SetCommunity(&community);
    v2.SetCommunity(&community);
    CVorlSessionParam v3(VORL_VERSION_3);
    VorlBytes user;
    user.SetText("user");
    VorlBytes key;
    key.Allocate(20);
    v3.SetUsm(&user, VORL_AUTH_HMAC_SHA, nullptr, VORL_PRIV_AES, nullptr, 3, 3, 1, nullptr);
    v3.LocalizedAuthKey() = key;
    v3.LocalizedPrivKey() = key;
    for (int32_t nOperation : {VORL_OP_GET, VORL_OP_GETBULK, VORL_OP_SET, VORL_OP_WALK, VORL_OP_ENGINE_SEARCH})
    {
        // Records are built anew for each expansion, because ExpandResponse gets a pointer to the
        // list and could change it. Five operations over three versions make 15 expansions per
        // input, including GetBulk on v1, which that protocol version does not define.
        CVorlMibObjCollection a = record(nOperation, v1, 3);
        CSnmpV1Operation(&manager).ExpandResponse(&a, &message, &out);
        CVorlMibObjCollection b = record(nOperation, v2, 2);
        CSnmpV2Operation(&manager).ExpandResponse(&b, &message, &out);
        CVorlMibObjCollection c = record(nOperation, v3, 2);
        CSnmpV3UsmOperation(&manager, 1400).ExpandResponse(&c, &message, &out);
    }
    VorlTrapInfo trap;
    TCCollection<CVorlSessionParam*> communities;
    // The collection holds a pointer to v2, which must therefore outlive it.
    communities.Add(&v2);
    CSnmpV2Operation(&manager).ExpandTrap(&message, &communities, &trap);
    CSnmpV1Operation(&manager).ExpandTrap(&message, nullptr, &trap);

    // The whole wait: a walk and a GetBulk over SNMPv2c, a Get over SNMPv1, answered
    // with the datagram whatever they ask.
    VorlRetryParam retry(10, 1);
    int32_t nSession = manager.OpenSession(&feed, 1400, &retry);
    std::string strAgent = "agent";
    for (int k = 0; k < 3; ++k)
    {
        CVorlMibObjCollection list;
        CVorlMibObj v;
        v.SetOid("1.3.6.1.2.1.1");
        list.AddCopy(&v);
        list.AddCopy(&v);
        CSnmpAgentImp peer;
        // Refilled for each request; otherwise a walk that used up the answers would leave the
        // later requests with nothing but timeouts.
        feed.nAnswers = 4;
        if (k == 0)
            manager.Walk(nSession, &strAgent, &peer, &v2, &list, 0, nullptr);
        else if (k == 1)
            manager.GetBulk(nSession, &strAgent, &peer, &v2, &list, 0, 0, 4, nullptr);
        else
            manager.Get(nSession, &strAgent, &peer, &v1, &list, 0, 2, nullptr);
    }
    return 0;
}
