// Fixed-width base types of the framework, the same on every build.
#pragma once

#include <cstdint>

// The framework's "long" and "unsigned long" are 32 bits wide everywhere.
typedef int32_t RN_LONG;
typedef uint32_t RN_ULONG;

// A 16-bit unit of wide (UTF-16) text.
#ifdef _WIN32
typedef wchar_t RN_WCHAR;
#else
typedef char16_t RN_WCHAR;
#endif

// Byte count or position of streams and buffers; always compared signed.
typedef int32_t RN_SIZE_T;
typedef unsigned char RN_BYTE;

// Module ids carried by exceptions and trace records of the foundation.
#define RN_MODULE_STD "RNStd"
#define RN_MODULE_MIME "RNMIME"
