// Base types, module ids and callback kinds shared by the module framework and its modules.
#pragma once

#include "RNTypes.h"

class CRNCallbackInfo;

// The text argument of framework operations: NUL-terminated UTF-8, null counts as empty.
typedef const char* RN_CONST_STR;

// Module ids of the framework in its exceptions and trace records.
#define RN_MODULE_CMAPI "RNCMApi"
#define RN_MODULE_TARGETLIST "RNTargetList"

// The kind of a queued callback record.
enum RNCM_CALLBACK_TYPE : int32_t
{
    RNCM_CALLBACK_PROBE = 0,
    RNCM_CALLBACK_DONE = 1,
    RNCM_CALLBACK_STOP = 2,
    RNCM_CALLBACK_TIMEOUT = 3,
    RNCM_CALLBACK_PROGRESS = 4,
    RNCM_CALLBACK_EXCEPTION = 5,
    RNCM_CALLBACK_USER = 6,
};

// A user callback, called on the dispatching thread with (callback id, callback param,
// the record); its result is not used.
typedef int (*RNCM_USER_CALLBACK)(long lCallbackId, void* pCallbackParam, CRNCallbackInfo* pInfo);
