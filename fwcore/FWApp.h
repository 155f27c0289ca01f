/* The flat API of the firmware-update core: seven C functions over one process-wide core object. */
#pragma once

#ifdef __cplusplus
extern "C" {
#else
#include <stdbool.h>
#include <stddef.h>
#include <uchar.h>
#endif

/* A 16-bit unit of the UTF-16 RCX header path (the foundation's RN_WCHAR). */
#ifdef _WIN32
typedef wchar_t FWAPP_WCHAR;
#else
typedef char16_t FWAPP_WCHAR;
#endif

/* Result codes of all seven functions; -10 and -11 are not used. */
#define FWAPP_SUCCESS 0
#define FWAPP_ERROR_INITIALIZE (-1)
#define FWAPP_ERROR_NOT_INITIALIZED (-2)
#define FWAPP_ERROR_TIMEOUT_VALUE (-3)
#define FWAPP_ERROR_BUFFER_SIZE (-4)
#define FWAPP_ERROR_BAD_PARAMETER (-5)
#define FWAPP_ERROR_TARGET_NOT_FOUND (-6)
#define FWAPP_ERROR_TARGET_UNUSABLE (-7)
#define FWAPP_ERROR_MUTEX (-8)
#define FWAPP_ERROR_COMMUNICATION (-9)
#define FWAPP_ERROR_PASSWORD_MISMATCH (-12)
#define FWAPP_ERROR_DEVICE_LOCKED (-13)
#define FWAPP_ERROR_DEVICE_BUSY (-14)

/* Target kinds: the first argument of the four queries. */
#define FWAPP_TARGET_IPV4 1 /* dotted IPv4 address text */
#define FWAPP_TARGET_MAC 2  /* 12 hexadecimal digits */
#define FWAPP_TARGET_USB 3  /* "USB" in either case and three digits */

/* Parameter types of FWApp_SetParam; values in seconds. */
#define FWAPP_PARAM_DEVICE_TIMEOUT 1
#define FWAPP_PARAM_TIME_BUDGET 2

/* Comparison results of FWApp_CompareVersion. */
#define FWAPP_COMPARE_NEWER 1
#define FWAPP_COMPARE_SAME 0
#define FWAPP_COMPARE_OLDER (-1)
#define FWAPP_COMPARE_OLDER_NO_DOWNGRADE (-2)
#define FWAPP_COMPARE_CUSTOM (-3)
#define FWAPP_COMPARE_UNUSABLE (-4)

/* Creates and initialises the core object; 0 (also when it exists already) or -1. */
int FWApp_Initialize(void);
/* Ends the core's command thread and destroys the core object; nothing when none exists. */
void FWApp_Terminate(void);
/* Sets a device time-out (type 1) or the overall time budget (type 2) in seconds. */
int FWApp_SetParam(int nParamType, int nValue);
/* Compares the device's firmware with the RCX header at szRcxPath. The target and the range
   (null or empty: none) are ANSI texts; the version buffer may be null with size 0, and then
   only the length (without the terminator) is stored when pnVersionLength is given. */
int FWApp_CompareVersion(int nKind, const char* szTarget, const char* szRange, const FWAPP_WCHAR* szRcxPath,
                         int* pnCompareResult, char* szVersion, int nVersionSize, int* pnVersionLength);
/* Whether the device has an administrator password; *pbPasswordSet is written only on 0. */
int FWApp_CheckPassword(int nKind, const char* szTarget, const char* szRange, bool* pbPasswordSet);
/* Whether szPassword is the device's password; *pbMatches is written only on 0. */
int FWApp_VerifyPassword(int nKind, const char* szTarget, const char* szRange, const char* szPassword,
                         bool* pbMatches);
/* The device's model name. A null buffer with size 0 answers -4 and stores the length
   (without the terminator); a buffer larger than that length gets the NUL-terminated text. */
int FWApp_GetModelName(int nKind, const char* szTarget, const char* szRange, char* szModelName, int nModelNameSize,
                       int* pnModelNameLength);

#ifdef __cplusplus
}
#endif
