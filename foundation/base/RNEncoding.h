// Encoding ids, their names, unit widths and code pages, and the conversion of text between them.
#pragma once

#include "RNTypes.h"

class CRNString;

// Position in the table of 110 charset names; -1 is the process's narrow code page and
// -2 means none (keep the present encoding; also the tag of a failed conversion).
typedef RN_LONG RNEncodingId;

enum : RNEncodingId
{
    RN_ENCODING_NONE = -2,
    RN_ENCODING_CURRENT = -1,
    RN_ENCODING_ASCII = 0,
    RN_ENCODING_ISO_8859_1 = 1,
    RN_ENCODING_SHIFT_JIS = 42,
    RN_ENCODING_CP932 = 43,
    RN_ENCODING_UTF8 = 72,
    RN_ENCODING_UCS2 = 73,
    RN_ENCODING_UTF16 = 79,   // big-endian units
    RN_ENCODING_UTF16BE = 80, // big-endian units
    RN_ENCODING_UTF16LE = 81, // little-endian units
};

// The current id: the process's narrow code page as detected at start; -2 when unknown
// or while the converter is not ready.
RNEncodingId RNGetCurrentEncoding();
// Conversion class: 1 narrow code page, 2 UTF-16, -1 not convertible.
int RNGetEncodingByteWidth(RNEncodingId nId);
// Bytes per code unit: 2 for the UTF-16 ids, 1 otherwise and while the converter is not ready.
int RNGetEncodingUnitWidth(RNEncodingId nId);
// The id whose name equals szName exactly ("MBCS": the current id); -2 when not listed.
RNEncodingId RNGetEncodingByName(const char* szName);
// The charset name (UTF-8); empty when not listed.
CRNString RNGetEncodingName(RNEncodingId nId);
// The Windows code page behind an id; 0 stands for the ANSI code page.
RN_ULONG RNGetCodePage(RNEncodingId nId);

// Narrow NUL-terminated text to UTF-16 in the byte order of nWideId (RN_ENCODING_UTF16LE little-endian,
// else big-endian), with a zero unit at the end. Answers a buffer that the caller frees
// with delete[], or null on failure; *pnLength gets its byte count without the terminator.
RN_BYTE* RNMultiByteToUtf16(RNEncodingId nNarrowId, const char* szText, RNEncodingId nWideId,
                            RN_LONG* pnLength);
// UTF-16 text in the byte order of nWideId, ended by a zero unit, to narrow text with a
// NUL at the end. The buffer is the caller's (delete[]), null on failure.
char* RNUtf16ToMultiByte(RNEncodingId nWideId, const void* pText, RNEncodingId nNarrowId, RN_LONG* pnLength);

// The four routes; each gives an empty string tagged RN_ENCODING_NONE when a step fails.
CRNString RNConvertNarrowToWide(RNEncodingId nSourceId, const void* pText, RNEncodingId nTargetId);
CRNString RNConvertWideToNarrow(RNEncodingId nSourceId, const void* pText, RNEncodingId nTargetId);
CRNString RNConvertNarrowToNarrow(RNEncodingId nSourceId, const void* pText, RNEncodingId nTargetId);
CRNString RNConvertWideToWide(RNEncodingId nSourceId, const void* pText, RNEncodingId nTargetId);

// Converts the first nLength bytes of pData (up to a first zero unit) from nSourceId to
// nTargetId. Failure gives an empty string tagged RN_ENCODING_NONE; nothing is thrown but framework
// exceptions from the result's allocation.
CRNString RNConvertEncoding(RNEncodingId nSourceId, const void* pData, RN_LONG nLength,
                            RNEncodingId nTargetId);
