// Result codes, commands, time-out types and the property map of the device communication manager.
#pragma once

#include "RNString.h"

#include <cstdint>
#include <map>

// Module id of the manager's trace records and exceptions.
#define RN_MODULE_RNECM "RNECM"

// What every operation of the manager answers; the values are fixed, callers compare and log them.
enum RNECM_RESULT : int32_t
{
    RNECM_RESULT_SUCCESS = 0,
    RNECM_RESULT_FAILED = 1,
    RNECM_RESULT_NOT_INITIALIZED = 2,
    RNECM_RESULT_NOT_SUPPORTED = 3,
    RNECM_RESULT_PARAMETER_ERROR = 4,
    RNECM_RESULT_VALIDATE_ERROR = 5,
    RNECM_RESULT_COMMUNICATION_ERROR = 6,
    RNECM_RESULT_PASSWORD_ERROR = 7,
    RNECM_RESULT_LOCK_ERROR = 8,
    RNECM_RESULT_BUSY_ERROR = 9,
    RNECM_RESULT_REQUEST_ERROR = 10,
    RNECM_RESULT_SETUP_ERROR = 11,
    RNECM_RESULT_TIMEOUT = 12,
    RNECM_RESULT_INVALID_PARAMETER = 13,
    RNECM_RESULT_INVALID_PATH = 14,
    RNECM_RESULT_INVALID_FILE_FORMAT = 15,
    RNECM_RESULT_XML_ACCESS_ERROR = 16,
    RNECM_RESULT_INTERNAL_ERROR = 17,
    RNECM_RESULT_NO_MEMORY = 18,
    RNECM_RESULT_STOP_FUNCTION = 19,
    RNECM_RESULT_UNKNOWN_ERROR = 20,
};

// The row of RNECM_TIMEOUT_KEY_TABLE whose options a command step runs with.
enum RNECM_TIMEOUT_TYPE : int32_t
{
    RNECM_TIMEOUT_UNLOCK_BASE = 0,
    RNECM_TIMEOUT_UNLOCK_PACKET = 1,
    RNECM_TIMEOUT_CHECK_UNICAST_PACKET = 2,
    RNECM_TIMEOUT_GET_LIST_INFO_PACKET = 3,
    RNECM_TIMEOUT_GET_DETAIL_PACKET = 4,
    RNECM_TIMEOUT_GET_STATUS_PACKET = 5,
    RNECM_TIMEOUT_SET_DETAIL_PACKET = 6,
    RNECM_TIMEOUT_LOCK_PACKET = 7,
    RNECM_TIMEOUT_FACT_RESET_UNLOCK = 8,
    RNECM_TIMEOUT_FACT_RESET_PACKET = 9,
    RNECM_TIMEOUT_REBOOT_POLLING = 10,
    RNECM_TIMEOUT_REBOOT_POLLING_MAX = 11,
    RNECM_TIMEOUT_TYPE_COUNT = 12,
};

// The device commands a NIF record runs on its own thread; 1 and 4 name none.
enum RNECM_COMMAND : int32_t
{
    RNECM_COMMAND_NONE = -1,
    RNECM_COMMAND_CHECK_UNICAST = 0,
    RNECM_COMMAND_GET_LIST_INFO = 2,
    RNECM_COMMAND_GET_DETAIL = 3,
    RNECM_COMMAND_CHECK_PASSWORD = 5,
    RNECM_COMMAND_SET_DETAIL = 6,
    RNECM_COMMAND_FACT_RESET = 7,
    RNECM_COMMAND_REBOOT_POLLING = 8,
    RNECM_COMMAND_GET_STATUS = 9,
    RNECM_COMMAND_GET_STATUS_ZCL = 10,
};

// One row of option keys with the defaults the manager's default map gives them
// (time-outs in milliseconds).
struct RNECM_TIMEOUT_KEY
{
    const char* szTimeoutKey;
    const char* szRetryKey;
    int nDefaultTimeout;
    int nDefaultRetry;
};

extern const RNECM_TIMEOUT_KEY RNECM_TIMEOUT_KEY_TABLE[RNECM_TIMEOUT_TYPE_COUNT];

// Option keys to values, UTF-8, ordered byte by byte (case-sensitive).
typedef std::map<CRNString, CRNString> CRNECMPropertyMap;
