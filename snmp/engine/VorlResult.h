// VorlResult, the result codes that every operation of the SNMP engine returns.
#pragma once

#include <cstdint>

typedef int32_t VorlResult;

enum : int32_t
{
    VORL_OK = 0,
    VORL_ABORTED = 1,
    VORL_NOT_PROVIDED = 2,
    VORL_TIMEOUT = 1000,
    VORL_RECV_FAILED = 2000,
    VORL_SEND_FAILED = 2001,
    VORL_ILLEGAL_MESSAGE = 3101,
    VORL_NOT_IN_TIME_WINDOWS = 3102,
    VORL_OUT_OF_WINDOW = 3103,
    VORL_UNKNOWN_USER_NAME = 3300,
    VORL_WRONG_DIGESTS = 3302,
    VORL_AUTHENTICATION_FAILED = 3303,
    VORL_DECRYPTION_ERRORS = 3400,
    VORL_DECRYPTION_FAILED = 3401,
    VORL_BAD_PARAMETER = 4000,
    VORL_NOT_READY = 4001,
    VORL_ENCRYPT_FAILED = 5000,
    VORL_HMAC_FAILED = 5002,
    VORL_DIGEST_INIT_FAILED = 5003,
    VORL_DIGEST_UPDATE_FAILED = 5004,
    VORL_DIGEST_FINAL_FAILED = 5005,
    VORL_NO_RESOURCE = 6000,
    VORL_UNKNOWN_ENGINE_ID = 8000,
    // A walk's request was answered with an error-status other than tooBig (and, on
    // SNMPv1, other than the noSuchName that ends a walk).
    VORL_ERROR_STATUS = 8001,
    VORL_TOO_BIG = 8002,
    VORL_UNSUPPORTED_SEC_LEVEL = 8004,
    VORL_INTERNAL_ERROR = 8600
};

// What a result code means, for a host's messages.
const char* VorlResultText(VorlResult nResult);
