// The host callback slots of the engine and the records passed through them.
#pragma once

#include <cstdint>
#include <string>

#include "VorlBytes.h"

// A callback: result = function (context registered with it, pointer to the record).
typedef int32_t (*VorlCallbackFunc)(void* pContext, void* pRecord);

enum VorlCallbackId : int32_t
{
    VORL_CB_SEND = 0,
    VORL_CB_RECV = 1,
    VORL_CB_HMAC = 2,
    VORL_CB_ENCRYPT = 3,
    VORL_CB_DECRYPT = 4,
    VORL_CB_DIGEST_CREATE = 5,
    VORL_CB_DIGEST_FREE = 6,
    VORL_CB_DIGEST_INIT = 7,
    VORL_CB_DIGEST_UPDATE = 8,
    VORL_CB_DIGEST_FINAL = 9,
    VORL_CB_RESERVED_10 = 10,
    VORL_CB_RESERVED_11 = 11,
    VORL_CB_TRACE_ENTER = 12,
    VORL_CB_TRACE_LEAVE = 13,
    VORL_CB_LOG = 14,
    VORL_CB_COUNT = 15
};

// What a receive callback answers when its wait ran out.
const int32_t VORL_RECV_TIMEOUT = -2;

// Slot 0: send the packet to the destination text the caller gave the operation.
struct VorlSendPacket
{
    void* hHost = nullptr;
    VorlBytes packet;
    std::string strDestination;
};

// Slot 1: receive one datagram within *pWait milliseconds (the host lowers it by the time
// it spent) and tell the sender's address text in the same form the destinations have.
struct VorlRecvPacket
{
    void* hHost = nullptr;
    int32_t* pWait = nullptr;
    VorlBytes packet;
    std::string strSource;
};

// Slot 2: replace data with the HMAC of data under key (2 HMAC-MD5, 3 HMAC-SHA-1).
struct VorlHmacParam
{
    int32_t nAlgorithm = 0;
    VorlBytes key;
    VorlBytes data;
};

// Slots 3 and 4: encrypt or decrypt input into output.
struct VorlCryptParam
{
    int32_t nPrivProtocol = 0;
    int32_t nAuthProtocol = 0;
    VorlBytes key;
    VorlBytes iv;
    VorlBytes input;
    VorlBytes output;
};

// Slots 5 and 6: create (and later free) a digest context, written into *ppContext.
struct VorlDigestCreate
{
    int32_t nAlgorithm = 0;
    void** ppContext = nullptr;
};

struct VorlDigestInit
{
    int32_t nAlgorithm = 0;
    void* pContext = nullptr;
};

struct VorlDigestUpdate
{
    int32_t nAlgorithm = 0;
    void* pContext = nullptr;
    const unsigned char* pData = nullptr;
    int32_t nLength = 0;
};

// Output: 20 bytes of room; 16 are written for algorithm 2, 20 for algorithm 3.
struct VorlDigestFinal
{
    int32_t nAlgorithm = 0;
    unsigned char* pOutput = nullptr;
    void* pContext = nullptr;
};

// Slots 12, 13 and 14: trace and log records.
struct VorlLogRecord
{
    int32_t nLevel = 0;
    std::string strModule;
    std::string strFile;
    std::string strFunction;
    int32_t nLine = 0;
    std::string strMessage;
};
