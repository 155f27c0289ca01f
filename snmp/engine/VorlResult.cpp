// VorlResultText: the meaning of each engine result code.
#include "VorlResult.h"

// Translates a result code into a fixed English phrase for display. The phrases are string
// literals, so the caller must not free them and may keep the pointer for the life of the program.
// The function has no state.
const char* VorlResultText(VorlResult nResult)
{
    switch (nResult)
    {
    case VORL_OK: return "success";
    case VORL_ABORTED: return "the response wait was aborted";
    case VORL_NOT_PROVIDED: return "the operation is not provided";
    case VORL_TIMEOUT: return "no answer";
    case VORL_RECV_FAILED: return "the receive callback failed";
    case VORL_SEND_FAILED: return "the send callback failed";
    case VORL_ILLEGAL_MESSAGE: return "illegal or unexpected message";
    // The phrases that name a usmStats counter stand for reports sent by the other side, while
    // 3303 and 3401 word a failure met on an answer or in decryption. 3302 and 3303 therefore stay
    // apart.
    case VORL_NOT_IN_TIME_WINDOWS: return "usmStatsNotInTimeWindows report received";
    case VORL_OUT_OF_WINDOW: return "an answer outside the time window";
    case VORL_UNKNOWN_USER_NAME: return "usmStatsUnknownUserNames report received";
    case VORL_WRONG_DIGESTS: return "usmStatsWrongDigests report received";
    case VORL_AUTHENTICATION_FAILED: return "authentication of an answer failed";
    case VORL_DECRYPTION_ERRORS: return "usmStatsDecryptionErrors report received";
    case VORL_DECRYPTION_FAILED: return "decryption failed";
    case VORL_BAD_PARAMETER: return "bad parameter";
    case VORL_NOT_READY: return "not ready";
    case VORL_ENCRYPT_FAILED: return "encrypt callback failed";
    case VORL_HMAC_FAILED: return "HMAC callback failed";
    case VORL_DIGEST_INIT_FAILED: return "digest init callback failed";
    case VORL_DIGEST_UPDATE_FAILED: return "digest update callback failed";
    case VORL_DIGEST_FINAL_FAILED: return "digest final callback failed";
    case VORL_NO_RESOURCE: return "a resource was not available";
    case VORL_UNKNOWN_ENGINE_ID: return "usmStatsUnknownEngineIDs report received";
    case VORL_ERROR_STATUS: return "an answer to a walk carried an error-status";
    case VORL_TOO_BIG: return "an answer carried error-status tooBig";
    case VORL_UNSUPPORTED_SEC_LEVEL: return "usmStatsUnsupportedSecLevels report received";
    case VORL_INTERNAL_ERROR: return "internal error";
    // VorlResult is a plain int32_t, so the compiler does not point out a code without a case
    // here. A new code needs its own line, or it reads as unknown.
    default: return "unknown result";
    }
}
